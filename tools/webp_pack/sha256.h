// SHA-256 (FIPS 180-4) of a byte string as lowercase hex: the hash the pack's groups.json
// records for each file (what a browser's digest gives). The asset generator's function,
// shared so that the pack's tools hash alike.
#pragma once

#include <string>

namespace packhash {

std::string sha256(const std::string& bytes);

}  // namespace packhash
