// Player scripts: parse arbitrary text and replay what parses, frame by frame.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script.h"

namespace {
struct Sink final : salon::player::ScriptRunner::Sink {
    void down(float, float) override {}
    void move(float, float) override {}
    void up(float, float) override {}
    void back() override {}
    void banner(int) override {}
    void shot(const std::string&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parsed = salon::player::parseScript(std::string(reinterpret_cast<const char*>(data), size));
    if (!parsed.ok()) return 0;
    Sink sink;
    salon::player::ScriptRunner runner(parsed.commands, sink);
    // Long waits are valid: replay a bounded number of frames.
    for (int i = 0; i < 2000 && runner.frame(); ++i) {
    }
    return 0;
}
