// Transforms, bounding boxes, conversions, z-order, tags, opacity and ownership.
#include <gtest/gtest.h>

#include "engine/director.h"
#include "engine/layer.h"
#include "engine/node.h"

using namespace eng;

namespace {

struct SceneGraph : ::testing::Test {
    // The Director is one shared instance, so it is reset after each test to keep its state from
    // reaching the next.
    void TearDown() override { Director::instance().reset(); }
};

// The caller gets a node it does not own: the autorelease pool holds it until a drain, unless a
// parent or a retain keeps it longer.
Node* box(Size s, Vec2 anchor, Vec2 pos) {
    Node* n = Node::create();
    n->setContentSize(s);
    n->setAnchorPoint(anchor);
    n->setPosition(pos);
    return n;
}

void expectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.minX(), x, 1e-3);
    EXPECT_NEAR(r.minY(), y, 1e-3);
    EXPECT_NEAR(r.size.width, w, 1e-3);
    EXPECT_NEAR(r.size.height, h, 1e-3);
}

}  // namespace

TEST_F(SceneGraph, BoundingBoxesFollowAnchorScaleAndRotation) {
    struct Case {
        const char* what;
        Size size;
        Vec2 anchor, pos;
        float sx, sy, rot;
        Rect expected;
    };
    // The box starts at the position less anchor times scaled size: centred, 200 - 0.5 x 100 = 150
    // and 300 - 0.5 x 50 = 275. With the anchor at the top, the height 50 x 0.5 = 25 hangs below y
    // 0. A quarter turn swaps the sides about the anchor, so 100 x 50 becomes 50 x 100.
    const Case cases[] = {
        {"centred", {100, 50}, {0.5f, 0.5f}, {200, 300}, 1, 1, 0, {150, 275, 100, 50}},
        {"corner anchor, scaled", {100, 50}, {0, 0}, {10, 20}, 2, 2, 0, {10, 20, 200, 100}},
        {"top anchor", {100, 50}, {0.5f, 1}, {0, 0}, 1, 0.5f, 0, {-50, -25, 100, 25}},
        {"quarter turn clockwise", {100, 50}, {0.5f, 0.5f}, {0, 0}, 1, 1, 90, {-25, -50, 50, 100}},
        {"mirrored", {100, 50}, {0.5f, 0.5f}, {0, 0}, -1, 1, 0, {-50, -25, 100, 50}},
        {"half turn about corner", {10, 10}, {0, 0}, {0, 0}, 1, 1, 180, {-10, -10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* n = box(c.size, c.anchor, c.pos);
        n->setScale(c.sx, c.sy);
        n->setRotation(c.rot);
        expectRect(n->boundingBox(), c.expected.minX(), c.expected.minY(), c.expected.size.width,
                   c.expected.size.height);
    }
}

TEST_F(SceneGraph, ClockwiseRotationMovesPointsClockwise) {
    // Without size, anchor offset or position, the transform is the rotation alone.
    Node* n = box({0, 0}, {0, 0}, {0, 0});
    n->setRotation(90);
    const Vec2 p = n->nodeToParentTransform().apply({10, 0});  // +x turns to -y
    EXPECT_NEAR(p.x, 0, 1e-4);
    EXPECT_NEAR(p.y, -10, 1e-4);
}

TEST_F(SceneGraph, ZeroScaleNodeHasAnEmptyBoxThatContainsNothing) {
    for (Vec2 s : {Vec2{0, 1}, Vec2{1, 0}, Vec2{0, 0}}) {
        Node* n = box({100, 100}, {0.5f, 0.5f}, {50, 50});
        n->setRotation(45);
        n->setScale(s.x, s.y);
        const Rect r = n->boundingBox();
        // The point is the node's own position, where a collapsed box with inclusive edges would
        // still report a hit.
        EXPECT_FALSE(r.containsPoint({50, 50}));
        EXPECT_EQ(r.size.width * r.size.height, 0);
    }
}

TEST_F(SceneGraph, LayersScaleAboutTheirCentreAndScenesAboutTheirAnchor) {
    Layer* layer = Layer::create();
    EXPECT_TRUE(layer->ignoresAnchorForPosition());
    expectRect(layer->boundingBox(), 0, 0, 768, 1024);
    layer->setScaleY(0.85f);
    // Scaling about the centre takes half of the lost 15 percent from each end, so the bottom
    // rises by 1024 x 0.075 = 76.8.
    expectRect(layer->boundingBox(), 0, 1024 * 0.075f, 768, 1024 * 0.85f);

    Scene* scene = Scene::create();
    scene->setAnchorPoint({0.5f, 1});
    scene->setScale(1, 0.5f);
    // The anchor sits on the top edge at y 1024, which stays put; the height of 512 then reaches
    // down to y 512.
    expectRect(scene->boundingBox(), 0, 512, 768, 512);  // shrinks towards the top
}

TEST_F(SceneGraph, ConversionsGoBothWaysThroughTheHierarchy) {
    Layer* root = Layer::create();
    root->setPosition(100, 0);
    Node* parent = box({200, 200}, {0.5f, 0.5f}, {300, 400});
    parent->setScale(2);
    parent->setRotation(30);
    root->addChild(parent);
    Node* child = box({10, 10}, {0.5f, 0.5f}, {20, 30});
    parent->addChild(child);

    const Vec2 world = child->convertToWorldSpace({5, 5});
    const Vec2 back = child->convertToNodeSpace(world);
    EXPECT_NEAR(back.x, 5, 1e-3);
    EXPECT_NEAR(back.y, 5, 1e-3);
    // The anchor of the parent lands at its position in the root's space.
    const Vec2 anchorWorld = parent->convertToWorldSpace({100, 100});
    // (100, 100) is the middle of the 200 x 200 parent, the point it turns and scales about. Only
    // the moves count: 300 + 100 = 400 and 400 + 0 = 400.
    EXPECT_NEAR(anchorWorld.x, 400, 1e-3);
    EXPECT_NEAR(anchorWorld.y, 400, 1e-3);
}

TEST_F(SceneGraph, ChildrenSortByZThenInsertionAndReinsertOnZChange) {
    Node* parent = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    parent->addChild(a, 1, 10);
    parent->addChild(b, 0, 10);
    parent->addChild(c, 1, 30);
    // b comes first for its lower z although it was added second; a and c share z 1 and keep the
    // order in which they were added.
    ASSERT_EQ(parent->children(), (std::vector<Node*>{b, a, c}));
    EXPECT_EQ(parent->childByTag(10), b);  // the first in draw order
    a->setLocalZOrder(1);                  // same z: goes last among its equals
    EXPECT_EQ(parent->children(), (std::vector<Node*>{b, c, a}));
    b->setLocalZOrder(2);
    EXPECT_EQ(parent->children(), (std::vector<Node*>{c, a, b}));
}

TEST_F(SceneGraph, ParentsOwnChildrenAndCascadingOpacityMultiplies) {
    Node* parent = Node::create();
    // Holds the parent over the drain below, which would otherwise free it and take the child with
    // it.
    parent->retain();
    Node* child = Node::create();
    parent->addChild(child);
    drainAutoreleasePool();
    EXPECT_EQ(child->refCount(), 1u);  // only the parent holds it
    parent->setOpacity(128);
    child->setOpacity(128);
    EXPECT_EQ(child->displayedOpacity(), 128);  // no cascade by default
    parent->setCascadeOpacity(true);
    // Both opacities multiply as fractions of 255: 128 x 128 / 255 is about 64.25, stored as 64.
    EXPECT_EQ(child->displayedOpacity(), 64);
    parent->release();
}
