// Pictures: PNG of every colour type and depth, WebP (a small lossless file, and natively
// files of every form made with libwebp's encoder), TIFF (hand-made files in both byte
// orders, among them the layout particle designers embed, and the shared samples' embedded
// textures where present), gzip inflation, refused sizes and truncated files, encoding,
// premultiplication, the asset cache. The fixtures are built here byte by byte (stored
// deflate, plain strips; gzip streams with zlib).
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#if ENGINE_HAVE_WEBP_ENCODER
#include <webp/encode.h>
#endif

#include "engine/assets.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/plist.h"
#include "gzip_bytes.h"
#include "harness.h"

namespace fs = std::filesystem;
using eng::Image;
using Bytes = std::vector<uint8_t>;

namespace {

// ---- PNG fixture builder ----------------------------------------------------------------

uint32_t crc32(const uint8_t* p, size_t n, uint32_t c = 0) {
    // Inverting the register on entry and on exit gives the usual CRC-32 with c = 0 as the start,
    // and lets a caller pass an earlier result as c to continue over more bytes.
    c = ~c;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The term 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
        // reflected polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Appends v with its high byte first, the order PNG uses for lengths, sizes and checksums and zlib
// for its trailer. The lambda of the same name in makeTiff hides this one, because there the order
// depends on the file.
void put32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Appends one PNG chunk: length, type, data, CRC. type must point to at least four characters, as
// exactly four are copied.
void chunk(Bytes& png, const char* type, const Bytes& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so the start is noted after
    // the length has been written.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, crc32(png.data() + start, png.size() - start));
}

// zlib stream of stored (uncompressed) deflate blocks.
Bytes zlibStored(const Bytes& raw) {
    // The two header bytes announce deflate with a 32 KiB window. Read as one big-endian number
    // they must divide by 31, and 0x7801 = 30721 = 31 * 991 does.
    Bytes z = {0x78, 0x01};
    size_t at = 0;
    // The body runs once even for empty input: deflate needs a final block, so zero bytes become
    // one last block of length 0.
    do {
        // A stored block has a 16-bit length field, so longer input is split: 70000 bytes become
        // blocks of 65535 and 4465, and only the second is marked last.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        // Bit 0 marks the final block and the two bits above it, both zero, select a stored one.
        // Each block starts on a byte boundary, so the rest of this byte is padding.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length is followed by its one's complement, also low byte first; inflaters compare
        // the two and reject the block if they disagree.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes: a is one plus their sum, b the sum of the successive
    // values of a, so b also depends on the order of the bytes. a must be updated before b.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    return z;
}

// Builds the 13 data bytes of an IHDR chunk. The last three are the compression method, the filter
// method and the interlace flag; the interlaced test sets the flag through back(), so it must stay
// last.
Bytes ihdr(uint32_t w, uint32_t h, int depth, int colour) {
    Bytes d;
    put32(d, w);
    put32(d, h);
    d.push_back(static_cast<uint8_t>(depth));
    d.push_back(static_cast<uint8_t>(colour));
    d.push_back(0);
    d.push_back(0);
    d.push_back(0);
    return d;
}

// A PNG from already packed rows (each row without its filter byte).
Bytes makePng(uint32_t w, uint32_t h, int depth, int colour, const std::vector<Bytes>& rows,
              const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(png, "IHDR", ihdr(w, h, depth, colour));
    // Extra chunks go between the header and the pixels, since PLTE and tRNS must precede IDAT.
    // They keep the caller's order, and a palette has to be listed before its tRNS.
    for (const auto& [type, data] : extra) chunk(png, type, data);
    Bytes raw;
    // The rows are not checked against w and h. Tests rely on this to claim a size that the pixel
    // data does not fill.
    for (const Bytes& r : rows) {
        // Filter type 0 means the row's bytes are stored as they are.
        raw.push_back(0);
        raw.insert(raw.end(), r.begin(), r.end());
    }
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", {});
    return png;
}

// ---- TIFF fixture builder ----------------------------------------------------------------

struct TiffLayout {
    // Describes one test picture for makeTiff. The tests fill it by position, so the order of the
    // fields matters.
    uint32_t width, height;
    uint16_t spp, bps, photometric;
    // In the TIFF standard 1 is associated (premultiplied) alpha and 2 is unassociated (straight)
    // alpha.
    int extra;  // ExtraSamples value, -1 for none
    // 1 stores the top row first, 4 the bottom row first.
    uint16_t orientation;
    Bytes pixels;  // stored sample bytes, in the file's byte order for 16-bit
    bool bigEndian = false;  // "MM" rather than "II"
    // As particle designers write their embedded textures: the pixels right after the
    // header, the directory after them, with resolution and sample-format tags too.
    bool designer = false;
};

// TIFF with one uncompressed strip. Plain layout: header, directory, its out-of-line
// values, pixels, so cutting the tail of the file cuts the pixels. Designer layout:
// header, pixels, directory, its out-of-line values.
Bytes makeTiff(const TiffLayout& s) {
    // Writes the low 16 bits of v in the file's byte order.
    auto put16 = [&](Bytes& b, uint32_t v) {
        const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
        b.push_back(s.bigEndian ? hi : lo);
        b.push_back(s.bigEndian ? lo : hi);
    };
    // Orders the two halves and leaves the bytes within each half to put16. 0x00012345 becomes 00
    // 01 23 45 in a big-endian file and 45 23 01 00 in a little-endian one.
    auto put32 = [&](Bytes& b, uint32_t v) {
        put16(b, s.bigEndian ? v >> 16 : v & 0xFFFF);
        put16(b, s.bigEndian ? v & 0xFFFF : v >> 16);
    };
    // One directory entry before it is written. value is either the value itself or, once the
    // layout is known, the file offset of outOfLine.
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
        Bytes outOfLine;  // the value when it does not fit the entry
    };
    auto shorts = [&](uint16_t v, int n) {
        Bytes b;
        for (int i = 0; i < n; ++i) put16(b, v);
        return b;
    };
    // A TIFF rational is a numerator and a denominator of 32 bits each. These eight bytes, 72/1,
    // serve both resolution tags and never fit the four-byte value field.
    Bytes rational;
    put32(rational, 72);
    put32(rational, 1);
    // Each row is tag, type, count, value, out-of-line bytes; type 3 is a 16-bit short, 4 a 32-bit
    // long and 5 a rational. The bits per sample are given once per sample: up to two shorts fit
    // the entry's four bytes, while three or four have to go out of line.
    std::vector<Entry> e = {
        {256, 4, 1, s.width, {}},
        {257, 4, 1, s.height, {}},
        {258, 3, s.spp, s.bps, s.spp > 2 ? shorts(s.bps, s.spp) : Bytes()},
        {259, 3, 1, 1, {}},
        {262, 3, 1, s.photometric, {}},
        {273, 4, 1, 0, {}},  // the pixels' offset, set below
        {274, 3, 1, s.orientation, {}},
        {277, 3, 1, s.spp, {}},
        {278, 4, 1, s.height, {}},
        {279, 4, 1, static_cast<uint32_t>(s.pixels.size()), {}},
        {284, 3, 1, 1, {}},
    };
    if (s.extra >= 0) e.push_back({338, 3, 1, static_cast<uint32_t>(s.extra), {}});
    if (s.designer) {
        e.push_back({282, 5, 1, 0, rational});
        e.push_back({283, 5, 1, 0, rational});
        e.push_back({296, 3, 1, 2, {}});
        // Sample format 1 is unsigned integer, repeated for each sample and so moved out of line
        // by the same rule as the bit depths.
        e.push_back({339, 3, s.spp, 1, s.spp > 2 ? shorts(1, s.spp) : Bytes()});
    }
    // TIFF requires the entries in ascending tag order, and the optional ones were appended at the
    // end: 282 and 283, for example, belong before 284.
    std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // A TIFF directory must start at an even offset, so an odd number of pixel bytes is padded by
    // one when the directory follows them.
    const uint32_t paddedPixels = static_cast<uint32_t>(s.pixels.size() + s.pixels.size() % 2);
    const uint32_t dirAt = s.designer ? 8 + paddedPixels : 8;
    // The directory takes 2 bytes for the entry count, 12 per entry and 4 for the next directory's
    // offset. In the plain layout with 12 entries the values start at 8 + 2 + 144 + 4 = 158.
    uint32_t valuesAt = dirAt + 2 + 12 * static_cast<uint32_t>(e.size()) + 4;
    Bytes values;
    // Places the out-of-line values one after another and stores their offsets in the entries.
    // This has to finish before the pixels' offset is set, as the plain layout puts the pixels
    // behind all of these values: with four samples, 158 + 8 = 166.
    for (Entry& x : e) {
        if (x.outOfLine.empty()) continue;
        x.value = valuesAt + static_cast<uint32_t>(values.size());
        values.insert(values.end(), x.outOfLine.begin(), x.outOfLine.end());
    }
    for (Entry& x : e)
        if (x.tag == 273) x.value = s.designer ? 8 : valuesAt + static_cast<uint32_t>(values.size());
    // The number 42 is a 16-bit value in the file's own byte order, so its two bytes swap along
    // with the mark.
    Bytes t = s.bigEndian ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    put32(t, dirAt);
    if (s.designer) {
        t.insert(t.end(), s.pixels.begin(), s.pixels.end());
        // Adds the zero padding byte, if one is needed, so that the directory really begins at
        // dirAt.
        t.resize(dirAt);
    }
    put16(t, static_cast<uint32_t>(e.size()));
    for (const Entry& x : e) {
        put16(t, x.tag);
        put16(t, x.type);
        put32(t, x.count);
        // Short values are left-aligned in the four-byte field. In a big-endian file put32 would
        // write 8 as 00 00 00 08, and a reader taking the first two bytes would see 0. With a
        // count of 2 the same value is written for both samples.
        if (x.type == 3 && x.count <= 2) {
            put16(t, x.value);  // shorts sit in the field from its first byte
            put16(t, x.count == 2 ? x.value : 0);
        } else {
            put32(t, x.value);
        }
    }
    // A next-directory offset of 0 ends the chain: the file holds one picture.
    put32(t, 0);
    t.insert(t.end(), values.begin(), values.end());
    if (!s.designer) t.insert(t.end(), s.pixels.begin(), s.pixels.end());
    return t;
}

// Makes a straight-alpha test picture whose channels vary with x and y, so swapped rows, columns
// or channels show up. Each pixel where x + y divides by 3 is opaque, including (0, 0), which the
// premultiply test needs; the others have varying alpha.
Image pattern(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            img.rgba.push_back(static_cast<uint8_t>(x * 7 + y));
            img.rgba.push_back(static_cast<uint8_t>(255 - x * 3));
            img.rgba.push_back(static_cast<uint8_t>(y * 11));
            img.rgba.push_back(static_cast<uint8_t>((x + y) % 3 == 0 ? 255 : (x * 13 + y * 5) % 256));
        }
    return img;
}

// Returns an empty string when the file cannot be opened, so the failure shows up at the caller.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The base64 text of a sample's embedded texture.
std::string embeddedTexture(const char* sample) {
    // A sample that does not parse and one without the key both give an empty string, which the
    // sample test checks before decoding.
    const auto d = eng::plist::parseDict(readText(std::string(SALON_SAMPLES_DIR "/particles/") + sample));
    return d ? d->stringOr("textureImageData") : std::string();
}

// A short fingerprint for pictures too large to list here. It ignores the order of the bytes, so
// the tests pair it with the value and place of one pixel.
uint64_t byteSum(const Bytes& b) {
    uint64_t s = 0;
    for (uint8_t c : b) s += c;
    return s;
}

// Returns the four RGBA bytes at (x, y). There is no bounds check: callers first assert the
// picture's size or use coordinates known to lie inside.
Bytes px(const Image& img, int x, int y) {
    const size_t i = (size_t(y) * size_t(img.width) + size_t(x)) * 4;
    return Bytes(img.rgba.begin() + long(i), img.rgba.begin() + long(i + 4));
}

}  // namespace

TEST(ImagePng, EncodeDecodeRoundTrip) {
    const Image img = pattern(37, 23);
    const Bytes png = eng::image::encodePng(img);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(eng::image::pngSize(png.data(), png.size()), std::make_pair(37, 23));
    const auto back = eng::image::decode(png.data(), png.size(), "round trip");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 37);
    EXPECT_EQ(back->height, 23);
    EXPECT_FALSE(back->premultiplied);
    EXPECT_EQ(back->rgba, img.rgba);
}

TEST(ImagePng, PremultipliedImagesAreWrittenStraight) {
    Image straight = pattern(16, 9);
    Image pre = straight;
    pre.premultiply();
    // Both temporaries live until the end of the full expression, so the data pointer stays valid
    // during the decode. Pointer and length come from separate calls, so the encoder must give the
    // same bytes each time.
    const auto back = eng::image::decode(eng::image::encodePng(pre).data(), eng::image::encodePng(pre).size());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->premultiplied);
    // Opaque pixels are exact; premultiplying what was read gives back the same bytes.
    EXPECT_EQ(px(*back, 0, 0), px(straight, 0, 0));
    // Comparing with the original colours would fail for translucent pixels, since premultiplying
    // rounds them. Going back to premultiplied form must lose nothing more, so that form is
    // compared.
    Image again = *back;
    again.premultiply();
    EXPECT_EQ(again.rgba, pre.rgba);
}

TEST(ImagePng, EveryColourTypeBecomesRgba8) {
    struct Case {
        const char* name;
        Bytes png;
        int width;
        std::vector<Bytes> pixels;  // expected RGBA of the first row
    };
    // The packed rows are read from the high bits: 0xA0 is 1010 0000, giving white, black, white,
    // black, and 0x18 is 00 01 10 00, giving palette entries 0, 1 and 2. The palette's tRNS lists
    // two alphas, so entry 2 stays opaque. The gray tRNS is one 16-bit value, 200, which makes
    // that shade transparent. 16-bit samples shrink to 8 bits: 0x1234 becomes 0x12.
    const std::vector<Case> cases = {
        {"gray 1-bit", makePng(4, 1, 1, 0, {{0xA0}}), 4,
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
        {"gray 8-bit with tRNS", makePng(2, 1, 8, 0, {{10, 200}}, {{"tRNS", {0, 200}}}), 2,
         {{10, 10, 10, 255}, {200, 200, 200, 0}}},
        {"gray+alpha 16-bit", makePng(2, 1, 16, 4, {{0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF}}), 2,
         {{255, 255, 255, 128}, {0, 0, 0, 255}}},
        {"palette 2-bit with tRNS",
         makePng(3, 1, 2, 3, {{0x18}}, {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {"tRNS", {255, 64}}}), 3,
         {{255, 0, 0, 255}, {0, 255, 0, 64}, {0, 0, 255, 255}}},
        {"rgb 8-bit", makePng(1, 1, 8, 2, {{1, 2, 3}}), 1, {{1, 2, 3, 255}}},
        {"rgb 16-bit", makePng(1, 1, 16, 2, {{0x12, 0x34, 0xFF, 0xFF, 0x00, 0x01}}), 1, {{0x12, 255, 0, 255}}},
        {"rgba 16-bit", makePng(1, 1, 16, 6, {{0, 0, 0x40, 0x40, 0x80, 0x80, 0xC0, 0xC0}}), 1,
         {{0, 0x40, 0x80, 0xC0}}},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so the message printed on failure belongs to this file.
        eng::LogCapture log;
        const auto img = eng::image::decode(c.png.data(), c.png.size(), c.name);
        ASSERT_TRUE(img) << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0].text);
        ASSERT_EQ(img->width, c.width) << c.name;
        ASSERT_EQ(img->height, 1) << c.name;
        for (size_t x = 0; x < c.pixels.size(); ++x) EXPECT_EQ(px(*img, int(x), 0), c.pixels[x]) << c.name << " x " << x;
    }
}

TEST(ImagePng, InterlacedRowsComeOutInOrder) {
    // 3 x 3 gray, Adam7: each pass holds the pixels of its grid, row by row.
    const int w = 3, h = 3;
    // Each row holds the first x, first y, x step and y step of one Adam7 pass.
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes raw;
    for (const auto& p : passes)
        for (int y = p[1]; y < h; y += p[3]) {
            Bytes row;
            // Pixels are numbered from 1 in reading order, so the passes store 1, then 3, then 7
            // 9, then 2 and 8, then 4 5 6. A decoder that ignored the interlacing would return
            // them in that order.
            for (int x = p[0]; x < w; x += p[2]) row.push_back(static_cast<uint8_t>(1 + y * w + x));
            // A pass without columns contributes nothing, not even a filter byte. Pass 2 starts at
            // x = 4 in a picture 3 wide; a stray byte there would shift all the later passes.
            if (row.empty()) continue;
            raw.push_back(0);
            raw.insert(raw.end(), row.begin(), row.end());
        }
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header = ihdr(w, h, 8, 0);
    header.back() = 1;  // Adam7
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", {});
    const auto img = eng::image::decode(png.data(), png.size(), "interlaced");
    ASSERT_TRUE(img);
    for (int i = 0; i < w * h; ++i) {
        const uint8_t v = static_cast<uint8_t>(1 + i);
        EXPECT_EQ(px(*img, i % w, i / w), Bytes({v, v, v, 255})) << i;
    }
}

TEST(ImagePng, RefusesBadSizesBeforeDecoding) {
    struct Case {
        const char* name;
        Bytes png;
        const char* reason;
    };
    Bytes badCrc = makePng(2, 2, 8, 6, {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}});
    // The signature (8), chunk length (4), type (4) and header data (13) fill bytes 0 to 28, so
    // index 29 is the first of the four checksum bytes. The size fields stay valid, leaving the
    // checksum as the only reason to refuse.
    badCrc[29] ^= 0xFF;  // last byte of the IHDR checksum
    const std::vector<Case> cases = {
        {"huge", makePng(100000, 100000, 8, 6, {}), "refused"},
        {"one side too long", makePng(eng::image::kMaxSide + 1, 1, 8, 6, {}), "refused"},
        {"zero width", makePng(0, 4, 8, 6, {}), "bad PNG"},
        // Claims the largest allowed size but holds a few bytes: refused before the
        // 64 MiB pixel buffer exists.
        {"largest size, tiny file", makePng(4096, 4096, 8, 6, {{1, 2, 3, 4}}), "too small"},
        {"bad header checksum", badCrc, "bad PNG"},
    };
    for (const Case& c : cases) {
        eng::LogCapture log;
        EXPECT_FALSE(eng::image::decode(c.png.data(), c.png.size(), c.name)) << c.name;
        // An assertion rather than an expectation, because the next check reads lines()[0].
        // Exactly one line also means that a refusal is not reported twice.
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_TRUE(log.contains(c.reason)) << c.name << ": " << log.lines()[0].text;
    }
    // The header alone still reads for the size query.
    const Bytes huge = makePng(100000, 100000, 8, 6, {});
    EXPECT_EQ(eng::image::pngSize(huge.data(), huge.size()), std::make_pair(100000, 100000));
    // Width and height end at byte 24 (8 signature, 4 length, 4 type, 4 + 4 size), so 23 bytes cut
    // the height short and no size can be given.
    EXPECT_EQ(eng::image::pngSize(huge.data(), 23), std::nullopt);
}

TEST(ImagePng, TruncatedFilesFailWithOneLogLine) {
    const Image img = pattern(40, 30);
    const Bytes png = eng::image::encodePng(img);
    for (size_t keep : {size_t(0), size_t(7), size_t(8), size_t(20), size_t(33), size_t(60), png.size() / 2,
                        png.size() - 13, png.size() - 1}) {
        eng::LogCapture log;
        EXPECT_FALSE(eng::image::decode(png.data(), keep, "cut")) << keep << " of " << png.size();
        EXPECT_EQ(log.lines().size(), 1u) << keep;
    }
    const Bytes text = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0};
    eng::LogCapture log;
    EXPECT_FALSE(eng::image::decode(text.data(), text.size(), "gif"));
    EXPECT_TRUE(log.contains("not a PNG, WebP or TIFF"));
}

TEST(ImagePng, EncodeRefusesInconsistentImages) {
    Image bad = pattern(4, 4);
    // One byte short of the 4 * 4 * 4 = 64 that the size calls for.
    bad.rgba.pop_back();
    Image huge;
    huge.width = 5000;
    huge.height = 1;
    // The buffer matches the stated size, so only the 5000-pixel side can cause the refusal.
    huge.rgba.resize(5000 * 4);
    Image empty;
    for (const Image* img : {&bad, &huge, &empty}) {
        eng::LogCapture log;
        EXPECT_TRUE(eng::image::encodePng(*img).empty());
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

TEST(ImageTiff, SampleTexturesDecodeStraight) {
    SALON_REQUIRE_SAMPLE("particles");
    // zame_ex holds a raw TIFF, zame_duman-2 a gzip'd one (both 8-bit RGBA, straight alpha).
    struct Case {
        const char* sample;
        int w, h;
        uint64_t sum;
        int x, y;
        Bytes pixel;
    };
    // The chosen pixels are white with very low alpha. Had the decoder premultiplied them, 255 at
    // alpha 5 would read as 5, so they tell straight output from premultiplied.
    const std::vector<Case> cases = {
        {"zame_ex.plist", 64, 64, 665033, 25, 15, {255, 255, 255, 5}},
        {"zame_duman-2.plist", 193, 139, 18536177, 85, 1, {255, 255, 255, 1}},
    };
    for (const Case& c : cases) {
        const std::string b64 = embeddedTexture(c.sample);
        ASSERT_FALSE(b64.empty()) << c.sample;
        eng::LogCapture log;
        const auto img = eng::image::decodeEmbedded(b64, c.sample);
        ASSERT_TRUE(img) << c.sample << ": " << (log.lines().empty() ? "" : log.lines()[0].text);
        EXPECT_EQ(img->width, c.w);
        EXPECT_EQ(img->height, c.h);
        EXPECT_FALSE(img->premultiplied);
        EXPECT_EQ(byteSum(img->rgba), c.sum) << c.sample;
        EXPECT_EQ(px(*img, c.x, c.y), c.pixel) << c.sample;
        EXPECT_TRUE(log.lines().empty());
    }
}

// The layout particle designers embed (big-endian, the pixels before the directory,
// straight alpha, sizes that are not powers of two), raw and gzip'd in base64 as the files
// hold it, and the same layout little-endian: every pixel as stored, not premultiplied.
TEST(ImageTiff, DesignerExportsDecodeStraight) {
    struct Case {
        const char* name;
        bool bigEndian, zipped;
    };
    const Image want = pattern(37, 23);
    for (const Case& c : {Case{"big-endian", true, false}, Case{"big-endian, gzip'd", true, true},
                          Case{"little-endian", false, false}}) {
        const Bytes file = makeTiff({37, 23, 4, 8, 2, 2, 1, want.rgba, c.bigEndian, true});
        // Checks the fixture itself: the pixels must start right after the 8-byte header, or the
        // decode below would not exercise this layout.
        ASSERT_EQ(Bytes(file.begin() + 8, file.begin() + 8 + long(want.rgba.size())), want.rgba) << c.name;
        const Bytes stored = c.zipped ? salon::testing::gzipBytes(file) : file;
        eng::LogCapture log;
        const auto img = eng::image::decodeEmbedded(eng::plist::encodeBase64(stored.data(), stored.size()), c.name);
        ASSERT_TRUE(img) << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0].text);
        EXPECT_TRUE(log.lines().empty()) << c.name;
        EXPECT_EQ(img->width, 37);
        EXPECT_EQ(img->height, 23);
        EXPECT_FALSE(img->premultiplied);
        EXPECT_EQ(img->rgba, want.rgba) << c.name;
    }
    // 16-bit samples are read in the file's byte order: 0x1234 is 18 (0x3412 would be 52).
    const Bytes deep = makeTiff({1, 1, 3, 16, 2, -1, 1, {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01}, true, true});
    const auto img = eng::image::decode(deep.data(), deep.size(), "16-bit big-endian");
    ASSERT_TRUE(img);
    // Each sample keeps its high byte, and a file without an extra sample gets alpha 255.
    EXPECT_EQ(px(*img, 0, 0), Bytes({0x12, 0xAB, 0x00, 255}));
}

TEST(ImageTiff, LayoutsAndOrientations) {
    struct Case {
        const char* name;
        TiffLayout layout;
        std::vector<Bytes> expected;  // RGBA per pixel, rows top to bottom
    };
    // The associated case is divided by its alpha on reading: 100 * 255 / 128 = 199.2 gives 199,
    // and 50 * 255 / 128 = 99.6 gives 100. In the bottom-up case, orientation 4, the row stored
    // first comes out last.
    const std::vector<Case> cases = {
        {"rgba straight", {2, 1, 4, 8, 2, 2, 1, {10, 20, 30, 40, 255, 0, 0, 128}}, {{10, 20, 30, 40}, {255, 0, 0, 128}}},
        {"rgba associated", {1, 1, 4, 8, 2, 1, 1, {100, 50, 0, 128}}, {{199, 100, 0, 128}}},
        {"rgb", {2, 1, 3, 8, 2, -1, 1, {1, 2, 3, 4, 5, 6}}, {{1, 2, 3, 255}, {4, 5, 6, 255}}},
        {"gray", {2, 1, 1, 8, 1, -1, 1, {0, 200}}, {{0, 0, 0, 255}, {200, 200, 200, 255}}},
        {"rgb 16-bit", {1, 1, 3, 16, 2, -1, 1, {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80}}, {{255, 0, 128, 255}}},
        {"bottom-up rows", {1, 2, 4, 8, 2, 2, 4, {1, 1, 1, 255, 2, 2, 2, 255}}, {{2, 2, 2, 255}, {1, 1, 1, 255}}},
    };
    for (const Case& c : cases) {
        const Bytes file = makeTiff(c.layout);
        eng::LogCapture log;
        const auto img = eng::image::decode(file.data(), file.size(), c.name);
        ASSERT_TRUE(img) << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0].text);
        // Guards the loop below, which turns an index into x and y by the width and would read
        // past the picture if it were smaller than expected.
        ASSERT_EQ(size_t(img->width) * size_t(img->height), c.expected.size()) << c.name;
        EXPECT_FALSE(img->premultiplied);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(px(*img, int(i % size_t(img->width)), int(i / size_t(img->width))), c.expected[i])
                << c.name << " pixel " << i;
    }
}

TEST(ImageTiff, RefusesHugeAndTruncated) {
    const Bytes huge = makeTiff({100000, 100000, 4, 8, 2, 2, 1, {1, 2, 3, 4}});
    const Bytes full = makeTiff({8, 8, 4, 8, 2, 2, 1, Bytes(8 * 8 * 4, 7)});
    const Bytes fullBottomUp = makeTiff({8, 8, 4, 8, 2, 2, 4, Bytes(8 * 8 * 4, 7)});
    ASSERT_TRUE(eng::image::decode(full.data(), full.size()));
    ASSERT_TRUE(eng::image::decode(fullBottomUp.data(), fullBottomUp.size()));
    auto cut = [](const Bytes& b, size_t drop) { return Bytes(b.begin(), b.end() - long(drop)); };
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"huge", huge, "refused"},
        {"pixels cut", cut(full, 40), "bad TIFF"},
        {"pixels cut, general path", cut(fullBottomUp, 40), "bad TIFF"},
        {"header only", Bytes(full.begin(), full.begin() + 8), "bad TIFF"},
        {"cut in the directory", Bytes(full.begin(), full.begin() + 40), "bad TIFF"},
    };
    for (const Case& c : cases) {
        eng::LogCapture log;
        EXPECT_FALSE(eng::image::decode(c.file.data(), c.file.size(), c.name)) << c.name;
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_TRUE(log.contains(c.reason)) << c.name << ": " << log.lines()[0].text;
    }
}

#if !ENGINE_HAVE_TIFF
// A build without the TIFF decoder (the browser's) refuses a TIFF picture with one line.
TEST(ImageNoTiff, ATiffIsRefusedWithOneLine) {
    const Bytes full = makeTiff({8, 8, 4, 8, 2, 2, 1, Bytes(8 * 8 * 4, 7)});
    eng::LogCapture log;
    EXPECT_FALSE(eng::image::decode(full.data(), full.size(), "fire.tiff"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("fire.tiff: TIFF pictures are not supported by this build")) << log.lines()[0].text;
}
#endif

// ---- WebP -------------------------------------------------------------------------------

namespace {

// A lossless WebP of 3 x 2 pixels made by libwebp's encoder (strongest preset, exact RGB
// under alpha 0), and the straight pixels it holds: opaque, half and nearly transparent,
// and a transparent pixel whose colour is kept.
const Bytes kSmallWebp = {
    0x52, 0x49, 0x46, 0x46, 0x36, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x4C,
    0x29, 0x00, 0x00, 0x00, 0x2F, 0x02, 0x40, 0x00, 0x10, 0x10, 0x08, 0x10, 0x22, 0x24, 0xFA, 0x5F,
    0xB0, 0x21, 0x24, 0x20, 0x64, 0xFF, 0x47, 0x79, 0x45, 0x20, 0x40, 0x28, 0x11, 0xE1, 0xFF, 0x0D,
    0x81, 0xA4, 0xCD, 0xDE, 0xFC, 0xCD, 0x0D, 0xC6, 0x70, 0x35, 0x58, 0xB5, 0x1F, 0x00};
const Bytes kSmallWebpPixels = {255, 0,   0,  255, 0, 255, 0, 128, 10,  20,  30,  0,
                                0,   0, 255, 255, 200, 100, 50, 1, 255, 255, 255, 255};

#if ENGINE_HAVE_WEBP
void put32le(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// The headers of a lossless WebP claiming w x h, followed by `tail` bytes of bitstream.
Bytes webpHeader(uint32_t w, uint32_t h, size_t tail) {
    const uint32_t chunk = uint32_t(5 + tail);
    Bytes b = {'R', 'I', 'F', 'F'};
    put32le(b, 4 + 8 + chunk + (chunk & 1));
    b.insert(b.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
    put32le(b, chunk);
    b.push_back(0x2F);
    put32le(b, (w - 1) | ((h - 1) << 14) | (1u << 28));
    b.insert(b.end(), tail + (chunk & 1), 0x5A);
    return b;
}

void writeFile(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
}
#endif

}  // namespace

#if ENGINE_HAVE_WEBP
TEST(ImageWebp, LosslessFileDecodesToItsStraightPixels) {
    eng::LogCapture log;
    const auto img = eng::image::decode(kSmallWebp.data(), kSmallWebp.size(), "small.png");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 3);
    EXPECT_EQ(img->height, 2);
    EXPECT_FALSE(img->premultiplied);
    EXPECT_EQ(img->rgba, kSmallWebpPixels);
    EXPECT_TRUE(log.lines().empty());
    // The size from the headers alone (30 bytes), never from the bitstream.
    EXPECT_EQ(eng::image::webpSize(kSmallWebp.data(), 30), std::make_pair(3, 2));
    EXPECT_EQ(eng::image::webpSize(kSmallWebp.data(), 11), std::nullopt);
    EXPECT_EQ(eng::image::pngSize(kSmallWebp.data(), kSmallWebp.size()), std::nullopt);
    const Bytes png = eng::image::encodePng(*img);
    EXPECT_EQ(eng::image::webpSize(png.data(), png.size()), std::nullopt);
}

#if ENGINE_HAVE_WEBP_ENCODER
// What the browser's pack holds: a WebP of the picture a PNG holds. Lossless forms draw
// exactly the PNG's pixels (the exact form also keeps the colour under alpha 0); a lossy
// form with alpha keeps its alpha and comes near its colour.
TEST(ImageWebp, DecodesToThePixelsOfAPngOfTheSamePicture) {
    Image src = pattern(37, 23);
    for (int i : {0, 5, 40, 200}) src.rgba[size_t(i) * 4 + 3] = 0;  // transparent, colour kept
    const Bytes png = eng::image::encodePng(src);
    const auto fromPng = eng::image::decode(png.data(), png.size(), "png");
    ASSERT_TRUE(fromPng);
    Image pngPre = *fromPng;
    pngPre.premultiply();

    struct Case {
        const char* name;
        bool lossless, exact;
        const char* chunk;  // the first chunk after the RIFF header
    };
    for (const Case& c : {Case{"lossless, exact", true, true, "VP8L"}, Case{"lossless", true, false, "VP8L"},
                          Case{"lossy with alpha", false, false, "VP8X"}}) {
        WebPConfig config;
        ASSERT_TRUE(WebPConfigInit(&config));
        if (c.lossless) {
            ASSERT_TRUE(WebPConfigLosslessPreset(&config, 9));
        }
        config.exact = c.exact;
        WebPPicture pic;
        ASSERT_TRUE(WebPPictureInit(&pic));
        pic.use_argb = c.lossless;
        pic.width = src.width;
        pic.height = src.height;
        ASSERT_TRUE(WebPPictureImportRGBA(&pic, src.rgba.data(), src.width * 4));
        WebPMemoryWriter writer;
        WebPMemoryWriterInit(&writer);
        pic.writer = WebPMemoryWrite;
        pic.custom_ptr = &writer;
        const bool encoded = WebPEncode(&config, &pic);
        WebPPictureFree(&pic);
        const Bytes webp(writer.mem, writer.mem + writer.size);
        WebPMemoryWriterClear(&writer);
        ASSERT_TRUE(encoded) << c.name;
        ASSERT_GE(webp.size(), 16u);
        EXPECT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), c.chunk) << c.name;
        EXPECT_EQ(eng::image::webpSize(webp.data(), 32), std::make_pair(37, 23)) << c.name;

        eng::LogCapture log;
        const auto got = eng::image::decode(webp.data(), webp.size(), c.name);
        ASSERT_TRUE(got) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name;
        ASSERT_EQ(got->width, 37);
        ASSERT_EQ(got->height, 23);
        EXPECT_FALSE(got->premultiplied);
        if (c.exact) {
            EXPECT_EQ(got->rgba, fromPng->rgba) << c.name;
        }
        Image gotPre = *got;
        gotPre.premultiply();
        if (c.lossless) {
            EXPECT_EQ(gotPre.rgba, pngPre.rgba) << c.name;
            continue;
        }
        // Alpha is coded losslessly; colour (subsampled chroma on a busy pattern) comes
        // near on average, which garbage or a channel mix-up would not.
        double error = 0;
        int opaque = 0;
        for (size_t i = 0; i < got->rgba.size(); ++i) {
            if (i % 4 == 3) {
                EXPECT_EQ(got->rgba[i], fromPng->rgba[i]) << c.name << " alpha at " << i / 4;
            } else if (fromPng->rgba[i - i % 4 + 3] == 255) {
                error += std::abs(int(got->rgba[i]) - int(fromPng->rgba[i]));
                ++opaque;
            }
        }
        ASSERT_GT(opaque, 0);
        EXPECT_LT(error / opaque, 12.0) << c.name;
    }
}
#endif

TEST(ImageWebp, DamagedTruncatedAndOversizedAreRefusedWithOneLine) {
    struct Case {
        std::string name;
        Bytes file;
        const char* reason;
    };
    std::vector<Case> cases;
    for (size_t keep : {size_t(12), size_t(16), size_t(24), size_t(30), size_t(45), kSmallWebp.size() - 1})
        cases.push_back({"cut to " + std::to_string(keep), Bytes(kSmallWebp.begin(), kSmallWebp.begin() + long(keep)),
                         "bad WebP"});
    Bytes badSignature = kSmallWebp;
    badSignature[20] = 0x2E;
    cases.push_back({"bad signature", badSignature, "bad WebP"});
    Bytes badVersion = kSmallWebp;
    badVersion[24] |= 0xE0;  // version bits of the lossless header
    cases.push_back({"bad version", badVersion, "bad WebP"});
    cases.push_back({"garbage bitstream", webpHeader(3, 2, 40), "bad WebP"});
    cases.push_back({"one side too long", webpHeader(eng::image::kMaxSide + 1, 4, 8), "refused"});
    cases.push_back({"largest claim, tiny file", webpHeader(16384, 16384, 8), "refused"});
    for (const Case& c : cases) {
        eng::LogCapture log;
        EXPECT_FALSE(eng::image::decode(c.file.data(), c.file.size(), c.name.c_str())) << c.name;
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_TRUE(log.contains(c.reason)) << c.name << ": " << log.lines()[0].text;
    }
    // The header alone still reads for the size query, as a PNG's does.
    const Bytes huge = webpHeader(16384, 16384, 8);
    EXPECT_EQ(eng::image::webpSize(huge.data(), huge.size()), std::make_pair(16384, 16384));
}

// The browser's pack: WebP bytes in files named .png. Their size comes from the first
// bytes (a file cut after its headers still gives it), the pixels from a decode.
TEST(ImageWebp, AssetsNamedPngHoldingWebp) {
    char tmpl[] = "/tmp/image_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            eng::image::clearCache();
            eng::assets::setRoots({});
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};
    eng::assets::setRoots({dir});
    eng::image::clearCache();
    writeFile(dir + "/Face.png", kSmallWebp);
    writeFile(dir + "/Cut.png", Bytes(kSmallWebp.begin(), kSmallWebp.begin() + 34));
    writeFile(dir + "/Huge.png", webpHeader(5000, 5000, 8));

    EXPECT_EQ(eng::image::assetSize("Face.png"), std::make_pair(3, 2));
    EXPECT_EQ(eng::image::assetSize("Cut.png"), std::make_pair(3, 2));
    const auto face = eng::image::loadAsset("Face.png");
    ASSERT_NE(face, nullptr);
    Image want;
    want.width = 3;
    want.height = 2;
    want.rgba = kSmallWebpPixels;
    want.premultiply();
    EXPECT_TRUE(face->premultiplied);
    EXPECT_EQ(face->rgba, want.rgba);
    {
        eng::LogCapture log;
        EXPECT_EQ(eng::image::loadAsset("Cut.png"), nullptr);
        EXPECT_EQ(log.lines().size(), 1u);
    }
    {
        eng::LogCapture log;
        EXPECT_EQ(eng::image::assetSize("Huge.png"), std::nullopt);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains("Huge.png: WebP of 5000 x 5000 refused")) << log.lines()[0].text;
    }
}
#else
// A build without libwebp refuses a WebP picture with one line.
TEST(ImageNoWebp, AWebpIsRefusedWithOneLine) {
    eng::LogCapture log;
    EXPECT_FALSE(eng::image::decode(kSmallWebp.data(), kSmallWebp.size(), "face.png"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("face.png: WebP picture refused (this build has no WebP decoder)")) << log.lines()[0].text;
}
#endif

// A whole gzip stream of `size` bytes inflates within a limit of exactly its size and is
// refused one byte under it, cut short, or with its trailer's CRC or length damaged.
void expectInflatesWithinItsSize(const Bytes& gz, size_t size) {
    const auto file = eng::image::gunzip(gz.data(), gz.size());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), size);
    EXPECT_TRUE(eng::image::gunzip(gz.data(), gz.size(), size));
    EXPECT_FALSE(eng::image::gunzip(gz.data(), gz.size(), size - 1));
    // The gzip trailer is 8 bytes, so dropping 10 also removes the end of the deflate data.
    EXPECT_FALSE(eng::image::gunzip(gz.data(), gz.size() - 10));
    EXPECT_FALSE(eng::image::gunzip(gz.data(), gz.size() / 2));
    // The trailer holds the CRC in its first four bytes and the inflated length in its last four,
    // so size - 6 hits the CRC and size - 2 the length. The compressed data is untouched in both
    // cases.
    for (size_t at : {gz.size() - 6, gz.size() - 2}) {
        Bytes damaged = gz;
        damaged[at] ^= 0x55;
        EXPECT_FALSE(eng::image::gunzip(damaged.data(), damaged.size())) << "damaged at " << at;
    }
}

TEST(ImageGzip, InflatesWithinALimit) {
    // A designer's texture as they embed it, gzip'd as zlib and the gzip program write it
    // (the latter names the original file in the header).
    const Bytes tiff = makeTiff({193, 139, 4, 8, 2, 2, 1, pattern(193, 139).rgba, true, true});
    for (const char* name : {"", "texture.tiff"}) {
        SCOPED_TRACE(name);
        const Bytes gz = salon::testing::gzipBytes(tiff, name);
        // 18 bytes are the fixed 10-byte header and the 8-byte trailer; more than that means there
        // is data between them, and the offsets used by the helper stay in range.
        ASSERT_GT(gz.size(), 18u);
        expectInflatesWithinItsSize(gz, tiff.size());
        EXPECT_EQ(eng::image::gunzip(gz.data(), gz.size()), tiff);
    }
    // A gzip stream starts with 1F 8B, so 64 bytes of 0x41 fail at the first byte.
    const Bytes notGzip(64, 0x41);
    EXPECT_FALSE(eng::image::gunzip(notGzip.data(), notGzip.size()));
    eng::LogCapture log;
    EXPECT_FALSE(eng::image::decodeEmbedded("not*base64", "tex"));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(ImageGzip, SampleStreamInflatesWithinALimit) {
    SALON_REQUIRE_SAMPLE("particles");
    const auto raw = eng::plist::decodeBase64(embeddedTexture("zame_duman-2.plist"));
    ASSERT_TRUE(raw);
    // The number is the size of the inflated file, not of the picture, whose 193 * 139 RGBA pixels
    // take 107308 bytes.
    expectInflatesWithinItsSize(*raw, 110650);
}

TEST(ImagePremultiply, RoundsAndIsIdempotent) {
    Image img;
    img.width = 4;
    img.height = 1;
    // The four pixels cover rounding, zero alpha, full alpha and the lowest alpha. 200 * 128 / 255
    // = 100.4 gives 100; at alpha 1, 128 / 255 = 0.502 rounds up to 1 while 1 / 255 rounds to 0.
    // Alpha 0 clears the colour.
    img.rgba = {200, 100, 255, 128, 255, 255, 255, 0, 10, 20, 30, 255, 255, 128, 1, 1};
    img.premultiply();
    EXPECT_TRUE(img.premultiplied);
    const Bytes expected = {100, 50, 128, 128, 0, 0, 0, 0, 10, 20, 30, 255, 1, 1, 0, 1};
    EXPECT_EQ(img.rgba, expected);
    // The premultiplied flag has to stop the second call; multiplying again would turn the first
    // 100 into 50.
    img.premultiply();
    EXPECT_EQ(img.rgba, expected);
    img.unpremultiply();
    EXPECT_FALSE(img.premultiplied);
    // Going back does not restore the original exactly: red was 200, was stored as 100, and
    // returns as 100 * 255 / 128 = 199. Opaque pixels survive unchanged.
    EXPECT_EQ(px(img, 0, 0), Bytes({199, 100, 255, 128}));
    EXPECT_EQ(px(img, 2, 0), Bytes({10, 20, 30, 255}));
}

TEST(ImageAssets, LoadAssetCachesAndSavePngWritesAtomically) {
    // A writable array, since mkdtemp replaces the X characters in place with the name it made.
    char tmpl[] = "/tmp/image_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    eng::assets::setRoots({dir});
    // The picture cache outlives a single test, so entries loaded earlier under other roots are
    // dropped first.
    eng::image::clearCache();
    const Image img = pattern(5, 3);
    ASSERT_TRUE(eng::image::savePng(img, dir + "/Face (1).png"));
    EXPECT_EQ(eng::image::assetSize("Face (1).png"), std::make_pair(5, 3));

    const auto a = eng::image::loadAsset("Face (1).png");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->premultiplied);
    Image pre = img;
    pre.premultiply();
    EXPECT_EQ(a->rgba, pre.rgba);
    fs::remove(dir + "/Face (1).png");
    // Compares the pointers, not the pixels: a second load shares the same picture.
    EXPECT_EQ(eng::image::loadAsset("Face (1).png"), a);  // from the cache, not the disk
    EXPECT_EQ(eng::image::assetSize("Face (1).png"), std::make_pair(5, 3));
    eng::image::clearCache();
    {
        eng::LogCapture log;
        EXPECT_EQ(eng::image::loadAsset("Face (1).png"), nullptr);
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // A TIFF asset: its size comes from a decode.
    const Bytes tiff = makeTiff({3, 2, 3, 8, 2, -1, 1, Bytes(18, 5)});
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next line reads it.
    std::ofstream(dir + "/t.tiff", std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), long(tiff.size()));
    EXPECT_EQ(eng::image::assetSize("t.tiff"), std::make_pair(3, 2));
    {
        // Only the eight signature bytes: enough to be taken for a PNG, with no header to decode.
        std::ofstream(dir + "/broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
        eng::LogCapture log;
        EXPECT_EQ(eng::image::loadAsset("broken.png"), nullptr);
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // Saving into a missing folder fails with a log line.
    {
        eng::LogCapture log;
        EXPECT_FALSE(eng::image::savePng(img, dir + "/no/such/x.png"));
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // The cache and the roots are shared with the other tests, so both are reset before the folder
    // they refer to is deleted.
    eng::image::clearCache();
    eng::assets::setRoots({});
    fs::remove_all(dir);
}

TEST(DecodedCache, SecondLoadReadsTheCacheAndAnEditedPictureIsDecodedAgain) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    // Leftovers of an earlier run with the same id are removed next, because the entry counts
    // below need an empty cache folder.
    const fs::path root = fs::temp_directory_path() / ("salon-decoded-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "cache");
    eng::Image img;
    img.width = 3;
    img.height = 2;
    img.rgba = {255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 0, 9, 9, 9, 9, 1, 2, 3, 255, 200, 100, 50, 100};
    ASSERT_TRUE(eng::image::savePng(img, (root / "p.png").string()));
    eng::assets::setRoots({root.string()});
    eng::image::setDecodedCacheDir((root / "cache").string());
    // Empties the cache in memory so that the load below has to go to the disk.
    eng::image::clearCache();

    auto first = eng::image::loadAsset("p.png");
    ASSERT_TRUE(first);
    // The first load must have written exactly one entry; the distance between the two iterators
    // counts the files in the folder.
    ASSERT_EQ(std::distance(fs::directory_iterator(root / "cache"), fs::directory_iterator()), 1);
    // Without this the second load would be answered from memory and the cache file never read.
    // The entry on disk stays.
    eng::image::clearCache();
    auto second = eng::image::loadAsset("p.png");  // from the cache file
    ASSERT_TRUE(second);
    EXPECT_EQ(second->rgba, first->rgba);
    EXPECT_TRUE(second->premultiplied);
    EXPECT_EQ(second->rgba[0], 128);  // red 255 at alpha 128, premultiplied

    img.rgba[0] = 0;  // the picture changes: a new entry, never the stale one
    ASSERT_TRUE(eng::image::savePng(img, (root / "p.png").string()));
    // Again only the memory is emptied, so the third load meets the old disk entry and must see
    // that it no longer fits the picture.
    eng::image::clearCache();
    auto third = eng::image::loadAsset("p.png");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->rgba[0], 0);
    // The edited picture got an entry of its own and the earlier one is still there, hence two.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "cache"), fs::directory_iterator()), 2);

    // A damaged cache entry is ignored (the PNG is decoded again).
    for (auto& e : fs::directory_iterator(root / "cache")) fs::resize_file(e.path(), 10);
    eng::image::clearCache();
    auto fourth = eng::image::loadAsset("p.png");
    ASSERT_TRUE(fourth);
    // The decoded picture must match the one read before the damage, so the 10 bytes left in each
    // entry were not taken for pixels.
    EXPECT_EQ(fourth->rgba, third->rgba);

    // The cache folder setting outlasts this test, so it is changed before the folder is removed.
    eng::image::setDecodedCacheDir("");
    eng::image::clearCache();
    fs::remove_all(root);
}
