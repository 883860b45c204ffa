// The decoded-picture cache behind image::loadAssetUncached (decoded_cache.cpp): the
// premultiplied pixels of a PNG kept on disk, LZ4-compressed, in a folder bounded in size.
//
// An entry is "<16 hex digits of a hash of the PNG's bytes>.lz4": a 40-byte header
// (magic, width, height, the PNG's length, the payload's length, a checksum of all of
// these and of the payload) and one LZ4 block of the RGBA rows. A damaged entry (short,
// long, wrong checksum, a payload that does not inflate to the picture's size) is a miss
// with one log line, and the caller's fresh entry replaces it. Entries are written
// atomically through the file store, so two processes sharing the folder never see half
// an entry; the folder may be emptied under a running process at any time. A name the
// cache would write that something other than a regular file holds (a folder, a FIFO) is
// left alone and left out, with one log line; the rest of the cache works on.
//
// Recency: each hit or write marks the entry as used now. The order is kept in the file
// "recent" in the folder (a header line, then names, least recently used first), written
// atomically after a sweep and by flush(); entries it does not list (made by another
// process, or before a crash) count as the most recent. Entries of the older uncompressed format
// ("<hash>.rgba") are never read but count towards the bound and go first.
//
// The bound: once the entries exceed it, the least recently used go until they take at
// most 7/8 of it. Sizes are the file store's; other files in the folder are left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/image.h"

namespace eng::image::detail {

// Whether this build has the cache (it needs liblz4).
bool decodedCacheBuilt();

// The folder ("" turns the cache off) and its bound in bytes. The folder is made when
// missing; its entries are read on first use.
void decodedCacheSetDir(const std::string& dir, uint64_t maxBytes);
const std::string& decodedCacheDir();

// The entry of a PNG's bytes, or nullopt (a miss: absent, damaged, off). `what` names
// the picture in the log line of a damaged entry.
std::optional<Image> decodedCacheRead(const std::string& pngBytes, const char* what);
// Keeps a premultiplied picture decoded from `pngBytes`; sweeps when over the bound.
void decodedCacheWrite(const std::string& pngBytes, const Image& img);
// Writes the recency file when it changed.
void decodedCacheFlush();

}  // namespace eng::image::detail
