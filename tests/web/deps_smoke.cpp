// The wasm libraries of scripts/web-deps at work under node: a PNG made and decoded in
// memory (libpng + zlib, and libpng's setjmp error path), XML (pugixml), "Hello" shaped by
// HarfBuzz over FreeType from a real TTF, an Arabic run ordered by FriBidi, a Deflate TIFF
// written and read back in memory (libtiff), a lossless WebP decoded (libwebp's decoder),
// numbers through dragonbox and fast_float, and JSON. Prints one line per check; exits non-zero when any fails.
//
//   node deps_smoke.js FONT.ttf      (linked with NODERAWFS: the font is read from the host)

#include <png.h>
#include <pugixml.hpp>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <fribidi.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <zlib.h>
#include <dragonbox/dragonbox_to_chars.h>
#include <fast_float/fast_float.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by the check functions through check(). A failed check adds one and the run goes on, so
// one broken library does not hide the results of the others; main turns any count above zero into
// exit status 1.
int failures = 0;

// An empty detail also drops the ": " separator, so the line ends right after the name of the
// check.
void check(bool ok, const char* what, const std::string& detail = {}) {
  std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what, detail.empty() ? "" : ": ", detail.c_str());
  if (!ok) ++failures;
}

// ---------------------------------------------------------------- PNG through libpng
struct MemReader {
  // Borrowed, not owned: the vector must outlive the read and must not change while libpng pulls
  // from it.
  const std::vector<unsigned char>* data;
  // Next byte to hand out; it moves only after a full copy, so it stays at or below the size of
  // the data.
  size_t pos = 0;
};

// libpng has no short count for a read: the callback either delivers all n bytes or does not
// return. png_error calls the error handler given in decodePng, which jumps to the setjmp there.
// With 35 bytes of data and pos at 30, a request for 8 gives 38 > 35 and ends the decode.
void readFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
  if (r->pos + n > r->data->size()) png_error(png, "read past the end of the data");
  std::memcpy(out, r->data->data() + r->pos, n);
  r->pos += n;
}

// Decodes RGBA8 with the classic API; false (through libpng's longjmp) on a broken file.
bool decodePng(const std::vector<unsigned char>& file, std::vector<unsigned char>& rgba,
               png_uint_32& w, png_uint_32& h) {
  // Errors jump back to the setjmp below without printing.
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); }, nullptr);
  png_infop info = png_create_info_struct(png);
  MemReader reader{&file};
  // The first pass returns 0 and falls through; an error in a later libpng call comes back here
  // with 1. The jump target therefore has to be set before the calls that read. By then w, h and
  // rgba may already be changed, so they mean nothing when the result is false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, readFromMemory);
  png_read_info(png, info);
  w = png_get_image_width(png, info);
  h = png_get_image_height(png, info);
  // These conversions are requested after the header is known and before png_read_update_info,
  // which works them into the row layout. Palette entries become RGB, 16-bit samples become 8-bit,
  // and pixels without alpha get 255, so a colour image arrives with the four bytes per pixel that
  // the buffer below is sized for.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  rgba.assign(size_t(w) * h * 4, 0);
  // libpng writes through these pointers into rgba, which must not be resized from here on. With w
  // = 7 a row takes 28 bytes, so row 2 starts at byte 56.
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + size_t(y) * w * 4;
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file that stops just after its pixels is refused too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Encodes with libpng's simplified API and decodes with the classic one, so both paths have to
// agree on the pixels.
void checkPng() {
  const png_uint_32 w = 7, h = 5;
  std::vector<unsigned char> pixels(w * h * 4);
  // The cast wraps modulo 256: byte 7 is 7 * 37 + 11 = 270, stored as 14. Since 37 is odd, the 140
  // bytes all differ, and swapped channels or shifted rows cannot compare equal by chance.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 + 11);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer the call only computes the size needed. The second call takes that size as
  // the capacity of the buffer and reports the bytes written, which the resize then follows. A row
  // stride of 0 means rows without padding.
  bool sized = png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<unsigned char> file(size);
  bool written = sized && png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr);
  file.resize(size);
  check(written && size > 8, "png encode", std::to_string(size) + " bytes");

  std::vector<unsigned char> back;
  png_uint_32 bw = 0, bh = 0;
  bool decoded = decodePng(file, back, bw, bh);
  check(decoded && bw == w && bh == h && back == pixels, "png decode",
        std::to_string(bw) + "x" + std::to_string(bh) + (back == pixels ? " pixels equal" : " pixels differ"));

  // Half of a valid file must run out inside readFromMemory, so this drives the whole error path:
  // png_error, the handler, and the jump back into decodePng.
  std::vector<unsigned char> cut(file.begin(), file.begin() + file.size() / 2);
  check(!decodePng(cut, back, bw, bh), "png truncated file is refused (setjmp/longjmp)");

  // zlib on its own, as the pack reader uses it.
  std::string text(4000, 'a');
  // Every seventh letter changes, for example 'h' at 7 and 'c' at 28 (28 % 26 = 2), so the text is
  // repetitive but not one single run.
  for (size_t i = 0; i < text.size(); i += 7) text[i] = char('a' + i % 26);
  // Goes in as the capacity, here the worst case for this input, and comes out of compress2 as the
  // real length, which uncompress needs as its source size.
  uLongf packed = compressBound(text.size());
  std::vector<Bytef> z(packed);
  int zc = compress2(z.data(), &packed, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
  std::string round(text.size(), '\0');
  // Also in and out: the room in round before the call, the bytes produced after it.
  uLongf unpacked = round.size();
  int zu = uncompress(reinterpret_cast<Bytef*>(&round[0]), &unpacked, z.data(), packed);
  check(zc == Z_OK && zu == Z_OK && round == text, "zlib round trip",
        std::string(zlibVersion()) + ", " + std::to_string(text.size()) + " -> " + std::to_string(packed));
}

// ------------------------------------------------------------------------- pugixml
void checkXml() {
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_string(
      "<salon><chair id=\"3\" name=\"window\"/><chair id=\"4\">ready</chair></salon>");
  // Passes over the chair with id 3. In pugixml a failed lookup gives a null node with empty text,
  // so a miss shows up as a failed comparison below rather than a crash. Those comparisons go
  // through std::string because as_string returns a char pointer, and == on two pointers would
  // compare addresses.
  pugi::xml_node second = doc.child("salon").find_child_by_attribute("chair", "id", "4");
  check(r && doc.child("salon").child("chair").attribute("name").as_string() == std::string("window") &&
            second.text().as_string() == std::string("ready"),
        "xml parse", r.description());

  pugi::xml_document bad;
  // The closing salon tag arrives while chair is still open, which must give this particular
  // status and not just any parse error.
  pugi::xml_parse_result e = bad.load_string("<salon><chair></salon>");
  check(!e && e.status == pugi::status_end_element_mismatch, "xml mismatch reported",
        std::string(e.description()) + " at " + std::to_string(e.offset));
}

// ---------------------------------------------------------- FreeType + HarfBuzz
void checkText(const char* fontPath) {
  // FreeType does not copy a memory font: the face reads from this buffer until FT_Done_Face, so
  // it has to live, unchanged, that long.
  std::vector<unsigned char> bytes;
  if (FILE* f = std::fopen(fontPath, "rb")) {
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  check(!bytes.empty(), "font read", std::string(fontPath) + ", " + std::to_string(bytes.size()) + " bytes");
  // The failure is already counted, and nothing below can run without a font.
  if (bytes.empty()) return;

  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  FT_Error fe = FT_Init_FreeType(&lib);
  // Each step runs only if the one before it succeeded, so fe keeps the first error. A pixel width
  // of 0 means the same as the height, 32.
  if (!fe) fe = FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &face);
  if (!fe) fe = FT_Set_Pixel_Sizes(face, 0, 32);
  check(!fe && face, "freetype face", face ? std::string(face->family_name) + " " + face->style_name : "none");
  if (fe || !face) return;

  fe = FT_Load_Char(face, 'H', FT_LOAD_RENDER);
  // A reference into the face's single glyph slot, which the next glyph load overwrites, so the
  // bitmap is measured before any shaping starts.
  const FT_Bitmap& bm = face->glyph->bitmap;
  int full = 0;
  // Rows are pitch bytes apart, which can be more than the width. The value 255 is full coverage,
  // so the count finds solid stems and leaves out the grey edges.
  for (unsigned y = 0; !fe && y < bm.rows; ++y)
    for (unsigned x = 0; x < bm.width; ++x) full += bm.buffer[y * bm.pitch + x] == 255;
  check(!fe && bm.width > 0 && bm.rows > 15 && full > 20, "freetype renders 'H'",
        std::to_string(bm.width) + "x" + std::to_string(bm.rows) + ", " + std::to_string(full) + " full pixels");

  // Takes its own reference to the face and its scale from the face's current size, which is why
  // the pixel size is set earlier. Advances then come in 1/64 pixel.
  hb_font_t* font = hb_ft_font_create_referenced(face);
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, "Hello", -1, 0, -1);
  // Fills in direction, script and language from the text itself; shaping needs them, and the
  // direction is checked below.
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  bool ok = n == 5 && hb_buffer_get_direction(buf) == HB_DIRECTION_LTR;
  std::string detail;
  hb_position_t width = 0;
  for (unsigned i = 0; i < n; ++i) {
    // After shaping, codepoint holds a glyph index and no longer a character; index 0 is the
    // font's missing glyph.
    ok = ok && info[i].codepoint != 0 && pos[i].x_advance > 0;
    width += pos[i].x_advance;
    detail += std::to_string(info[i].codepoint) + (i + 1 < n ? " " : "");
  }
  // Glyphs 2 and 3 are the two l's and must match, while glyph 1, the e, must differ. Because ok
  // is tested first, a buffer with fewer than five glyphs is not indexed here.
  ok = ok && info[2].codepoint == info[3].codepoint && info[1].codepoint != info[2].codepoint;
  check(ok, "harfbuzz shapes \"Hello\"",
        "glyphs " + detail + ", width " + std::to_string(width / 64) + " px, HarfBuzz " + hb_version_string());
  // Released in reverse order of creation: the HarfBuzz font holds a reference to the face, and
  // the face belongs to the library.
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// -------------------------------------------------------------------------- FriBidi
void checkBidi() {
  const char* utf8 = "ab \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 cd";  // "ab " + Arabic "salam" + " cd"
  FriBidiChar text[32];
  // Counts characters, not bytes: the 14 bytes of UTF-8 become 3 + 4 + 3 = 10, well within the
  // arrays of 32.
  FriBidiStrIndex len = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, utf8, FriBidiStrIndex(std::strlen(utf8)), text);
  FriBidiCharType types[32];
  FriBidiBracketType brackets[32];
  FriBidiLevel levels[32];
  FriBidiStrIndex map[32];
  // The order matters: bracket types are derived from the character types, and the levels from
  // both.
  fribidi_get_bidi_types(text, len, types);
  fribidi_get_bracket_types(text, len, types, brackets);
  FriBidiParType dir = FRIBIDI_PAR_LTR;
  // Returns the highest level plus one, with 0 for failure, and reorder_line does the same; hence
  // the tests for > 0.
  FriBidiLevel max = fribidi_get_par_embedding_levels_ex(types, brackets, len, &dir, levels);
  // reorder_line permutes whatever the map holds, so it must start as the identity for the result
  // to read as logical positions.
  for (FriBidiStrIndex i = 0; i < len; ++i) map[i] = i;
  FriBidiLevel reordered = fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types, len, 0, dir, levels, nullptr, map);
  // Indexed by visual place: place 3 shows logical character 6. The Arabic letters 3 to 6 are
  // reversed, while the spaces at 2 and 7 keep the paragraph's level and stay put.
  const FriBidiStrIndex want[] = {0, 1, 2, 6, 5, 4, 3, 7, 8, 9};
  // The length is tested before std::equal, which would otherwise read past the ten entries of
  // want.
  bool ok = max > 0 && reordered > 0 && len == 10 && std::equal(map, map + len, want) && levels[3] == 1 && levels[0] == 0;
  std::string got;
  for (FriBidiStrIndex i = 0; i < len; ++i) got += std::to_string(map[i]) + (i + 1 < len ? " " : "");
  check(ok, "fribidi orders an Arabic run", "visual " + got);

  // The neutral type leaves the choice to FriBidi, which writes the direction it found back here.
  // Only the four Arabic letters are passed, and levels is filled again from index 0, so levels[0]
  // now belongs to the first of them.
  FriBidiParType auto_dir = FRIBIDI_PAR_ON;
  FriBidiLevel arabic = fribidi_get_par_embedding_levels_ex(types + 3, brackets + 3, 4, &auto_dir, levels);
  check(arabic > 0 && auto_dir == FRIBIDI_PAR_RTL && levels[0] == 1, "fribidi finds an Arabic paragraph right-to-left");
}

// --------------------------------------------------------------------------- libtiff
struct MemFile {
  std::vector<unsigned char> data;
  // May lie past the end after a seek: a read there returns 0 bytes, and a write first grows the
  // data, with zeros in the gap.
  toff_t pos = 0;
};

// Gives a short count at the end of the data: at 96 of 100 bytes, a request for 10 returns 4.
tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  tmsize_t left = m->pos < m->data.size() ? tmsize_t(m->data.size() - m->pos) : 0;
  n = std::min(n, left);
  std::memcpy(buf, m->data.data() + m->pos, size_t(n));
  m->pos += toff_t(n);
  return n;
}
// Grows the data only when the write passes its end, and otherwise overwrites in place, which
// libtiff needs when it goes back to fill in the offset in the header.
tmsize_t memWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  if (m->pos + n > m->data.size()) m->data.resize(size_t(m->pos + n));
  std::memcpy(m->data.data() + m->pos, buf, size_t(n));
  m->pos += toff_t(n);
  return n;
}
// Any whence other than SEEK_CUR and SEEK_END counts from 0. toff_t is unsigned, so a negative
// offset wraps and still adds up: 100 plus the wrapped -4 is 96.
toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemFile*>(h);
  toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
  m->pos = base + off;
  return m->pos;
}
// Nothing to release: the MemFile belongs to checkTiff and has to survive the writer's close to be
// read back.
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
// Returning 0 says that mapping is not available, so libtiff reads through memRead and memUnmap
// has nothing to undo.
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

void checkTiff() {
  TIFFSetWarningHandler(nullptr);
  const uint32_t w = 6, h = 4;
  std::vector<unsigned char> rgb(w * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 29 + 3);

  MemFile file;
  TIFF* out = TIFFClientOpen("mem.tif", "w", &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
  bool ok = out != nullptr;
  if (out) {
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // Puts the whole picture in one strip.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, h);
    // The first failed row stops further writes, since ok is tested first. A row is 18 bytes, so
    // row 2 starts at byte 36.
    for (uint32_t y = 0; y < h; ++y) ok = ok && TIFFWriteScanline(out, rgb.data() + y * w * 3, y, 0) == 1;
    // Closing flushes the compressed strip and writes the directory, so the size is checked only
    // afterwards.
    TIFFClose(out);
  }
  check(ok && file.data.size() > 8, "tiff write (Deflate)", std::to_string(file.data.size()) + " bytes");

  file.pos = 0;
  TIFF* in = TIFFClientOpen("mem.tif", "r", &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
  std::vector<uint32_t> rgba(w * h);
  uint16_t compression = 0;
  // Asks for a top-left origin, because libtiff's plain RGBA read puts the bottom row first and
  // the comparison below runs from the top.
  bool read = in && TIFFGetField(in, TIFFTAG_COMPRESSION, &compression) &&
              TIFFReadRGBAImageOriented(in, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0);
  bool same = read;
  // Pixel i matches bytes 3i to 3i + 2, so pixel 7 is checked against bytes 21 to 23. The file has
  // no alpha channel, so libtiff must supply 255.
  for (uint32_t i = 0; same && i < w * h; ++i)
    same = TIFFGetR(rgba[i]) == rgb[i * 3] && TIFFGetG(rgba[i]) == rgb[i * 3 + 1] &&
           TIFFGetB(rgba[i]) == rgb[i * 3 + 2] && TIFFGetA(rgba[i]) == 255;
  if (in) TIFFClose(in);
  check(same && compression == COMPRESSION_ADOBE_DEFLATE, "tiff read back",
        std::to_string(w) + "x" + std::to_string(h) + (same ? " pixels equal" : " pixels differ"));
}

// ---------------------------------------------------------------------------- libwebp
// A lossless WebP of 3 x 2 pixels (libwebp's encoder, exact colour under alpha 0).
void checkWebp() {
  const unsigned char file[] = {
      0x52, 0x49, 0x46, 0x46, 0x36, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x4C,
      0x29, 0x00, 0x00, 0x00, 0x2F, 0x02, 0x40, 0x00, 0x10, 0x10, 0x08, 0x10, 0x22, 0x24, 0xFA, 0x5F,
      0xB0, 0x21, 0x24, 0x20, 0x64, 0xFF, 0x47, 0x79, 0x45, 0x20, 0x40, 0x28, 0x11, 0xE1, 0xFF, 0x0D,
      0x81, 0xA4, 0xCD, 0xDE, 0xFC, 0xCD, 0x0D, 0xC6, 0x70, 0x35, 0x58, 0xB5, 0x1F, 0x00};
  // Six pixels, four bytes each. The colours under alpha 0 and alpha 1 matter most: multiplying by
  // alpha would turn 10, 20, 30 black and all but erase 200, 100, 50.
  const unsigned char want[] = {255, 0, 0, 255, 0, 255, 0, 128, 10, 20, 30, 0,
                                0, 0, 255, 255, 200, 100, 50, 1, 255, 255, 255, 255};
  int w = 0, h = 0;
  // Passes only the first 30 bytes, since the size must be known without the pixel data.
  const bool info = WebPGetInfo(file, 30, &w, &h) && w == 3 && h == 2;
  check(info, "webp size from the header", std::to_string(w) + " x " + std::to_string(h));
  unsigned char out[sizeof want] = {};
  // The stride of 12 is 3 pixels of 4 bytes, and the two rows fill the 24 bytes of out exactly. A
  // null result means failure.
  const bool decoded = WebPDecodeRGBAInto(file, sizeof file, out, sizeof out, 12) != nullptr;
  check(decoded && std::memcmp(out, want, sizeof want) == 0, "webp lossless decode (straight RGBA)");
  check(WebPDecodeRGBAInto(file, sizeof file - 9, out, sizeof out, 12) == nullptr, "webp truncated file is refused");
}

// ------------------------------------------------------ numbers and JSON
void checkNumbers() {
  // Picked for different hard cases: fractions with no exact binary form, a very large value, the
  // smallest subnormal double (5e-324), and a negative one.
  const double values[] = {0.1, 1.0 / 3.0, 1e300, 5e-324, -2.5, 123456.789};
  bool ok = true;
  std::string detail;
  for (double v : values) {
    // The extra byte is for the terminating null that to_chars writes; end points at it, so the
    // text is buf up to end.
    char buf[jkj::dragonbox::max_output_string_length<jkj::dragonbox::ieee754_binary64> + 1];
    char* end = jkj::dragonbox::to_chars(v, buf);
    double back = 0;
    auto r = fast_float::from_chars(buf, end, back);
    // Requires that the whole text was consumed and that every bit of the double came back, which
    // is stricter than a near match.
    ok = ok && r.ec == std::errc() && r.ptr == end && std::memcmp(&back, &v, sizeof v) == 0;
    detail += std::string(buf, end) + " ";
  }
  check(ok, "dragonbox to_chars / fast_float from_chars round trip", detail);

  nlohmann::json j = nlohmann::json::parse(R"({"chairs":[1,2.5],"name":"salon"})");
  check(j["chairs"][1].get<double>() == 2.5 && j["name"] == "salon", "json parse", j.dump());
}

}  // namespace

int main(int argc, char** argv) {
  const char* font = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  checkPng();
  checkXml();
  checkText(font);
  checkBidi();
  checkTiff();
  checkWebp();
  checkNumbers();
  std::printf("deps smoke: %s (%d failed)\n", failures ? "FAILED" : "all ok", failures);
  return failures ? 1 : 0;
}
