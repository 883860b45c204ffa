// Crash safety of what the game writes: the settings store and the share picture survive
// a writer killed (SIGKILL) at random moments - 500 kills each - and a full disk.
// (The settings store's own behaviour - formats, damaged files - is in settings_test.)
//
// Kills: several folders ("lanes") run at once; in each, a child writes in a loop (a
// settings flush, or a 768 x 1024 PNG to one path) until it is killed after a random
// delay spread over a few writes. After every kill the file at the final path holds the
// old or the new content, whole (and for the settings, at least the last flush that had
// returned); at most the killed writer's own temporary is left (the
// next writer removes it), and a last write leaves none. The settings lanes live on a
// tmpfs (/dev/shm) when there is one (a killed process loses nothing its kernel already
// has, and the flushes are fast); the picture lanes live in /tmp, where the fsync of a
// real disk keeps the window between the temporary and the rename wide enough to be hit
// often (most of a picture write is the encoding in memory).
//
// Full disk, two ways: a 256 KiB tmpfs mounted in a mount namespace of a child process
// (gone with the child on every path, even a crash; only with the privilege for that),
// and a file size limit, which stands in for a full disk everywhere.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "child_process.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/settings.h"

using salon::testing::inChild;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kKillsPerStore = 500;
constexpr int kLanes = 6;
constexpr int kPictureW = 768, kPictureH = 1024;
constexpr int kSettingsKeys = 40;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A folder that is removed with everything in it.
struct TempDir {
    std::string path;
    explicit TempDir(const std::string& parent) {
        std::string tmpl = parent + "/salon-crash-XXXXXX";
        if (::mkdtemp(&tmpl[0])) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

std::string fastScratchParent() {
    struct stat st {};
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return "/tmp";
}

std::vector<std::string> temporariesIn(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

// --- the two stores -----------------------------------------------------------------------------

// Row y of the picture with serial number n: every pixel depends on n, and the first
// pixel of row 0 spells it.
void pictureRow(uint32_t n, int y, uint8_t* p) {
    for (int x = 0; x < kPictureW; ++x, p += 4) {
        p[0] = static_cast<uint8_t>(x * 3 + n * 7);
        p[1] = static_cast<uint8_t>(y * 5 + n * 11);
        p[2] = static_cast<uint8_t>((x ^ y) + n);
        p[3] = static_cast<uint8_t>(255 - ((x + y + n) & 63));
    }
    if (y == 0) {
        p -= size_t{kPictureW} * 4;
        p[0] = static_cast<uint8_t>(n);
        p[1] = static_cast<uint8_t>(n >> 8);
        p[2] = static_cast<uint8_t>(n >> 16);
        p[3] = 255;
    }
}

eng::Image picture(uint32_t n) {
    eng::Image img;
    img.width = kPictureW;
    img.height = kPictureH;
    img.rgba.resize(size_t{kPictureW} * kPictureH * 4);
    for (int y = 0; y < kPictureH; ++y) pictureRow(n, y, img.rgba.data() + size_t{kPictureW} * 4 * y);
    return img;
}

bool savePicture(const std::string& path, uint32_t n) {
    return eng::image::savePng(picture(n), path, eng::image::PngCompression::Fast);
}

// Values of the settings written as the n-th consistent set.
void fillSettings(eng::Settings& s, int n) {
    s.setInt("n", n);
    s.setBool("odd", n % 2 == 1);
    s.setFloat("half", static_cast<float>(n) * 0.5f);
    for (int k = 0; k < kSettingsKeys; ++k) s.setInt("key " + std::to_string(k), n + k);
}

// "" when the settings at `path` are one whole consistent set; else what is wrong.
std::string settingsProblem(const std::string& path, int& n) {
    std::map<std::string, std::string> typed;
    if (!eng::settings::parseInto(readFile(path), typed)) return "torn or damaged settings file";
    eng::LogCapture log;
    eng::Settings r(path);
    if (!log.lines().empty()) return "reading the settings logged: " + log.lines().front().text;
    n = r.getInt("n", -1);
    if (n < 0) return "no serial number";
    if (r.getBool("odd") != (n % 2 == 1) || r.getFloat("half") != static_cast<float>(n) * 0.5f)
        return "values of different flushes mixed";
    for (int k = 0; k < kSettingsKeys; ++k)
        if (r.getInt("key " + std::to_string(k), -1) != n + k) return "values of different flushes mixed";
    return "";
}

// "" when the PNG at `path` decodes fully as one of the pictures; its number in `n`.
std::string pictureProblem(const std::string& path, uint32_t& n) {
    const std::string bytes = readFile(path);
    eng::LogCapture quiet;
    auto img = eng::image::decode(bytes.data(), bytes.size(), "share picture");
    if (!img) return "the picture at the final path does not decode (" + std::to_string(bytes.size()) + " bytes)";
    if (img->width != kPictureW || img->height != kPictureH) return "wrong picture size";
    n = img->rgba[0] | (img->rgba[1] << 8) | (img->rgba[2] << 16);
    // The decoder checked every chunk's CRC and the whole stream's checksum; rows spread
    // over the picture must be those of picture n.
    const size_t row = size_t{kPictureW} * 4;
    std::vector<uint8_t> want(row);
    for (int y = 0; y < kPictureH; y += 97) {
        pictureRow(n, y, want.data());
        if (std::memcmp(img->rgba.data() + y * row, want.data(), row) != 0)
            return "the picture's pixels are not those of one write";
    }
    return "";
}

// --- the kill rounds ------------------------------------------------------------------------------

struct KillStats {
    int kills = 0;
    int advanced = 0;        // the final file was replaced since the previous kill
    int midWrite = 0;        // the killed writer left its temporary: killed inside a write
    std::string failure;     // first problem found, with its round
};

// Runs `kills` rounds over kLanes folders at once. Each round forks a child that runs
// `writeForever(lane, dir)`, kills it with SIGKILL after a delay drawn from [0, maxDelay], and
// calls `check(lane, dir, replaced)`; `replaced` says the final file is a new one.
KillStats killRounds(const std::string& root, const std::string& fileName, int kills, Clock::duration maxDelay,
                     const std::function<void(const std::string&)>& prepare,
                     const std::function<void(int, const std::string&)>& writeForever,
                     const std::function<std::string(int, const std::string&, bool)>& check) {
    struct Lane {
        std::string dir;
        pid_t pid = -1;
        Clock::time_point killAt;
        ino_t inode = 0;
        int round = 0;
    };
    KillStats stats;
    std::vector<Lane> lanes(kLanes);
    for (int i = 0; i < kLanes; ++i) {
        lanes[i].dir = root + "/lane" + std::to_string(i);
        fs::create_directories(lanes[i].dir);
        prepare(lanes[i].dir);
        struct stat st {};
        ::stat((lanes[i].dir + "/" + fileName).c_str(), &st);
        lanes[i].inode = st.st_ino;
    }
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<long long> delay(0, std::chrono::duration_cast<std::chrono::microseconds>(maxDelay).count());
    auto stopAll = [&] {
        for (Lane& l : lanes)
            if (l.pid > 0) {
                ::kill(l.pid, SIGKILL);
                ::waitpid(l.pid, nullptr, 0);
                l.pid = -1;
            }
    };
    // Kills happen on time; a killed lane is checked (which takes a while for a picture)
    // only between kills, and its next writer starts after the check.
    std::vector<int> killed;  // lanes killed and not checked yet
    int started = 0;
    auto start = [&](Lane& l) {
        const pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            eng::logSetConsoleLevel(eng::LogLevel::Error);
            writeForever(static_cast<int>(&l - lanes.data()), l.dir);
            ::_exit(3);  // a writer only stops by being killed
        }
        l.pid = pid;
        l.killAt = Clock::now() + std::chrono::microseconds(delay(rng));
        ++started;
        return true;
    };
    auto killDue = [&] {
        const auto now = Clock::now();
        for (Lane& l : lanes) {
            if (l.pid <= 0 || l.killAt > now) continue;
            ::kill(l.pid, SIGKILL);
            int status = 0;
            ::waitpid(l.pid, &status, 0);
            l.pid = -1;
            killed.push_back(static_cast<int>(&l - lanes.data()));
            if (!WIFSIGNALED(status) && stats.failure.empty())
                stats.failure = "the writer stopped by itself with status " + std::to_string(WEXITSTATUS(status)) +
                                " (" + l.dir + ")";
        }
    };
    for (Lane& l : lanes)
        if (started < kills && !start(l)) stats.failure = "fork failed";
    while (stats.kills < kills && stats.failure.empty()) {
        killDue();
        if (killed.empty()) {
            const Lane* next = nullptr;
            for (const Lane& l : lanes)
                if (l.pid > 0 && (!next || l.killAt < next->killAt)) next = &l;
            if (!next) break;
            std::this_thread::sleep_until(next->killAt);
            continue;
        }
        Lane& l = lanes[static_cast<size_t>(killed.front())];
        killed.erase(killed.begin());
        const std::string where = " (" + l.dir + ", round " + std::to_string(l.round) + ")";
        ++l.round;
        ++stats.kills;
        const std::vector<std::string> temps = temporariesIn(l.dir);
        if (temps.size() > 1) {
            stats.failure = std::to_string(temps.size()) + " temporaries pile up" + where;
            break;
        }
        if (!temps.empty()) ++stats.midWrite;
        struct stat st {};
        if (::stat((l.dir + "/" + fileName).c_str(), &st) != 0) {
            stats.failure = "the final file is gone" + where;
            break;
        }
        const bool replaced = st.st_ino != l.inode;
        if (replaced) ++stats.advanced;
        l.inode = st.st_ino;
        const std::string problem = check(static_cast<int>(&l - lanes.data()), l.dir, replaced);
        if (!problem.empty()) {
            stats.failure = problem + where;
            break;
        }
        if (started < kills && !start(l)) stats.failure = "fork failed";
    }
    stopAll();
    return stats;
}

// Median time of a few calls of `f`.
Clock::duration medianTime(const std::function<void()>& f) {
    std::vector<Clock::duration> t;
    for (int i = 0; i < 5; ++i) {
        const auto a = Clock::now();
        f();
        t.push_back(Clock::now() - a);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// `minMidWrite`: kills that must land between a temporary's creation and its rename.
void expectHealthy(const KillStats& s, int kills, int minMidWrite) {
    EXPECT_EQ(s.failure, "");
    EXPECT_EQ(s.kills, kills);
    // The kills landed inside writes and between them, and the writers got through.
    EXPECT_GE(s.midWrite, minMidWrite) << "too few kills inside a write to show anything";
    EXPECT_GE(s.advanced, kills / 10) << "too few writes got through";
    std::printf("[ kills ] %d kills: %d inside a write, %d after a new file\n", s.kills, s.midWrite, s.advanced);
}

}  // namespace

TEST(CrashSafety, SettingsSurviveAWriterKilledAtRandomMoments) {
    TempDir root(fastScratchParent());
    ASSERT_FALSE(root.path.empty());
    // Each writer tells the test, in memory shared with it, the serial number of its last
    // flush that returned: that flush must be on disk after the kill.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>) * kLanes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* acked = static_cast<std::atomic<int>*>(shared);
    for (int i = 0; i < kLanes; ++i) new (&acked[i]) std::atomic<int>(0);
    std::vector<int> last(kLanes, 0);
    const auto flushTime = medianTime([&] {
        eng::Settings s(root.path + "/timing.txt");
        fillSettings(s, 1);
        s.flush();
    });
    const KillStats stats = killRounds(
        root.path, "settings.txt", kKillsPerStore, std::max<Clock::duration>(flushTime * 6, std::chrono::milliseconds(1)),
        [](const std::string& dir) {
            eng::Settings s(dir + "/settings.txt");
            fillSettings(s, 0);
            s.flush();
        },
        [&](int lane, const std::string& dir) {
            eng::Settings s(dir + "/settings.txt");
            for (int n = s.getInt("n") + 1;; ++n) {
                fillSettings(s, n);
                if (!s.flush()) return;
                acked[lane].store(n);
            }
        },
        [&](int lane, const std::string& dir, bool) {
            int n = -1;
            std::string problem = settingsProblem(dir + "/settings.txt", n);
            if (problem.empty() && n < last[lane]) problem = "older settings than before the kill";
            if (problem.empty() && n < acked[lane].load())
                problem = "flush " + std::to_string(acked[lane].load()) + " returned but the file holds " + std::to_string(n);
            last[lane] = n;
            if (problem.empty() && fs::exists(dir + "/settings.txt.corrupt")) problem = "the file was found corrupt";
            return problem;
        });
    ::munmap(shared, sizeof(std::atomic<int>) * kLanes);
    expectHealthy(stats, kKillsPerStore, kKillsPerStore / 20);
    // The next run of the game opens the store, reads the last whole set and writes again:
    // no temporary of a killed writer is left behind.
    for (int i = 0; i < kLanes; ++i) {
        const std::string dir = root.path + "/lane" + std::to_string(i);
        EXPECT_EQ(inChild([&]() -> std::string {
            eng::Settings s(dir + "/settings.txt");
            if (s.getInt("n", -1) != last[i]) return "the next run reads other values";
            fillSettings(s, last[i] + 1);
            if (!s.flush()) return "the next run cannot write";
            return temporariesIn(dir).empty() ? "" : "a temporary is left after the next run";
        }),
                  "")
            << dir;
    }
}

TEST(CrashSafety, SharePictureIsNeverHalfWrittenAtItsPath) {
    TempDir root("/tmp");
    ASSERT_FALSE(root.path.empty());
    const auto writeTime = medianTime([&] { savePicture(root.path + "/timing.png", 1); });
    const KillStats stats = killRounds(
        root.path, "Image_Save.png", kKillsPerStore, writeTime * 2,
        [](const std::string& dir) { savePicture(dir + "/Image_Save.png", 0); },
        [](int, const std::string& dir) {
            for (uint32_t n = 1;; ++n)
                if (!savePicture(dir + "/Image_Save.png", n)) return;
        },
        [](int, const std::string& dir, bool replaced) -> std::string {
            // An unchanged file was checked when it appeared.
            uint32_t n = 0;
            return replaced ? pictureProblem(dir + "/Image_Save.png", n) : "";
        });
    // A picture write is short beside the rest of a round on a fast disk (tmpfs, a loaded
    // machine's page cache): a few kills inside one show the rounds reach it.
    expectHealthy(stats, kKillsPerStore, 2);
    // The next run shares a picture again: it is whole, and no temporary is left.
    for (int i = 0; i < kLanes; ++i) {
        const std::string dir = root.path + "/lane" + std::to_string(i);
        EXPECT_EQ(inChild([&]() -> std::string {
            if (!savePicture(dir + "/Image_Save.png", 7)) return "the next run cannot write";
            uint32_t n = 0;
            const std::string problem = pictureProblem(dir + "/Image_Save.png", n);
            if (!problem.empty() || n != 7) return "the next run's picture: " + problem;
            return temporariesIn(dir).empty() ? "" : "a temporary is left after the next run";
        }),
                  "")
            << dir;
    }
}

namespace {

// The full-disk checks, run in a child whose folder `dir` is full (or limited). Returns
// what went wrong, "" when all is well.
std::string fullDiskProblems(const std::string& dir, const std::function<void()>& fillUp,
                             const std::function<void()>& makeRoom) {
    std::string out;
    auto fail = [&](const std::string& what) { out += what + "; "; };
    const std::string path = dir + "/settings.txt";
    const std::string share = dir + "/Image_Save.png";
    {
        eng::Settings s(path);
        fillSettings(s, 1);
        if (!s.flush()) fail("the first flush failed on an empty disk");
        eng::Image small;
        small.width = small.height = 8;
        small.rgba.assign(8 * 8 * 4, 255);
        if (!eng::image::savePng(small, share)) fail("the first picture failed on an empty disk");
    }
    const std::string before = readFile(path);
    fillUp();
    eng::Settings s(path);
    fillSettings(s, 2);
    for (int i = 0; i < 300; ++i) s.setInt("padding key number " + std::to_string(i), i);
    // Flushes that keep failing: the first is logged, the others counted.
    eng::LogCapture failures;
    {
        eng::LogCapture log;
        if (s.flush()) fail("a flush on a full disk reported success");
        if (log.count("cannot write") != 1 || log.lines().size() != 1)
            fail("a failed flush logs one line, got " + std::to_string(log.lines().size()));
        for (int i = 0; i < 20; ++i) {
            s.setInt("retry", i);
            if (s.flush()) fail("a flush on a full disk reported success");
        }
        if (log.lines().size() != 1) fail("20 more failed flushes logged " + std::to_string(log.lines().size() - 1) + " lines");
    }
    {
        eng::LogCapture log;
        if (eng::image::savePng(picture(3), share, eng::image::PngCompression::Fast))
            fail("a picture on a full disk reported success");
        if (log.count("cannot write") != 1 || log.lines().size() != 1)
            fail("a failed picture logs one line, got " + std::to_string(log.lines().size()));
    }
    if (readFile(path) != before) fail("the settings on disk changed");
    int n = -1;
    if (const std::string p = settingsProblem(path, n); !p.empty() || n != 1) fail("earlier settings lost: " + p);
    {
        const std::string bytes = readFile(share);
        eng::LogCapture quiet;
        auto img = eng::image::decode(bytes.data(), bytes.size());
        if (!img || img->width != 8) fail("the earlier picture was damaged");
    }
    if (!temporariesIn(dir).empty()) fail("a failed write left its temporary");
    makeRoom();
    // The store kept its new values and writes them once there is room again, saying how
    // many flushes had failed.
    failures.clear();
    if (!s.flush()) fail("the flush failed after room was made");
    if (failures.lines().size() != 1 || !failures.contains("after 21 failed flushes"))
        fail("the flush after the failures does not log their count");
    if (eng::Settings(path).getInt("padding key number 299", -1) != 299) fail("the retried flush lost values");
    if (!eng::image::savePng(picture(3), share, eng::image::PngCompression::Fast)) fail("the picture failed after room was made");
    return out;
}

}  // namespace

TEST(CrashSafety, FullDiskIsLoggedAndLosesNoEarlierSettings) {
    TempDir root("/tmp");
    ASSERT_FALSE(root.path.empty());
    // A private mount of a small tmpfs on the folder, in this process's own namespace.
    auto mountSmallDisk = [&] {
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("salon-full", root.path.c_str(), "tmpfs", 0, "size=256k") == 0;
    };
    const bool canMount = inChild([&]() -> std::string { return mountSmallDisk() ? "" : "no"; }) == "";
    struct Way {
        const char* what;
        bool available;
        std::function<std::string()> run;  // in a child
    };
    const Way ways[] = {
        {"a 256 KiB tmpfs", canMount,
         [&]() -> std::string {
             if (!mountSmallDisk()) return "the mount failed the second time";
             const std::string filler = root.path + "/filler";
             return fullDiskProblems(
                 root.path,
                 [&] {
                     const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                     const std::vector<char> block(4096, 'x');
                     while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
                     }
                     // The last partial block.
                     while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
                     }
                     if (fd >= 0) ::close(fd);
                 },
                 [&] { ::unlink(filler.c_str()); });
         }},
        {"a file size limit", true,
         [&]() -> std::string {
             ::signal(SIGXFSZ, SIG_IGN);
             rlimit open{RLIM_INFINITY, RLIM_INFINITY};
             ::getrlimit(RLIMIT_FSIZE, &open);
             return fullDiskProblems(
                 root.path,
                 [&] {
                     rlimit small{64, open.rlim_max};
                     ::setrlimit(RLIMIT_FSIZE, &small);
                 },
                 [&] { ::setrlimit(RLIMIT_FSIZE, &open); });
         }},
    };
    for (const Way& way : ways) {
        if (!way.available) {
            std::printf("[ disk  ] no full disk by %s here (no privilege to mount)\n", way.what);
            continue;
        }
        std::printf("[ disk  ] full disk by %s\n", way.what);
        EXPECT_EQ(inChild(way.run), "") << way.what;
        // Nothing of the mount is seen from here; the next way starts from an empty folder.
        std::error_code ec;
        if (&way == &ways[0]) {
            EXPECT_TRUE(fs::is_empty(root.path));
        }
        for (const auto& e : fs::directory_iterator(root.path, ec)) fs::remove_all(e.path(), ec);
    }
}
