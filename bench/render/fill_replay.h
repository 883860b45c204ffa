// The pure fill cost of a frame: the draws our renderer made (taken through its draw tap)
// drawn again by the smallest raw GL program, with the same triangles, blend functions,
// scissors and targets, one draw per run of equal state and the vertices uploaded ahead
// of time. What is left is the rasteriser's work: every pixel the frame must blend or
// write. A frame benchmark times its own frame and this replay of the same frame
// alternately, so load from other processes hits both alike.
//
// Textured draws sample one 1024 x 1024 texture with the recorded coordinates (the
// sampling work of an atlas page); render-target draws go to a framebuffer of the same
// pixel size.
#pragma once

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "alternate.h"
#include "engine/renderer.h"

namespace salon::bench {

class FillReplay {
public:
    // `frameFbo`: the framebuffer the frame is drawn into, of frameW x frameH pixels.
    FillReplay(unsigned frameFbo, int frameW, int frameH) : frameFbo_(frameFbo), frameW_(frameW), frameH_(frameH) {
        textured_ = program("uniform sampler2D u_tex; varying vec2 v_uv; varying vec4 v_color;\n"
                            "void main() { gl_FragColor = texture2D(u_tex, v_uv) * v_color; }\n");
        flat_ = program("varying vec2 v_uv; varying vec4 v_color;\n"
                        "void main() { gl_FragColor = v_color; }\n");
        std::vector<uint8_t> px(size_t(kTex) * kTex * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            const uint8_t a = uint8_t(128 + (i / 4) % 128);
            px[i] = px[i + 1] = px[i + 2] = uint8_t(a / 2);
            px[i + 3] = a;
        }
        glGenTextures(1, &texture_);
        setUpTexture(texture_, kTex, kTex, px.data());
        glGenBuffers(1, &vbo_);
    }
    ~FillReplay() {
        glDeleteBuffers(1, &vbo_);
        glDeleteTextures(1, &texture_);
        for (auto& [size, t] : targets_) {
            glDeleteFramebuffers(1, &t.first);
            glDeleteTextures(1, &t.second);
        }
        glDeleteProgram(textured_);
        glDeleteProgram(flat_);
    }
    FillReplay(const FillReplay&) = delete;
    FillReplay& operator=(const FillReplay&) = delete;

    // From now on the renderer's draws are recorded (each start() forgets the last frame).
    // The tap runs inside the frame being timed, so it only copies; stop() does the rest.
    void start(eng::Renderer& r) {
        captured_.clear();
        capturedQuads_.clear();
        r.setDrawTap([this](const eng::DrawTrace& d) {
            captured_.push_back({d, capturedQuads_.size()});
            capturedQuads_.insert(capturedQuads_.end(), d.quads, d.quads + d.count);
        });
    }
    // The next stop() prints each draw of its frame to stderr (state and pixels).
    void dumpNextFrame() { dump_ = true; }
    // Stops recording, turns the recorded draws into runs and uploads their vertices
    // (untimed work).
    void stop(eng::Renderer& r) {
        r.setDrawTap({});
        runs_.clear();
        vertices_.clear();
        blendedPx_ = opaquePx_ = 0;
        for (const Captured& c : captured_) {
            eng::DrawTrace d = c.trace;
            d.quads = capturedQuads_.data() + c.first;
            record(d);
        }
        dump_ = false;
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(eng::Vertex)), vertices_.data(),
                     GL_STREAM_DRAW);
        glFinish();
    }

    // Clears the frame and draws the recorded frame again; ends with glFinish.
    void draw() {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_DITHER);
        glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
        glViewport(0, 0, frameW_, frameH_);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        const GLsizei stride = sizeof(eng::Vertex);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(8));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(16));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
        const Run* last = nullptr;
        for (const Run& run : runs_) {
            if (!last || run.target != last->target) {
                glBindFramebuffer(GL_FRAMEBUFFER, run.target.first ? fbo(run.target) : frameFbo_);
                glViewport(0, 0, run.target.first ? run.target.first : frameW_,
                           run.target.first ? run.target.second : frameH_);
            }
            if (!last || run.scissor != last->scissor) {
                if (run.scissor[2] < 0) {
                    glDisable(GL_SCISSOR_TEST);
                } else {
                    glEnable(GL_SCISSOR_TEST);
                    glScissor(run.scissor[0], run.scissor[1], run.scissor[2], run.scissor[3]);
                }
            }
            if (!last || run.blend != last->blend) {
                if (run.blend == eng::BlendFunc::disabled()) {
                    glDisable(GL_BLEND);
                } else {
                    glEnable(GL_BLEND);
                    glBlendFunc(run.blend.src, run.blend.dst);
                }
            }
            if (!last || run.flat != last->flat) glUseProgram(run.flat ? flat_ : textured_);
            glDrawArrays(GL_TRIANGLES, GLint(run.first), GLsizei(run.count));
            last = &run;
        }
        glFinish();
    }

    // Draws of the replay, and the recorded frame's pixels in frames of frameW x frameH:
    // blended and written without blending (clipped to the target, scissor ignored).
    size_t draws() const { return runs_.size(); }
    double blendedLayers() const { return blendedPx_ / (double(frameW_) * frameH_); }
    double opaqueLayers() const { return opaquePx_ / (double(frameW_) * frameH_); }

private:
    static constexpr int kTex = 1024;
    using Target = std::pair<int, int>;  // pixel size; {0, 0} = the frame

    struct Captured {
        eng::DrawTrace trace;  // its quads are capturedQuads_[first, first + trace.count)
        size_t first;
    };

    struct Run {
        Target target;
        std::array<int, 4> scissor;
        eng::BlendFunc blend;
        bool flat;
        size_t first, count;  // vertices
    };

    void record(const eng::DrawTrace& d) {
        const Target target = d.toFrame ? Target{0, 0} : Target{d.pixelW, d.pixelH};
        const bool flat = d.shader == eng::Shader::Color;
        if (runs_.empty() || runs_.back().target != target || runs_.back().scissor != d.scissor ||
            runs_.back().blend != d.blend || runs_.back().flat != flat)
            runs_.push_back({target, d.scissor, d.blend, flat, vertices_.size(), 0});
        const float sx = 2.0f / d.points.width, sy = 2.0f / d.points.height;
        const double pxPerPoint = double(d.pixelW) / d.points.width * double(d.pixelH) / d.points.height;
        double drawPx = 0;
        for (size_t i = 0; i < d.count; ++i) {
            const eng::Quad& q = d.quads[i];
            for (const eng::Vertex* v : {&q.bl, &q.br, &q.tl, &q.br, &q.tr, &q.tl}) {
                eng::Vertex n = *v;
                n.x = v->x * sx - 1.0f;
                n.y = v->y * sy - 1.0f;
                vertices_.push_back(n);
            }
            drawPx += clippedArea(q, d.points.width, d.points.height) * pxPerPoint;
        }
        (d.blend == eng::BlendFunc::disabled() ? opaquePx_ : blendedPx_) += drawPx;
        runs_.back().count += d.count * 6;
        if (dump_) {
            std::fprintf(stderr, "draw %s %dx%d blend %d,%d shader %d quads %zu scissor %d,%d %dx%d layers %.3f\n",
                         d.toFrame ? "frame" : "target", d.pixelW, d.pixelH, d.blend.src, d.blend.dst,
                         int(d.shader), d.count, d.scissor[0], d.scissor[1], d.scissor[2], d.scissor[3],
                         drawPx / (double(frameW_) * frameH_));
        }
    }

    // Area of the quad (a convex quadrilateral) inside (0, 0)-(w, h), in points.
    static double clippedArea(const eng::Quad& q, float w, float h) {
        std::vector<std::pair<double, double>> poly = {{q.bl.x, q.bl.y}, {q.br.x, q.br.y}, {q.tr.x, q.tr.y},
                                                       {q.tl.x, q.tl.y}};
        // Sutherland-Hodgman against the four edges: keep coordinate c (0 = x, 1 = y)
        // on the side of `limit` given by `below`.
        auto clip = [&poly](int c, double limit, bool below) {
            std::vector<std::pair<double, double>> out;
            auto inside = [&](const std::pair<double, double>& p) {
                const double v = c == 0 ? p.first : p.second;
                return below ? v <= limit : v >= limit;
            };
            for (size_t i = 0; i < poly.size(); ++i) {
                const auto& a = poly[i];
                const auto& b = poly[(i + 1) % poly.size()];
                const bool ia = inside(a), ib = inside(b);
                if (ia) out.push_back(a);
                if (ia != ib) {
                    const double va = c == 0 ? a.first : a.second, vb = c == 0 ? b.first : b.second;
                    const double t = (limit - va) / (vb - va);
                    out.push_back({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)});
                }
            }
            poly = std::move(out);
        };
        clip(0, 0, false);
        clip(0, w, true);
        clip(1, 0, false);
        clip(1, h, true);
        double twice = 0;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& a = poly[i];
            const auto& b = poly[(i + 1) % poly.size()];
            twice += a.first * b.second - b.first * a.second;
        }
        return std::abs(twice) / 2;
    }

    static void setUpTexture(GLuint t, int w, int h, const uint8_t* px) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    }

    // The framebuffer standing in for render targets of this size (made once).
    GLuint fbo(Target size) {
        auto it = targets_.find(size);
        if (it == targets_.end()) {
            GLuint tex = 0, fb = 0;
            glGenTextures(1, &tex);
            setUpTexture(tex, size.first, size.second, nullptr);
            glGenFramebuffers(1, &fb);
            glBindFramebuffer(GL_FRAMEBUFFER, fb);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
            glBindTexture(GL_TEXTURE_2D, texture_);
            it = targets_.emplace(size, std::make_pair(fb, tex)).first;
        }
        return it->second.first;
    }

    static GLuint program(const char* fragmentBody) {
        const char* vs =
            "attribute vec2 a_pos; attribute vec2 a_uv; attribute vec4 a_color;\n"
            "varying vec2 v_uv; varying vec4 v_color;\n"
            "void main() { v_uv = a_uv; v_color = a_color; gl_Position = vec4(a_pos, 0.0, 1.0); }\n";
        const std::string fs = std::string("precision mediump float;\n") + fragmentBody;
        const GLuint p = glCreateProgram();
        for (const auto& [type, src] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs},
                                        std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fs.c_str()}}) {
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            glAttachShader(p, s);
            glDeleteShader(s);
        }
        glBindAttribLocation(p, 0, "a_pos");
        glBindAttribLocation(p, 1, "a_uv");
        glBindAttribLocation(p, 2, "a_color");
        glLinkProgram(p);
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "u_tex"), 0);
        return p;
    }

    unsigned frameFbo_;
    int frameW_, frameH_;
    GLuint textured_ = 0, flat_ = 0, texture_ = 0, vbo_ = 0;
    std::map<Target, std::pair<GLuint, GLuint>> targets_;  // framebuffer, texture
    std::vector<Captured> captured_;
    std::vector<eng::Quad> capturedQuads_;
    std::vector<Run> runs_;
    std::vector<eng::Vertex> vertices_;
    double blendedPx_ = 0, opaquePx_ = 0;
    bool dump_ = false;
};

// Times `frame` (which must end with glFinish) against the fill replay of the same frame,
// alternating; the benchmark's time is the frame's. Counters: the medians of both, their
// ratio, the frame's overdraw in full-screen layers, and draws.
inline void timeAgainstFill(benchmark::State& state, eng::Renderer& r, FillReplay& replay,
                            const std::function<void()>& frame) {
    double blended = 0, opaque = 0;
    const TurnMedians t = alternate(state, {[&] { replay.start(r); }, frame},
                                    {[&] {
                                         replay.stop(r);
                                         blended += replay.blendedLayers();
                                         opaque += replay.opaqueLayers();
                                     },
                                     [&] { replay.draw(); }});
    const double n = std::max<double>(1, double(state.iterations()));
    state.counters["frame_ms"] = t.first * 1e3;
    state.counters["fill_ms"] = t.second * 1e3;
    state.counters["x_fill"] = t.second > 0 ? t.first / t.second : 0;
    state.counters["layers"] = blended / n;
    state.counters["opaque"] = opaque / n;
    state.counters["draws"] = r.stats().drawCalls;
}

}  // namespace salon::bench
