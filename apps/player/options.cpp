// Command line of the salon player.
#include "options.h"

#include <cstdlib>
#include <cstring>

#include "engine/numbers.h"

namespace salon::player {

// The limits and defaults are plain text here, so a change to kMaxSeconds, the frame limits or a
// default must be carried over by hand.
const char* usage() {
    return "usage: salon [options]\n"
           "  --headless        no window: draw with GLES2 on EGL (no display or GPU needed)\n"
           "  --frame WxH       frame size in pixels the engine sees (default 768x1024)\n"
           "  --lang CODE       device language: a code (fr) or a locale name (fr_FR.UTF-8);\n"
           "                    default: from LC_ALL, LC_MESSAGES, LANG\n"
           "  --seed N          seed of every random draw (default 1)\n"
           "  --data-dir DIR    writable directory for settings and the share picture\n"
           "  --script FILE     replay a play script (see below)\n"
           "  --record FILE     write the live play as a script\n"
           "  --shots DIR       where 'shot NAME' screenshots (and headless runs' last frame) go\n"
           "  --seconds S       stop after S seconds of game time (0 to 86400)\n"
           "  --demo            the engine demo scene instead of the game\n"
           "  -v, --verbose     information lines too (default: warnings and errors only)\n"
           "  --log-file FILE   also append every log line, whatever its level, to FILE\n"
           "  --version         the player's version\n"
           "  -h, --help        this text\n"
           "Script lines, in design coordinates (768 x 1024, origin lower-left):\n"
           "  wait S | tap X Y | down X Y | move X Y | up X Y | drag X1 Y1 X2 Y2 S | back |\n"
           "  banner N | shot NAME\n"
           "In the window: the mouse is a finger, Escape or Backspace is the Back key,\n"
           "B sends the banner callback (89), F1 saves a screenshot into --shots.\n";
}

// Reads the arguments from left to right, so a repeated option keeps its last value. The first bad
// argument ends the parse with nullopt and its reason in `error`. --help and --version only set
// flags, so a bad option after them still fails.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves the loop's own index, so the value is not read again as an option. The next
        // argument is taken whatever it looks like: "--script --demo" names a script "--demo".
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                error = "option " + a + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--verbose" || a == "-v") {
            o.verbose = true;
        } else if (a == "--frame") {
            const char* v = value();
            if (!v) return std::nullopt;
            int w = 0, h = 0;
            char x = 0, rest = 0;
            // The fourth conversion is there to catch trailing text: "768x1024" converts 3 items
            // and passes, "768x1024p" converts 4 and "768x" only 2, and both are refused. The
            // count is tested first, so the sides are compared only when both were read.
            if (std::sscanf(v, "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 1 || h < 1 ||
                w > 4096 || h > 4096) {
                error = "--frame wants WxH with sides of 1 to 4096, not \"" + std::string(v) + "\"";
                return std::nullopt;
            }
            o.frameW = w;
            o.frameH = h;
        } else if (a == "--lang") {
            const char* v = value();
            if (!v) return std::nullopt;
            // An empty value is accepted and acts as if the option were absent, since
            // describeContent skips an empty lang.
            o.lang = v;
        } else if (a == "--seed") {
            const char* v = value();
            if (!v) return std::nullopt;
            // Digits only: strtoul would take "-1" and wrap what does not fit.
            const std::string text = v;
            // Ten digits reach at most 9999999999, which fits 64 bits, so the sum cannot wrap and
            // the comparison with UINT32_MAX is exact: "4294967296" is refused, "007" gives 7.
            uint64_t s = 0;
            bool good = !text.empty() && text.size() <= 10;
            for (char c : text) {
                good = good && c >= '0' && c <= '9';
                if (good) s = s * 10 + static_cast<uint64_t>(c - '0');
            }
            if (!good || s > UINT32_MAX) {
                error = "--seed wants a whole number from 0 to 4294967295, not \"" + text + "\"";
                return std::nullopt;
            }
            o.seed = static_cast<uint32_t>(s);
            o.seedGiven = true;
        } else if (a == "--data-dir" || a == "--script" || a == "--record" || a == "--shots" || a == "--log-file") {
            const char* v = value();
            if (!v) return std::nullopt;
            // An empty string in these fields means "not given" to main, so an empty --record
            // would otherwise run and silently write nothing.
            if (!*v) {
                error = "option " + a + " needs a non-empty value";
                return std::nullopt;
            }
            (a == "--data-dir" ? o.dataDir
             : a == "--script" ? o.script
             : a == "--record" ? o.record
             : a == "--shots"  ? o.shots
                               : o.logFile) = v;
        } else if (a == "--seconds") {
            const char* v = value();
            if (!v) return std::nullopt;
            // Refuses "inf", "nan" and runs of absurd length.
            if (!eng::num::parse(v, o.seconds) || !(o.seconds >= 0 && o.seconds <= kMaxSeconds)) {
                error = "--seconds wants a number of seconds from 0 to 86400, not \"" + std::string(v) + "\"";
                return std::nullopt;
            }
        } else {
            // Names are compared whole, so "--seed=5" and a bare file name end here too.
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace salon::player
