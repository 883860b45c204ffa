// Headless GL context: refused sizes, resizing the frame, re-creating the context, and
// two contexts on the shared EGL display living and dying independently.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "engine/headless_gl.h"
#include "engine/log.h"

using eng::HeadlessGl;

namespace {

// Clears the bound frame to a colour and reads back its first pixel.
std::array<uint8_t, 4> clearAndRead(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::array<uint8_t, 4> px{};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// A tool or test that keeps its context in a static (made before the first context, so
// destroyed after the platform's own statics) still ends cleanly.
TEST(HeadlessGl, AContextAliveAtExitEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::unique_ptr<HeadlessGl> kept;
            kept = HeadlessGl::create(16, 16);
            std::exit(kept ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(HeadlessGl, RefusesBadSizes) {
    eng::LogCapture log;
    EXPECT_FALSE(HeadlessGl::create(0, 10));
    EXPECT_FALSE(HeadlessGl::create(10, -1));
    EXPECT_FALSE(HeadlessGl::create(5000, 10));
    auto gl = HeadlessGl::create(16, 16);
    ASSERT_TRUE(gl);
    EXPECT_FALSE(gl->resize(0, 16));
    EXPECT_EQ(gl->width(), 16);
    EXPECT_TRUE(log.contains("refused frame"));
}

TEST(HeadlessGl, ResizeGivesAFrameOfTheNewSize) {
    auto gl = HeadlessGl::create(16, 16);
    ASSERT_TRUE(gl);
    ASSERT_TRUE(gl->resize(300, 40));
    EXPECT_EQ(gl->width(), 300);
    EXPECT_EQ(gl->height(), 40);
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    EXPECT_EQ(GLuint(fbo), gl->framebuffer());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t px[4] = {};
    glReadPixels(299, 39, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(px[1], 255);
}

TEST(HeadlessGl, RecreatedContextStartsWithNoObject) {
    auto gl = HeadlessGl::create(8, 8);
    ASSERT_TRUE(gl);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    ASSERT_TRUE(glIsTexture(tex));
    ASSERT_TRUE(gl->recreateContext());
    EXPECT_FALSE(glIsTexture(tex)) << "the old context's objects must be gone";
    EXPECT_NE(gl->framebuffer(), 0u);
    EXPECT_EQ(clearAndRead(1, 0, 0)[0], 255);
}

TEST(HeadlessGl, TwoContextsAreIndependent) {
    auto a = HeadlessGl::create(4, 4);
    auto b = HeadlessGl::create(4, 4);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->makeCurrent());
    EXPECT_EQ(clearAndRead(1, 0, 0)[0], 255);
    b.reset();  // must not end the display under a
    ASSERT_TRUE(a->makeCurrent());
    EXPECT_EQ(clearAndRead(0, 0, 1)[2], 255);
}

}  // namespace
