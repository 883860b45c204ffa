// salon_webicons PICTURE X Y SIDE OUTDIR SIZE...
// The page's home-screen icons: the square (X, Y, SIDE) of a pack picture, flattened over
// the page's colour and scaled to each SIZE (box filter down, bilinear up), written as
// OUTDIR/icon-SIZE.png. A native tool of the web packaging (scripts/web).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/image.h"
#include "engine/log.h"

namespace {

constexpr uint8_t kBackground[3] = {0xf4, 0x7d, 0xb1};  // the page's pink (web/index.html)

// Straight RGBA over the background: opaque RGB.
void flatten(eng::Image& img) {
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        const int a = img.rgba[i + 3];
        for (int c = 0; c < 3; ++c)
            img.rgba[i + c] = static_cast<uint8_t>((img.rgba[i + c] * a + kBackground[c] * (255 - a) + 127) / 255);
        img.rgba[i + 3] = 255;
    }
}

// The square (x0, y0, side) of `src` at `size` x `size`.
eng::Image resample(const eng::Image& src, int x0, int y0, int side, int size) {
    eng::Image out;
    out.width = out.height = size;
    out.rgba.assign(size_t(size) * size * 4, 255);
    const double scale = double(side) / size;
    auto px = [&](int x, int y, int c) {
        x = std::clamp(x, 0, src.width - 1);
        y = std::clamp(y, 0, src.height - 1);
        return double(src.rgba[(size_t(y) * src.width + x) * 4 + c]);
    };
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                if (scale > 1) {  // the mean of the source pixels the output pixel covers
                    const int sx0 = x0 + int(std::floor(ox * scale)), sx1 = x0 + int(std::ceil((ox + 1) * scale));
                    const int sy0 = y0 + int(std::floor(oy * scale)), sy1 = y0 + int(std::ceil((oy + 1) * scale));
                    int n = 0;
                    for (int y = sy0; y < sy1; ++y)
                        for (int x = sx0; x < sx1; ++x, ++n) v += px(x, y, c);
                    v /= std::max(1, n);
                } else {
                    const double fx = x0 + (ox + 0.5) * scale - 0.5, fy = y0 + (oy + 0.5) * scale - 0.5;
                    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
                    const double tx = fx - ix, ty = fy - iy;
                    v = (px(ix, iy, c) * (1 - tx) + px(ix + 1, iy, c) * tx) * (1 - ty) +
                        (px(ix, iy + 1, c) * (1 - tx) + px(ix + 1, iy + 1, c) * tx) * ty;
                }
                out.rgba[(size_t(oy) * size + ox) * 4 + c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
            }
        }
    }
    return out;
}

int usage(const char* why) {
    std::fprintf(stderr, "salon_webicons: %s\nusage: salon_webicons PICTURE X Y SIDE OUTDIR SIZE...\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) return usage("too few arguments");
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return usage("cannot read the picture");
    std::optional<eng::Image> img = eng::image::decode(bytes.data(), bytes.size(), argv[1]);
    if (!img) return 1;
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), side = std::atoi(argv[4]);
    if (side <= 0 || x < 0 || y < 0 || x + side > img->width || y + side > img->height)
        return usage("the square is not inside the picture");
    flatten(*img);
    const std::string outDir = argv[5];
    for (int i = 6; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) return usage("icon sizes are 16 to 1024");
        const std::string path = outDir + "/icon-" + std::to_string(size) + ".png";
        if (!eng::image::savePng(resample(*img, x, y, side, size), path)) return 1;
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
