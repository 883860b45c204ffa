// The decoded-picture cache: compressed entries beside nothing of the pack, the bound with
// least-recently-used sweeping (also across runs, through the recency file, an earlier
// version's too), damaged entries decoded again with one log line, folders where entries
// would go, and two processes sharing one cache folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/assets.h"
#include "engine/image.h"
#include "engine/log.h"

namespace {

namespace fs = std::filesystem;

// A picture that LZ4 cannot shrink (seeded noise), so that entries of pictures of one size
// are of one size too.
eng::Image noise(int w, int h, uint32_t seed) {
    eng::Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t(w) * h * 4);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < img.rgba.size(); ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        img.rgba[i] = static_cast<uint8_t>(x);
    }
    return img;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

class DecodedCacheTest : public ::testing::Test {
protected:
    static constexpr int kPictures = 8;

    void SetUp() override {
        if (!haveLz4()) GTEST_SKIP() << "built without liblz4: there is no decoded-picture cache";
        char tmpl[] = "/tmp/salon-decoded-cache-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directories(pack());
        for (int n = 0; n < kPictures; ++n) {
            ASSERT_TRUE(eng::image::savePng(noise(48, 40, uint32_t(n)), (pack() / name(n)).string()));
            const std::string png = readAll(pack() / name(n));
            std::optional<eng::Image> img = eng::image::decode(png.data(), png.size());
            ASSERT_TRUE(img);
            img->premultiply();
            expected_.push_back(img->rgba);
        }
        eng::assets::setRoots({pack().string()});
        eng::image::clearCache();
    }

    void TearDown() override {
        eng::image::setDecodedCacheDir("");
        eng::image::clearCache();
        eng::assets::setRoots({});
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    static bool haveLz4() {
        // A build without LZ4 refuses the folder with a log line.
        eng::LogCapture log;
        eng::image::setDecodedCacheDir((fs::temp_directory_path() / "salon-decoded-probe").string());
        const bool on = !eng::image::decodedCacheDir().empty();
        eng::image::setDecodedCacheDir("");
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() / "salon-decoded-probe", ec);
        return on;
    }

    fs::path pack() const { return root_ / "pack"; }
    fs::path cache() const { return root_ / "cache"; }
    static std::string name(int n) { return "pic" + std::to_string(n) + ".png"; }

    // Loads picture n from disk (not from memory) and checks its pixels.
    void load(int n) {
        eng::image::clearCache();
        const auto img = eng::image::loadAsset(name(n));
        ASSERT_TRUE(img) << name(n);
        EXPECT_TRUE(img->premultiplied);
        EXPECT_EQ(img->rgba, expected_[size_t(n)]) << name(n);
    }

    std::vector<fs::path> entries() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(cache()))
            if (e.path().extension() == ".lz4") out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    uint64_t entryBytes() const {
        uint64_t sum = 0;
        for (const fs::path& p : entries()) sum += fs::file_size(p);
        return sum;
    }
    // The entry picture n was cached in (the only new one after loading it).
    fs::path entryOf(int n) {
        const std::vector<fs::path> before = entries();
        load(n);
        for (const fs::path& p : entries())
            if (std::find(before.begin(), before.end(), p) == before.end()) return p;
        ADD_FAILURE() << "no new entry for " << name(n);
        return {};
    }

    fs::path root_;
    std::vector<std::vector<uint8_t>> expected_;
};

TEST_F(DecodedCacheTest, EntriesAreCompressedOutsideThePackAndReadBack) {
    // A picture LZ4 shrinks well (flat colour) and one it cannot (noise).
    eng::Image flat = noise(200, 100, 9);
    for (size_t i = 0; i < flat.rgba.size(); ++i) flat.rgba[i] = i % 4 == 3 ? 255 : 90;
    ASSERT_TRUE(eng::image::savePng(flat, (pack() / "flat.png").string()));
    std::set<std::string> packBefore;
    for (const auto& e : fs::directory_iterator(pack())) packBefore.insert(e.path().filename().string());

    eng::image::setDecodedCacheDir(cache().string());
    {
        eng::LogCapture log;
        load(0);
        ASSERT_TRUE(eng::image::loadAsset("flat.png"));
        EXPECT_TRUE(log.lines().empty());
    }
    ASSERT_EQ(entries().size(), 2u);
    // The flat picture's 80,000 bytes of pixels take a small fraction of that on disk.
    EXPECT_LT(std::min(fs::file_size(entries()[0]), fs::file_size(entries()[1])), 2000u);

    {
        eng::LogCapture log;
        load(0);  // from the entry this time
        EXPECT_TRUE(log.lines().empty());
    }
    // Edited pixels make a new entry; the pack folder gained nothing.
    ASSERT_TRUE(eng::image::savePng(noise(48, 40, 100), (pack() / name(0)).string()));
    eng::image::clearCache();
    const auto edited = eng::image::loadAsset(name(0));
    ASSERT_TRUE(edited);
    eng::Image want = noise(48, 40, 100);
    want.premultiply();
    EXPECT_EQ(edited->rgba, want.rgba);
    EXPECT_EQ(entries().size(), 3u);
    std::set<std::string> packAfter;
    for (const auto& e : fs::directory_iterator(pack())) packAfter.insert(e.path().filename().string());
    EXPECT_EQ(packAfter, packBefore);
}

TEST_F(DecodedCacheTest, PastTheBoundTheLeastRecentlyUsedGoAlsoInTheNextRun) {
    // Every entry is of one size: learn it, then allow four of them.
    eng::image::setDecodedCacheDir(cache().string(), 1ull << 30);
    const uint64_t one = fs::file_size(entryOf(0));
    fs::remove_all(cache());
    const uint64_t bound = 4 * one + one / 2;
    eng::image::setDecodedCacheDir(cache().string(), bound);

    std::vector<fs::path> entry(kPictures);
    for (int n = 0; n < 4; ++n) entry[size_t(n)] = entryOf(n);
    EXPECT_EQ(entries().size(), 4u);
    load(0);  // a hit: picture 0 is now the most recently used
    entry[4] = entryOf(4);
    // Past the bound: swept to 7/8 of it, oldest first (1, then 2), never 0 or 4.
    EXPECT_LE(entryBytes(), bound - bound / 8);
    EXPECT_TRUE(fs::exists(entry[0]));
    EXPECT_FALSE(fs::exists(entry[1]));
    EXPECT_FALSE(fs::exists(entry[2]));
    EXPECT_TRUE(fs::exists(entry[3]));
    EXPECT_TRUE(fs::exists(entry[4]));

    // The next run knows the order from the recency file: 3 is the oldest, then 0, then 4.
    load(3);
    load(0);
    eng::image::setDecodedCacheDir("");  // writes the recency file
    const std::string recent = readAll(cache() / "recent");
    ASSERT_NE(recent.find(entry[4].filename().string()), std::string::npos) << recent;
    EXPECT_LT(recent.find(entry[4].filename().string()), recent.find(entry[3].filename().string()));
    EXPECT_LT(recent.find(entry[3].filename().string()), recent.find(entry[0].filename().string()));

    eng::image::setDecodedCacheDir(cache().string(), bound);
    entry[5] = entryOf(5);
    entry[6] = entryOf(6);  // over: 4 and 3 go, 0 (used last in the run before) stays
    EXPECT_FALSE(fs::exists(entry[4]));
    EXPECT_FALSE(fs::exists(entry[3]));
    EXPECT_TRUE(fs::exists(entry[0]));
    EXPECT_TRUE(fs::exists(entry[5]));
    EXPECT_TRUE(fs::exists(entry[6]));
    EXPECT_LE(entryBytes(), bound);
}

TEST_F(DecodedCacheTest, OlderEntriesCountAndGoFirstOtherFilesStay) {
    fs::create_directories(cache());
    writeAll(cache() / "0123456789abcdef.rgba", std::string(100000, 'x'));  // the older raw format
    writeAll(cache() / "notes.txt", std::string(100000, 'y'));               // not the cache's
    eng::image::setDecodedCacheDir(cache().string(), 50000);
    load(1);
    EXPECT_FALSE(fs::exists(cache() / "0123456789abcdef.rgba"));
    EXPECT_TRUE(fs::exists(cache() / "notes.txt"));
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(DecodedCacheTest, ADamagedEntryIsDecodedFromThePngWithOneLine) {
    struct Case {
        const char* what;
        std::string (*damage)(std::string);
        const char* why;
    } cases[] = {
        {"empty", [](std::string) { return std::string(); }, "shorter than its header"},
        {"cut inside the header", [](std::string s) { return s.substr(0, 20); }, "shorter than its header"},
        {"one byte short", [](std::string s) { return s.substr(0, s.size() - 1); }, "wrong length"},
        {"one byte too many", [](std::string s) { return s + "z"; }, "wrong length"},
        {"a payload byte changed", [](std::string s) { s[s.size() / 2] ^= 0x40; return s; }, "wrong checksum"},
        {"the width changed", [](std::string s) { s[8] ^= 1; return s; }, "wrong checksum"},
        {"the checksum changed", [](std::string s) { s[39] ^= 1; return s; }, "wrong checksum"},
        {"another file's bytes", [](std::string s) { s.replace(0, 8, "GARBAGE!"); return s; }, "not an entry"},
    };
    eng::image::setDecodedCacheDir(cache().string());
    const fs::path entry = entryOf(2);
    const std::string good = readAll(entry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(entry, c.damage(good));
        {
            eng::LogCapture log;
            load(2);  // the PNG's pixels
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_TRUE(log.contains("damaged decoded-picture cache entry")) << log.lines()[0].text;
            EXPECT_TRUE(log.contains(c.why)) << log.lines()[0].text;
            EXPECT_TRUE(log.contains(name(2))) << log.lines()[0].text;
        }
        EXPECT_EQ(readAll(entry), good);  // made again
        eng::LogCapture log;
        load(2);
        EXPECT_TRUE(log.lines().empty());
    }
}

// A folder where an entry or the recency file would go (made by hand, or by another
// program) is left alone and left out with one line per start; every other picture is
// still cached, start after start.
TEST_F(DecodedCacheTest, AFolderNamedLikeAnEntryIsLeftOutAndTheCacheStaysOn) {
    eng::image::setDecodedCacheDir(cache().string());
    const std::string blocked = entryOf(0).filename().string();
    eng::image::setDecodedCacheDir("");
    fs::remove_all(cache());
    fs::create_directories(cache() / blocked / "inside");
    fs::create_directories(cache() / "recent");
    auto files = [&] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(cache())) n += e.is_regular_file() && e.path().extension() == ".lz4";
        return n;
    };
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        eng::LogCapture log;
        eng::image::setDecodedCacheDir(cache().string());
        load(0);
        load(0);
        load(1 + start);
        EXPECT_EQ(files(), size_t(start + 1)) << "the other pictures are cached";
        eng::image::setDecodedCacheDir("");  // would write the recency file
        EXPECT_EQ(log.count("not a file"), 2u);
        EXPECT_TRUE(log.contains(blocked));
        EXPECT_EQ(log.count("off for this run"), 0u);
        EXPECT_EQ(log.lines().size(), 2u);
        EXPECT_TRUE(fs::is_directory(cache() / blocked / "inside"));
        EXPECT_TRUE(fs::is_directory(cache() / "recent"));
    }
    eng::image::setDecodedCacheDir(cache().string());
    eng::LogCapture log;
    load(1);  // from its entry
    EXPECT_TRUE(log.lines().empty());
}

// The recency file names no application. One written by an earlier version, whose header
// began with the application's name, still gives the order; a header of something else
// does not.
TEST_F(DecodedCacheTest, TheRecencyOfAnEarlierVersionIsKept) {
    eng::image::setDecodedCacheDir(cache().string(), 1ull << 30);
    std::vector<std::string> entry;
    for (int n = 0; n < 4; ++n) entry.push_back(entryOf(n).filename().string());
    const uint64_t one = fs::file_size(cache() / entry[0]);
    eng::image::setDecodedCacheDir("");
    const std::string recent = readAll(cache() / "recent");
    EXPECT_EQ(recent.substr(0, recent.find('\n')), "decoded-picture cache recency 1");

    // Oldest first; a fifth entry over a bound of four and a half sweeps the two oldest.
    for (const std::vector<int>& order : {std::vector<int>{2, 0, 3, 1}, std::vector<int>{1, 3, 0, 2}}) {
        std::string text = "salon decoded-picture cache recency 1\n";
        for (int n : order) text += entry[size_t(n)] + "\n";
        writeAll(cache() / "recent", text);
        eng::image::setDecodedCacheDir(cache().string(), 4 * one + one / 2);
        const fs::path fifth = entryOf(4 + order[0]);
        EXPECT_FALSE(fs::exists(cache() / entry[size_t(order[0])]));
        EXPECT_FALSE(fs::exists(cache() / entry[size_t(order[1])]));
        EXPECT_TRUE(fs::exists(cache() / entry[size_t(order[2])]));
        EXPECT_TRUE(fs::exists(cache() / entry[size_t(order[3])]));
        eng::image::setDecodedCacheDir("");
        // Back to the four entries for the next order.
        fs::remove(fifth);
        eng::image::setDecodedCacheDir(cache().string(), 1ull << 30);
        for (int n = 0; n < 4; ++n) load(n);
        eng::image::setDecodedCacheDir("");
    }
}

// Two processes load every picture again and again through one cache folder whose bound
// holds a third of them, so each writes, hits and sweeps while the other does. Every
// picture read matches its PNG and no entry is ever seen damaged.
TEST_F(DecodedCacheTest, TwoProcessesOnOneCacheNeverSeeATornEntry) {
    eng::image::setDecodedCacheDir(cache().string(), 1ull << 30);
    const uint64_t one = fs::file_size(entryOf(0));
    eng::image::setDecodedCacheDir("");
    fs::remove_all(cache());

    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            int bad = 0;
            {
                eng::LogCapture log;
                eng::image::setDecodedCacheDir(cache().string(), one * kPictures / 3);
                for (int round = 0; round < 40; ++round)
                    for (int i = 0; i < kPictures; ++i) {
                        const int n = (i * (k ? 3 : 5) + round) % kPictures;
                        eng::image::clearCache();
                        const auto img = eng::image::loadAsset(name(n));
                        if (!img || img->rgba != expected_[size_t(n)]) ++bad;
                    }
                eng::image::setDecodedCacheDir("");
                bad += int(log.count("damaged"));
            }
            _exit(bad == 0 ? 0 : 1);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process read a wrong picture or a torn entry";
    }
    // What they left is whole, and no temporary stayed behind.
    eng::LogCapture log;
    eng::image::setDecodedCacheDir(cache().string());
    for (int n = 0; n < kPictures; ++n) load(n);
    EXPECT_EQ(log.count("damaged"), 0u);
    for (const auto& e : fs::directory_iterator(cache())) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

}  // namespace
