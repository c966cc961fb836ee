// The draw node (triangles of polygons with and without a border, a growing
// buffer, one draw) and immediate drawing, checked by vertices and pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/ImmediateDraw.h"
#include "engine/rendering/Renderer.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"
#include "support/GLTestContext.h"

namespace vane {
namespace {

const Vec2 kSquare[] = {Vec2(10, 10), Vec2(30, 10), Vec2(30, 30), Vec2(10, 30)};

class DrawNodeTest : public ::testing::Test {
 protected:
  void SetUp() override { driver.reset(new test::FrameDriver(1.0f / 60, 90, 160)); }
  void TearDown() override { driver.reset(); }
  test::RGBA pixel(int x, int y) {
    const std::vector<uint8_t> frame = driver->surface()->lastFrame();
    const size_t at = (static_cast<size_t>(159 - y) * 90 + x) * 4;
    return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
  }
  std::unique_ptr<test::FrameDriver> driver;
};

TEST_F(DrawNodeTest, SquareVerticesWithAndWithoutBorder) {
  struct Case {
    float borderWidth;
    float borderAlpha;
    float fillInset;   // how far the fill corner lies inside the square
    float edgeReach;   // how far edge triangles reach on either side
    bool borderColoured;
  };
  for (const Case& c : {Case{0, 0, 0.5f, 0.5f, false}, Case{1, 1, 0, 1, true}, Case{2, 0, 0.5f, 0.5f, false}}) {
    DrawNode* node = DrawNode::create();
    node->drawPolygon(kSquare, 4, Color4F(1, 0, 0, 1), c.borderWidth, Color4F(0, 0, 1, c.borderAlpha));
    ASSERT_EQ(node->getVertexCount(), 30) << "2 fill and 8 edge triangles";
    const PosColorTexVertex2D* v = node->getVertices();
    // Wound counter-clockwise, the corner (10, 10) has the mitre offset
    // (1, 1); the fill corner lies at the corner minus inset x offset.
    EXPECT_NEAR(v[0].vertices.x, 10 - c.fillInset, 1e-5) << c.borderWidth;
    EXPECT_NEAR(v[0].vertices.y, 10 - c.fillInset, 1e-5);
    EXPECT_EQ(v[0].colors, Color4B(255, 0, 0, 255));
    // First edge, (10,10)-(30,10): inner A, inner B, outer B.
    EXPECT_NEAR(v[6].vertices.y, 10 - c.edgeReach, 1e-5);
    EXPECT_NEAR(v[8].vertices.y, 10 + c.edgeReach, 1e-5);
    EXPECT_EQ(v[6].colors, c.borderColoured ? Color4B(0, 0, 255, 255) : Color4B(255, 0, 0, 255));
    EXPECT_NEAR(v[8].texCoords.v, 1.0f, 1e-5) << "the outer point carries the edge normal";
    EXPECT_NEAR(v[6].texCoords.v, c.borderColoured ? -1.0f : 0.0f, 1e-5);
  }
}

TEST_F(DrawNodeTest, BufferGrowsByDoublingAndClearKeepsIt) {
  DrawNode* node = DrawNode::create();
  EXPECT_EQ(node->getCapacity(), 512);
  std::vector<int> capacities;
  for (int i = 0; i < 100; ++i) {
    node->drawPolygon(kSquare, 4, Color4F(1, 1, 1, 1), 0, Color4F(0, 0, 0, 0));
    if (capacities.empty() || capacities.back() != node->getCapacity()) capacities.push_back(node->getCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{512, 1024, 2048, 4096}));
  EXPECT_EQ(node->getVertexCount(), 3000);
  node->clear();
  EXPECT_EQ(node->getVertexCount(), 0);
  EXPECT_EQ(node->getCapacity(), 4096);

  // Cleared: still one draw of zero vertices.
  Scene* scene = Scene::create();
  scene->addChild(node);
  driver->show(scene);
  driver->runFrames(1);
  driver->runFrames(1);
  Renderer* renderer = driver->director()->getRenderer();
  EXPECT_EQ(renderer->getDrawnBatches(), 1);
  EXPECT_EQ(renderer->getDrawnVertices(), 0);
}

TEST_F(DrawNodeTest, DegeneratePolygonsNeverMakeNaNs) {
  const Vec2 repeated[] = {Vec2(5, 5), Vec2(5, 5), Vec2(20, 5), Vec2(20, 20)};
  const Vec2 doubledBack[] = {Vec2(0, 0), Vec2(10, 0), Vec2(0, 0), Vec2(0, 10)};
  const Vec2 line[] = {Vec2(0, 0), Vec2(10, 0)};
  DrawNode* node = DrawNode::create();
  for (float border : {0.0f, 2.0f}) {
    node->drawPolygon(repeated, 4, Color4F(1, 1, 1, 1), border, Color4F(1, 0, 0, 1));
    node->drawPolygon(doubledBack, 4, Color4F(1, 1, 1, 1), border, Color4F(1, 0, 0, 1));
  }
  for (int i = 0; i < node->getVertexCount(); ++i) {
    const PosColorTexVertex2D& v = node->getVertices()[i];
    ASSERT_TRUE(std::isfinite(v.vertices.x) && std::isfinite(v.vertices.y)) << i;
    ASSERT_TRUE(std::isfinite(v.texCoords.u) && std::isfinite(v.texCoords.v)) << i;
  }
  const int before = node->getVertexCount();
  node->drawPolygon(line, 2, Color4F(1, 1, 1, 1), 1, Color4F(1, 0, 0, 1));
  node->drawPolygon(nullptr, 4, Color4F(1, 1, 1, 1), 1, Color4F(1, 0, 0, 1));
  EXPECT_EQ(node->getVertexCount(), before) << "fewer than 3 points draw nothing";
}

TEST_F(DrawNodeTest, PolygonFillAndBorderOnScreen) {
  const Vec2 square[] = {Vec2(20, 20), Vec2(60, 20), Vec2(60, 60), Vec2(20, 60)};
  DrawNode* node = DrawNode::create();
  node->drawPolygon(square, 4, Color4F(1, 0, 0, 1), 3, Color4F(0, 0, 1, 1));
  Scene* scene = Scene::create();
  scene->addChild(node);
  driver->show(scene);
  driver->runFrames(1);
  EXPECT_EQ(pixel(40, 40), (test::RGBA{255, 0, 0, 255})) << "fill";
  EXPECT_EQ(pixel(40, 20), (test::RGBA{0, 0, 255, 255})) << "border on the edge";
  EXPECT_EQ(pixel(40, 18), (test::RGBA{0, 0, 255, 255})) << "border outside the edge";
  EXPECT_EQ(pixel(40, 22), (test::RGBA{0, 0, 255, 255})) << "border inside the edge";
  EXPECT_EQ(pixel(40, 15), (test::RGBA{0, 0, 0, 255})) << "beyond the border";
  EXPECT_EQ(pixel(70, 40), (test::RGBA{0, 0, 0, 255}));
  // It draws with the node's own program state, so the node's getters answer for it.
  const Node* asNode = node;
  EXPECT_EQ(asNode->getGLProgram(),
            GLProgramCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR));
}

TEST_F(DrawNodeTest, ImmediateRectCountsFourVertices) {
  Renderer* renderer = driver->director()->getRenderer();
  const ssize_t batches = renderer->getDrawnBatches();
  const ssize_t vertices = renderer->getDrawnVertices();
  ImmediateDraw::drawSolidRect(Vec2(0, 0), Vec2(10, 20), Color4F(1, 1, 1, 1));
  EXPECT_EQ(renderer->getDrawnBatches(), batches + 1);
  EXPECT_EQ(renderer->getDrawnVertices(), vertices + 4);
}

// Every buffer bind goes through the state tracker, so what it believes is
// bound is what GL holds: after the draw node is made and drawn and after an
// immediate draw, a bind through the tracker of a buffer it believed bound
// before still leaves that buffer bound. A skipped bind there would send the
// next user's vertices to another buffer. With and without vertex-array
// objects, the node still draws.
TEST_F(DrawNodeTest, BufferBindsKeepTheStateTrackerTrue) {
  GLuint other = 0;
  glGenBuffers(1, &other);
  auto bindsOther = [&] {
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, other);
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    return bound == static_cast<GLint>(other);
  };
  Scene* scene = Scene::create();
  driver->show(scene);
  for (bool vao : {true, false}) {
    GLStateTracker::setVertexArrayObjectsAllowed(vao);
    ASSERT_TRUE(bindsOther());
    DrawNode* node = DrawNode::create();
    EXPECT_TRUE(bindsOther()) << "after the node was made; objects " << vao;

    node->drawPolygon(kSquare, 4, Color4F(0, 1, 0, 1), 0, Color4F(0, 0, 0, 0));
    scene->removeAllChildren();
    scene->addChild(node);
    driver->runFrames(1);
    EXPECT_EQ(pixel(20, 20), (test::RGBA{0, 255, 0, 255})) << "objects " << vao;
    EXPECT_TRUE(bindsOther()) << "after the node drew; objects " << vao;

    ImmediateDraw::drawSolidRect(Vec2(0, 0), Vec2(10, 20), Color4F(1, 1, 1, 1));
    EXPECT_TRUE(bindsOther()) << "after an immediate draw; objects " << vao;
  }
  GLStateTracker::setVertexArrayObjectsAllowed(true);
  GLStateTracker::deleteBuffers(1, &other);
}

}  // namespace
}  // namespace vane
