// Makes gzip streams (RFC 1952) with zlib, for tests of the readers of embedded pictures:
// the stream a designer tool or the gzip program would write, optionally naming the
// original file in its header as the gzip program does. A stream zlib cannot make fails
// the running test.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace salon::testing {

inline std::vector<uint8_t> gzipBytes(const std::vector<uint8_t>& in, const std::string& fileName = "") {
    z_stream zs{};
    std::vector<uint8_t> out;
    if (deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        ADD_FAILURE() << "zlib refused to start a gzip stream";
        return out;
    }
    std::string name = fileName;  // zlib wants a writable, NUL-terminated name
    gz_header header{};
    header.os = 3;
    if (!name.empty()) {
        header.name = reinterpret_cast<Bytef*>(name.data());
        deflateSetHeader(&zs, &header);
    }
    out.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 64 + name.size());
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    if (rc != Z_STREAM_END) ADD_FAILURE() << "zlib could not finish the gzip stream";
    out.resize(rc == Z_STREAM_END ? zs.total_out : 0);
    deflateEnd(&zs);
    return out;
}

}  // namespace salon::testing
