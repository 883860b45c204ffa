// Bounds of the skeleton readers: an atlas past its value, name or byte limit is refused
// before anything is built (one line, the node still made), and the node refuses an
// oversized file from its size without reading it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "engine/skeleton.h"

using namespace eng;

TEST(SkeletonLimits, AtlasCountsBeforeItBuilds) {
    std::string error;
    // One name past the limit of pages and regions.
    std::string names = "page.png\n";
    for (size_t i = 0; i < Atlas::kMaxNames; ++i) names += "r\n";
    EXPECT_FALSE(Atlas::parse(names, &error));
    EXPECT_NE(error.find("pages and regions"), std::string::npos) << error;
    // At the limit it reads: every region is there.
    names.resize(names.size() - 2);
    const auto atlas = Atlas::parse(names, &error);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->regions().size(), Atlas::kMaxNames - 1);
    // Values past the limit on one property line of one region.
    std::string values = "page.png\nr\nxy: 0";
    values.reserve(values.size() + Atlas::kMaxValues * 2);
    for (size_t i = 0; i < Atlas::kMaxValues; ++i) values += ",0";
    EXPECT_FALSE(Atlas::parse(values, &error));
    EXPECT_NE(error.find("values"), std::string::npos) << error;
    // A text past the byte limit, whatever it holds.
    const std::string bytes(Atlas::kMaxBytes + 1, ' ');
    EXPECT_FALSE(Atlas::parse(bytes, &error));
    EXPECT_NE(error.find("bytes"), std::string::npos) << error;
}

TEST(SkeletonLimits, NodeRefusesAnOversizedFileFromItsSize) {
    // Sparse files: their size is past the limits, their blocks are never written.
    std::string dir = (std::filesystem::temp_directory_path() / "skeleton_limits_XXXXXX").string();
    ASSERT_TRUE(mkdtemp(dir.data()));
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
            assets::setRoots({});
        }
    } cleanup{dir};
    auto sparse = [&](const std::string& name, size_t size) {
        std::ofstream(dir + "/" + name).put('{');
        std::filesystem::resize_file(dir + "/" + name, size);
    };
    sparse("big.json", SkeletonData::kMaxJsonBytes + 1);
    sparse("big.atlas", Atlas::kMaxBytes + 1);
    std::ofstream(dir + "/small.json") << R"({"bones":[{"name":"root"}]})";
    assets::setRoots({dir});
    {
        LogCapture log;
        SkeletonNode* n = SkeletonNode::create("big.json", "big.atlas");
        ASSERT_TRUE(n);
        EXPECT_EQ(log.count("longer than"), 2u);
        EXPECT_TRUE(n->skeleton()->bones().empty());
        EXPECT_FALSE(n->atlas());
    }
    {
        LogCapture log;
        SkeletonNode* n = SkeletonNode::create("small.json", "");
        ASSERT_TRUE(n);
        EXPECT_EQ(log.count("longer than"), 0u);
        EXPECT_EQ(n->skeleton()->bones().size(), 1u);
    }
    drainAutoreleasePool();
}
