// Skeleton JSON reader for editor versions 3.0-4.2. The version string decides the two
// things the spellings cannot tell apart: whether a curve array is normalised (3.x) or in
// absolute units (4.x), and whether rotation keys turn the short way (3.x) or follow the
// stored numbers (4.x). Everything else is read leniently in either spelling. Wrong
// types take defaults; faults are logged once each; unsupported items are counted and
// listed in a single line per file. What hangs on a bone or slot that was skipped for a
// logged fault (its slots, skin entries, timelines) goes with it without more lines.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/skeleton.h"

namespace eng {

using nlohmann::json;

namespace {

float toFloat(double d, float def) {
    if (!std::isfinite(d)) return def;
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(d);
}

float num(const json& o, const char* key, float def) {
    if (!o.is_object()) return def;
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return def;
    return toFloat(it->get<double>(), def);
}

bool has(const json& o, const char* key) { return o.is_object() && o.find(key) != o.end(); }

std::string str(const json& o, const char* key, const std::string& def = {}) {
    if (!o.is_object()) return def;
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return def;
    return it->get<std::string>();
}

bool boolean(const json& o, const char* key, bool def) {
    if (!o.is_object()) return def;
    const auto it = o.find(key);
    if (it == o.end() || !it->is_boolean()) return def;
    return it->get<bool>();
}

const json* member(const json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "RRGGBBAA" or "RRGGBB" (alpha 1); nullopt otherwise.
std::optional<Color4F> parseHexColor(const std::string& s) {
    if (s.size() != 8 && s.size() != 6) return std::nullopt;
    float ch[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < s.size() / 2; ++i) {
        const int hi = hexDigit(s[2 * i]), lo = hexDigit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        ch[i] = float(hi * 16 + lo) / 255.0f;
    }
    return Color4F{ch[0], ch[1], ch[2], ch[3]};
}

Color4F colorOf(const json& o, const char* key, Color4F def = {}) {
    const auto c = parseHexColor(str(o, key));
    return c ? *c : def;
}

// A keyframe's curve as written, before the next key is known.
struct RawCurve {
    enum Kind { Linear, Stepped, Normalized, Absolute } kind = Linear;
    float n[4] = {0, 0, 1, 1};  // normalised cx1, cy1, cx2, cy2
    std::vector<float> abs;     // absolute t1, v1, t2, v2 per channel
};

}  // namespace

// Reads one file into SkeletonData; a friend so it can fill the private tables.
class SkeletonJsonReader {
public:
    SkeletonJsonReader(SkeletonData& d, float scale, const std::string& what)
        : d_(d), scale_(scale), what_(what) {}

    void read(const json& root) {
        if (const json* sk = member(root, "skeleton")) d_.version_ = str(*sk, "spine");
        readVersion();
        if (const json* b = member(root, "bones")) readBones(*b);
        if (const json* s = member(root, "slots")) readSlots(*s);
        if (const json* s = member(root, "skins")) readSkins(*s);
        for (const char* k : {"ik", "transform", "path", "physics"}) {
            const json* c = member(root, k);
            if (c && c->is_array() && !c->empty())
                skip(std::string(k) + " constraint", static_cast<int>(c->size()));
        }
        if (const json* a = member(root, "animations")) readAnimations(*a);
        finish();
    }

private:
    void skip(const std::string& what, int n = 1) { skipped_[what] += n; }

    void readVersion() {
        const std::string& v = d_.version_;
        int major = 0, minor = 0;
        size_t i = 0;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9' && major < 1000) major = major * 10 + (v[i++] - '0');
        if (i < v.size() && v[i] == '.') {
            ++i;
            while (i < v.size() && v[i] >= '0' && v[i] <= '9' && minor < 1000) minor = minor * 10 + (v[i++] - '0');
        }
        if (major == 0) {
            // No usable version string: read as the 3.8 spelling, the middle ground.
            major = 3;
            minor = 8;
        }
        d_.major_ = major;
        d_.minor_ = minor;
        v4_ = major >= 4;
    }

    // Bones: parents normally come first; a parent listed later is waited for, a parent
    // that never appears (or a cycle) drops the bone with one log line.
    void readBones(const json& bones) {
        if (!bones.is_array()) return;
        struct Raw {
            const json* obj;
            std::string name, parent;
        };
        std::vector<Raw> raw;
        std::map<std::string, size_t> declared;
        for (const json& b : bones) {
            std::string name = str(b, "name");
            if (name.empty()) {
                ENG_LOGW("skeleton '%s': a bone without a name is skipped", what_.c_str());
                continue;
            }
            if (declared.count(name)) {
                ENG_LOGW("skeleton '%s': bone '%s' is declared twice; the second is skipped",
                         what_.c_str(), name.c_str());
                continue;
            }
            declared.emplace(name, raw.size());
            raw.push_back({&b, std::move(name), str(b, "parent")});
        }
        std::multimap<std::string, size_t> waiting;  // parent name -> raw bones waiting for it
        std::vector<bool> placed(raw.size(), false);
        auto place = [&](size_t first) {
            std::vector<size_t> stack{first};
            while (!stack.empty()) {
                const size_t i = stack.back();
                stack.pop_back();
                addBone(*raw[i].obj, raw[i].name, raw[i].parent);
                placed[i] = true;
                auto [b, e] = waiting.equal_range(raw[i].name);
                std::vector<size_t> kids;
                for (auto it = b; it != e; ++it) kids.push_back(it->second);
                waiting.erase(b, e);
                // Reverse so the first waiting child is placed first.
                stack.insert(stack.end(), kids.rbegin(), kids.rend());
            }
        };
        for (size_t i = 0; i < raw.size(); ++i) {
            const Raw& r = raw[i];
            if (r.parent.empty() || d_.boneIndex_.count(r.parent)) {
                place(i);
            } else if (declared.count(r.parent) && r.parent != r.name) {
                waiting.emplace(r.parent, i);
            } else {
                ENG_LOGW("skeleton '%s': bone '%s' names a missing parent '%s'; it is skipped",
                         what_.c_str(), r.name.c_str(), r.parent.c_str());
                droppedBones_.insert(r.name);
            }
        }
        // Bones still waiting hang on a skipped bone (already logged: they go with it), or
        // are part of a cycle (each logged).
        auto waits = [&](size_t i) {
            return !placed[i] && !raw[i].parent.empty() && declared.count(raw[i].parent) && raw[i].parent != raw[i].name &&
                   !droppedBones_.count(raw[i].name);
        };
        for (bool more = true; more;) {
            more = false;
            for (size_t i = 0; i < raw.size(); ++i)
                if (waits(i) && droppedBones_.count(raw[i].parent)) {
                    droppedBones_.insert(raw[i].name);
                    more = true;
                }
        }
        for (size_t i = 0; i < raw.size(); ++i) {
            if (!waits(i)) continue;
            ENG_LOGW("skeleton '%s': bone '%s' names a missing parent '%s'; it is skipped",
                     what_.c_str(), raw[i].name.c_str(), raw[i].parent.c_str());
            droppedBones_.insert(raw[i].name);
        }
    }

    void addBone(const json& b, const std::string& name, const std::string& parent) {
        BoneData bone;
        bone.name = name;
        bone.parent = parent.empty() ? -1 : d_.boneIndex_.at(parent);
        bone.length = num(b, "length", 0) * scale_;
        bone.x = num(b, "x", 0) * scale_;
        bone.y = num(b, "y", 0) * scale_;
        bone.rotation = num(b, "rotation", 0);
        bone.scaleX = num(b, "scaleX", 1);
        bone.scaleY = num(b, "scaleY", 1);
        bone.shearX = num(b, "shearX", 0);
        bone.shearY = num(b, "shearY", 0);
        std::string mode = str(b, "inherit");
        if (mode.empty()) mode = str(b, "transform");
        if (!mode.empty()) {
            if (mode == "normal") bone.inherit = BoneInherit::Normal;
            else if (mode == "onlyTranslation") bone.inherit = BoneInherit::OnlyTranslation;
            else if (mode == "noRotationOrReflection") bone.inherit = BoneInherit::NoRotationOrReflection;
            else if (mode == "noScale") bone.inherit = BoneInherit::NoScale;
            else if (mode == "noScaleOrReflection") bone.inherit = BoneInherit::NoScaleOrReflection;
            else skip("inheritance mode '" + mode.substr(0, 40) + "'");
        } else {
            // Before 3.5 two switches said what a bone takes from its parent.
            const bool rot = boolean(b, "inheritRotation", true), sc = boolean(b, "inheritScale", true);
            if (rot && !sc) bone.inherit = BoneInherit::NoScale;
            else if (!rot && sc) bone.inherit = BoneInherit::NoRotationOrReflection;
            else if (!rot && !sc) bone.inherit = BoneInherit::OnlyTranslation;
        }
        d_.boneIndex_.emplace(name, static_cast<int>(d_.bones_.size()));
        d_.bones_.push_back(std::move(bone));
    }

    void readSlots(const json& slots) {
        if (!slots.is_array()) return;
        for (const json& s : slots) {
            SlotData slot;
            slot.name = str(s, "name");
            const std::string bone = str(s, "bone");
            if (slot.name.empty()) {
                ENG_LOGW("skeleton '%s': a slot without a name is skipped", what_.c_str());
                continue;
            }
            if (d_.slotIndex_.count(slot.name)) {
                ENG_LOGW("skeleton '%s': slot '%s' is declared twice; the second is skipped",
                         what_.c_str(), slot.name.c_str());
                continue;
            }
            const auto b = d_.boneIndex_.find(bone);
            if (b == d_.boneIndex_.end()) {
                if (!droppedBones_.count(bone))
                    ENG_LOGW("skeleton '%s': slot '%s' names a missing bone '%s'; it is skipped",
                             what_.c_str(), slot.name.c_str(), bone.c_str());
                droppedSlots_.insert(slot.name);
                continue;
            }
            slot.bone = b->second;
            slot.color = colorOf(s, "color");
            slot.attachment = str(s, "attachment");
            const std::string blend = str(s, "blend", "normal");
            if (blend == "additive") slot.blend = SlotBlend::Additive;
            else if (blend == "multiply") slot.blend = SlotBlend::Multiply;
            else if (blend == "screen") slot.blend = SlotBlend::Screen;
            if (has(s, "dark")) skip("dark slot colour");
            d_.slotIndex_.emplace(slot.name, static_cast<int>(d_.slots_.size()));
            d_.slots_.push_back(std::move(slot));
        }
    }

    // 3.0-3.7: { skinName: { slot: { key: {...} } } }; 3.8+: [ { name, attachments } ].
    void readSkins(const json& skins) {
        if (skins.is_object()) {
            for (auto it = skins.begin(); it != skins.end(); ++it) readSkin(it.key(), it.value());
        } else if (skins.is_array()) {
            for (const json& s : skins) {
                const std::string name = str(s, "name");
                if (name.empty()) continue;
                if (const json* a = member(s, "attachments")) readSkin(name, *a);
                else readSkin(name, json::object());
            }
        }
    }

    void readSkin(const std::string& name, const json& slots) {
        if (d_.skinIndex_.count(name)) {
            ENG_LOGW("skeleton '%s': skin '%s' is declared twice; the second is skipped",
                     what_.c_str(), name.c_str());
            return;
        }
        SkinData skin;
        skin.name = name;
        if (slots.is_object()) {
            for (auto s = slots.begin(); s != slots.end(); ++s) {
                const int slot = d_.findSlot(s.key());
                if (slot < 0) {
                    if (!droppedSlots_.count(s.key()))
                        ENG_LOGW("skeleton '%s': skin '%s' names a missing slot '%s'", what_.c_str(),
                                 name.c_str(), s.key().c_str());
                    continue;
                }
                if (!s.value().is_object()) continue;
                for (auto a = s.value().begin(); a != s.value().end(); ++a) {
                    const int index = readAttachment(a.key(), a.value());
                    if (index >= 0) skin.attachments[{slot, a.key()}] = index;
                }
            }
        }
        const int index = static_cast<int>(d_.skins_.size());
        d_.skinIndex_.emplace(name, index);
        if (name == "default") d_.defaultSkin_ = index;
        d_.skins_.push_back(std::move(skin));
    }

    int readAttachment(const std::string& key, const json& a) {
        if (!a.is_object()) return -1;
        const std::string type = str(a, "type", "region");
        if (type != "region") {
            skip(type.substr(0, 40) + " attachment");
            return -1;
        }
        RegionAttachmentData att;
        att.key = key;
        att.path = str(a, "path", str(a, "name", key));
        att.x = num(a, "x", 0) * scale_;
        att.y = num(a, "y", 0) * scale_;
        att.rotation = num(a, "rotation", 0);
        att.scaleX = num(a, "scaleX", 1);
        att.scaleY = num(a, "scaleY", 1);
        att.width = num(a, "width", 32) * scale_;  // normally written; 32 when absent
        att.height = num(a, "height", 32) * scale_;
        att.color = colorOf(a, "color");
        if (has(a, "sequence")) skip("region sequence");
        d_.attachments_.push_back(std::move(att));
        return static_cast<int>(d_.attachments_.size()) - 1;
    }

    // --- animations -------------------------------------------------------------------

    void readAnimations(const json& anims) {
        if (!anims.is_object()) return;
        for (auto it = anims.begin(); it != anims.end(); ++it) {
            if (!it.value().is_object()) continue;
            AnimationData anim;
            anim.name = it.key();
            duration_ = 0;
            const json& a = it.value();
            if (const json* b = member(a, "bones")) readBoneTimelines(*b, anim);
            if (const json* s = member(a, "slots")) readSlotTimelines(*s, anim);
            for (const char* k : {"ik", "transform", "path", "deform", "attachments", "drawOrder",
                                  "draworder", "events", "physics"}) {
                const json* t = member(a, k);
                if (t && !t->empty()) skip(std::string(k) + " timeline");
            }
            anim.duration = duration_;
            if (d_.animationIndex_.count(anim.name)) continue;
            d_.animationIndex_.emplace(anim.name, static_cast<int>(d_.animations_.size()));
            d_.animations_.push_back(std::move(anim));
        }
    }

    void readBoneTimelines(const json& bones, AnimationData& anim) {
        if (!bones.is_object()) return;
        for (auto b = bones.begin(); b != bones.end(); ++b) {
            const int bone = d_.findBone(b.key());
            if (bone < 0) {
                if (!droppedBones_.count(b.key())) skip("timeline of a missing bone");
                continue;
            }
            if (!b.value().is_object()) continue;
            for (auto t = b.value().begin(); t != b.value().end(); ++t) {
                const std::string& name = t.key();
                BoneTimeline tl;
                tl.bone = bone;
                bool ok = true;
                if (name == "rotate") {
                    tl.property = BoneProperty::Rotate;
                    ok = readKeys(t.value(), tl.keys, {v4_ ? "value" : "angle"}, {0}, 1,
                                  v4_ ? "angle" : "value", /*shortWay=*/!v4_);
                } else if (name == "translate" || name == "scale" || name == "shear") {
                    const bool sc = name == "scale";
                    tl.property = sc ? BoneProperty::Scale : name == "shear" ? BoneProperty::Shear
                                                                             : BoneProperty::Translate;
                    const float def = sc ? 1.0f : 0.0f;
                    ok = readKeys(t.value(), tl.keys, {"x", "y"}, {def, def},
                                  name == "translate" ? scale_ : 1.0f);
                } else if (name == "translatex" || name == "translatey" || name == "scalex" ||
                           name == "scaley" || name == "shearx" || name == "sheary") {
                    static const std::map<std::string, BoneProperty> single = {
                        {"translatex", BoneProperty::TranslateX}, {"translatey", BoneProperty::TranslateY},
                        {"scalex", BoneProperty::ScaleX},         {"scaley", BoneProperty::ScaleY},
                        {"shearx", BoneProperty::ShearX},         {"sheary", BoneProperty::ShearY}};
                    tl.property = single.at(name);
                    const bool sc = name[0] == 's' && name[1] == 'c';
                    ok = readKeys(t.value(), tl.keys, {"value"}, {sc ? 1.0f : 0.0f},
                                  name[0] == 't' ? scale_ : 1.0f);
                } else {
                    skip(name.substr(0, 40) + " timeline");
                    continue;
                }
                if (ok) anim.bones.push_back(std::move(tl));
            }
        }
    }

    void readSlotTimelines(const json& slots, AnimationData& anim) {
        if (!slots.is_object()) return;
        for (auto s = slots.begin(); s != slots.end(); ++s) {
            const int slot = d_.findSlot(s.key());
            if (slot < 0) {
                if (!droppedSlots_.count(s.key())) skip("timeline of a missing slot");
                continue;
            }
            if (!s.value().is_object()) continue;
            for (auto t = s.value().begin(); t != s.value().end(); ++t) {
                const std::string& name = t.key();
                if (name == "attachment") {
                    readAttachmentKeys(t.value(), slot, anim);
                    continue;
                }
                SlotColorTimeline tl;
                tl.slot = slot;
                const char* field = nullptr;
                if (name == "color" || name == "rgba") {
                    tl.channels = ColorChannels::Rgba;
                    field = "color";
                } else if (name == "twoColor" || name == "rgba2") {
                    tl.channels = ColorChannels::Rgba;
                    field = "light";
                    skip("dark colour timeline");
                } else if (name == "rgb") {
                    tl.channels = ColorChannels::Rgb;
                    field = "color";
                } else if (name == "rgb2") {
                    tl.channels = ColorChannels::Rgb;
                    field = "light";
                    skip("dark colour timeline");
                } else if (name == "alpha") {
                    tl.channels = ColorChannels::Alpha;
                } else {
                    skip(name.substr(0, 40) + " timeline");
                    continue;
                }
                if (readColorKeys(t.value(), tl, field)) anim.colors.push_back(std::move(tl));
            }
        }
    }

    void readAttachmentKeys(const json& keys, int slot, AnimationData& anim) {
        if (!keys.is_array() || keys.empty()) return;
        AttachmentTimeline tl;
        tl.slot = slot;
        float last = -FLT_MAX;
        for (const json& k : keys) {
            if (!k.is_object()) continue;
            last = std::max(last, num(k, "time", 0));
            tl.times.push_back(last);
            tl.names.push_back(str(k, "name"));
        }
        if (tl.times.empty()) return;
        duration_ = std::max(duration_, last);
        anim.attachments.push_back(std::move(tl));
    }

    bool readColorKeys(const json& keys, SlotColorTimeline& tl, const char* field) {
        if (!keys.is_array() || keys.empty()) return false;
        const int ch = tl.channels == ColorChannels::Rgba ? 4 : tl.channels == ColorChannels::Rgb ? 3 : 1;
        KeyedValues& kv = tl.keys;
        kv.channels = ch;
        std::vector<RawCurve> curves;
        float last = -FLT_MAX;
        for (const json& k : keys) {
            if (!k.is_object()) continue;
            last = std::max(last, num(k, "time", 0));
            kv.times.push_back(last);
            if (field) {
                const Color4F c = colorOf(k, field);
                const float all[4] = {c.r, c.g, c.b, c.a};
                for (int i = 0; i < ch; ++i) kv.values.push_back(all[i]);
            } else {
                kv.values.push_back(num(k, "value", 1));
            }
            curves.push_back(readCurve(k, ch, 1));
        }
        if (kv.times.empty()) return false;
        finishCurves(kv, curves);
        duration_ = std::max(duration_, last);
        return true;
    }

    // Keys with one value per field; `alt` is the other version's spelling of a single field.
    bool readKeys(const json& keys, KeyedValues& kv, std::vector<const char*> fields,
                  std::vector<float> defaults, float valueScale, const char* alt = nullptr,
                  bool shortWay = false) {
        if (!keys.is_array() || keys.empty()) return false;
        const int ch = static_cast<int>(fields.size());
        kv.channels = ch;
        std::vector<RawCurve> curves;
        float last = -FLT_MAX;
        for (const json& k : keys) {
            if (!k.is_object()) continue;
            last = std::max(last, num(k, "time", 0));
            kv.times.push_back(last);
            for (int i = 0; i < ch; ++i) {
                const char* f = fields[size_t(i)];
                if (alt && !has(k, f) && has(k, alt)) f = alt;
                kv.values.push_back(num(k, f, defaults[size_t(i)]) * valueScale);
            }
            curves.push_back(readCurve(k, ch, valueScale));
        }
        if (kv.times.empty()) return false;
        if (shortWay) turnShortWay(kv);  // before the curves take their end values
        finishCurves(kv, curves);
        duration_ = std::max(duration_, last);
        return true;
    }

    RawCurve readCurve(const json& k, int channels, float valueScale) {
        RawCurve c;
        const json* curve = member(k, "curve");
        if (!curve) return c;
        if (curve->is_string()) {
            if (curve->get<std::string>() == "stepped") c.kind = RawCurve::Stepped;
        } else if (curve->is_number()) {
            // 3.8: "curve": cx1, "c2": cy1, "c3": cx2, "c4": cy2
            c.kind = RawCurve::Normalized;
            c.n[0] = toFloat(curve->get<double>(), 0);
            c.n[1] = num(k, "c2", 0);
            c.n[2] = num(k, "c3", 1);
            c.n[3] = num(k, "c4", 1);
        } else if (curve->is_array()) {
            if (!v4_) {
                if (curve->size() >= 4) {
                    c.kind = RawCurve::Normalized;
                    for (size_t i = 0; i < 4; ++i)
                        c.n[i] = (*curve)[i].is_number() ? toFloat((*curve)[i].get<double>(), 0) : 0;
                }
            } else {
                c.kind = RawCurve::Absolute;
                const size_t n = std::min(curve->size(), size_t(4) * size_t(channels));
                c.abs.reserve(n);
                for (size_t i = 0; i < n; ++i) {
                    float v = (*curve)[i].is_number() ? toFloat((*curve)[i].get<double>(), 0) : 0;
                    if (i % 2 == 1) v *= valueScale;  // odd entries are values, even are times
                    c.abs.push_back(v);
                }
            }
        }
        return c;
    }

    // Turns each key's curve into absolute control points now that the next key is known.
    static void finishCurves(KeyedValues& kv, const std::vector<RawCurve>& raw) {
        const int ch = kv.channels;
        const size_t n = kv.times.size();
        kv.curves.assign(n * size_t(ch), Curve{});
        for (size_t i = 0; i + 1 < n; ++i) {
            const RawCurve& r = raw[i];
            const float t0 = kv.times[i], t3 = kv.times[i + 1];
            for (int c = 0; c < ch; ++c) {
                Curve& out = kv.curves[i * size_t(ch) + size_t(c)];
                const float v0 = kv.values[i * size_t(ch) + size_t(c)];
                const float v3 = kv.values[(i + 1) * size_t(ch) + size_t(c)];
                switch (r.kind) {
                    case RawCurve::Linear: break;
                    case RawCurve::Stepped: out.type = CurveType::Stepped; break;
                    case RawCurve::Normalized: {
                        const float cx1 = std::clamp(r.n[0], 0.0f, 1.0f), cx2 = std::clamp(r.n[2], 0.0f, 1.0f);
                        out.type = CurveType::Bezier;
                        out.t1 = t0 + cx1 * (t3 - t0);
                        out.v1 = v0 + r.n[1] * (v3 - v0);
                        out.t2 = t0 + cx2 * (t3 - t0);
                        out.v2 = v0 + r.n[3] * (v3 - v0);
                        break;
                    }
                    case RawCurve::Absolute: {
                        const size_t g = size_t(c) * 4;
                        if (r.abs.size() < g + 4) break;  // too short for this channel: linear
                        out.type = CurveType::Bezier;
                        out.t1 = r.abs[g];
                        out.v1 = r.abs[g + 1];
                        out.t2 = r.abs[g + 2];
                        out.v2 = r.abs[g + 3];
                        break;
                    }
                }
            }
        }
    }

    // 3.x turns the short way between keyed angles: make each step at most half a turn.
    static void turnShortWay(KeyedValues& kv) {
        for (size_t i = 1; i < kv.values.size(); ++i) {
            const double prev = kv.values[i - 1];
            double delta = double(kv.values[i]) - prev;
            delta -= 360.0 * std::floor((delta + 180.0) / 360.0);
            kv.values[i] = toFloat(prev + delta, kv.values[i]);
        }
    }

    void finish() {
        std::string line;
        for (const auto& [what, n] : skipped_) {
            if (!line.empty()) line += ", ";
            line += what + " x" + std::to_string(n);
        }
        d_.skipped_ = line;
        if (!line.empty())
            ENG_LOGW("skeleton '%s': skipped what this runtime does not support: %s", what_.c_str(),
                     line.c_str());
    }

    SkeletonData& d_;
    float scale_;
    const std::string& what_;
    bool v4_ = false;
    float duration_ = 0;
    std::map<std::string, int> skipped_;
    // Declared, then skipped for a fault that was logged.
    std::set<std::string> droppedBones_, droppedSlots_;
};

std::unique_ptr<SkeletonData> SkeletonData::parse(std::string_view text, float scale,
                                                  const std::string& what) {
    if (!std::isfinite(scale)) scale = 1;
    json root = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded() || !root.is_object()) {
        ENG_LOGW("skeleton '%s': not a JSON object; nothing is loaded", what.c_str());
        return nullptr;
    }
    auto data = std::make_unique<SkeletonData>();
    try {
        SkeletonJsonReader(*data, scale, what).read(root);
    } catch (const std::exception& e) {
        // The reader checks every type it reads; this is the last line of defence.
        ENG_LOGW("skeleton '%s': unreadable (%s); nothing is loaded", what.c_str(), e.what());
        return nullptr;
    }
    return data;
}

int SkeletonData::findBone(const std::string& name) const {
    const auto it = boneIndex_.find(name);
    return it == boneIndex_.end() ? -1 : it->second;
}
int SkeletonData::findSlot(const std::string& name) const {
    const auto it = slotIndex_.find(name);
    return it == slotIndex_.end() ? -1 : it->second;
}
int SkeletonData::findSkin(const std::string& name) const {
    const auto it = skinIndex_.find(name);
    return it == skinIndex_.end() ? -1 : it->second;
}
const AnimationData* SkeletonData::findAnimation(const std::string& name) const {
    const auto it = animationIndex_.find(name);
    return it == animationIndex_.end() ? nullptr : &animations_[size_t(it->second)];
}

int SkinData::find(int slot, const std::string& key) const {
    const auto it = attachments.find({slot, key});
    return it == attachments.end() ? -1 : it->second;
}

}  // namespace eng
