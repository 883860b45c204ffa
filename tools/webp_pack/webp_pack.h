// Converts a staged pack folder's pictures to lossless WebP in place, where that is smaller
// and draws the same pixels, and rewrites the folder's groups.json to describe the bytes it
// now holds. The names stay (a "foo.png" may then hold WebP bytes): the engine's decoder
// sniffs the content, so no game code or manifest name changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace webppack {

struct Options {
    int jobs = 0;  // encoding threads; 0: one per core
    // Where each picture's outcome is kept by the PNG's SHA-256 and the encoder's version
    // (the WebP chosen, or an empty file: keep the PNG), so that a second run encodes only
    // what changed. Every WebP taken from it is decoded and compared with its PNG again, as
    // a new one is; an entry unused for 30 days is removed. Empty: no cache.
    std::string cacheDir;
};

struct Summary {
    size_t pictures = 0;     // PNG files the groups name
    size_t converted = 0;    // now WebP
    size_t notSmaller = 0;   // left as PNG: no WebP form was smaller
    size_t notIdentical = 0; // left as PNG: no smaller WebP form drew the same pixels
    size_t alreadyWebp = 0;  // named .png but already WebP (a second run)
    size_t exactChosen = 0;  // of the converted, those that kept the RGB under alpha 0
    size_t fromCache = 0;    // outcomes taken from the cache (the rest were encoded now)
    uint64_t bytesBefore = 0;  // of the PNG files (and those already WebP)
    uint64_t bytesAfter = 0;   // of the same files as now served
    uint64_t bytesExact = 0;   // every picture converted now, encoded keeping RGB under alpha 0
    uint64_t bytesLoose = 0;   // the same, RGB under alpha 0 left to the encoder
};

// Converts every PNG that `dir`/groups.json names (each group's files and each language's
// files): lossless WebP at the encoder's strongest setting, in two forms (the RGB under
// alpha 0 kept exactly, or left to the encoder), each decoded again with the engine's
// decoder; the smallest form whose premultiplied pixels equal the PNG's replaces the file
// when it is smaller than the PNG. A picture that a skeleton atlas of the folder names as a
// premultiplied page is uploaded as stored, so its form must give the PNG's pixels exactly. Then every file entry of groups.json gets its new
// `bytes` and `sha256`, and every group and language its byte total (and a group its
// hash). Anything unexpected (no or bad groups.json, a named file missing, of another size
// than groups.json says, or not a picture that decodes, an encoder failure, a failed
// write) returns false with one line in `error`; the folder is then unchanged, unless a
// write failed part way.
bool convertPack(const std::string& dir, const Options& options, Summary& summary, std::string& error);

// "webp_pack: 510 of 560 pictures to WebP, 10402133 -> 6398321 bytes (...)".
std::string summaryLine(const Summary& s);

}  // namespace webppack
