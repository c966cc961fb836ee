/*
 * Exercises TextureAtlas, a fixed-capacity array of textured quads drawn as one batch. Bookkeeping
 * cases insert, update, remove, swap and resize quads, and identify each quad by the x of its
 * bottom-left vertex to see where it moved. Range cases check that indices and counts outside the
 * used or allocated slots are refused or clamped and never reach GL, using the GL call counter.
 * Drawing cases render through a BatchCommand on a real Renderer, once with vertex array objects
 * and once without, then read pixels and the renderer's counters.
 */
#include "engine/rendering/TextureAtlas.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/rendering/BatchCommand.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"

namespace vane {
namespace test {
namespace {

const RGBA kWhite = {255, 255, 255, 255};
const RGBA kClear = {0, 0, 0, 0};

// A quad marked by its x position, so shifts are visible.
PosColorTexQuad marked(float x) {
  PosColorTexQuad q;
  q.bl.vertices.x = x;
  return q;
}

std::vector<float> marks(const TextureAtlas& atlas, ssize_t count) {
  std::vector<float> out;
  // Only the first `count` quads are read, i.e. the slots in use, not the whole capacity.
  for (ssize_t i = 0; i < count; ++i) out.push_back(atlas.getQuadsConst()[i].bl.vertices.x);
  return out;
}

class TextureAtlasTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    renderer = std::make_unique<Renderer>();
    renderer->initGLView();
    Renderer* r = renderer.get();
    // Code that asks the director link for a renderer gets this fixture's renderer, so it must be
    // set before any atlas draws.
    DirectorLink::get().renderer = [r]() { return r; };
    const unsigned char white[4 * 4 * 4] = {
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    texture = new Texture2D();
    // A 4 x 4 all-white texture, so a quad's drawn color is its vertex color.
    ASSERT_TRUE(texture->initWithData(white, sizeof(white), Texture2D::PixelFormat::RGBA8888, 4, 4, Size(4, 4)));
  }

  void TearDown() override {
    safeRelease(texture);
    // The renderer goes after the texture; atlases in the vector are released later, when the
    // fixture itself is destroyed.
    renderer.reset();
    RenderTest::TearDown();
  }

  TextureAtlas* make(ssize_t capacity) {
    // The vector owns each atlas through Releaser, so every atlas made by a test is released even
    // if the test stops early.
    atlases.emplace_back(new TextureAtlas());
    EXPECT_TRUE(atlases.back()->initWithTexture(texture, capacity));
    return atlases.back().get();
  }

  void drawThroughBatch(TextureAtlas* atlas) {
    BatchCommand batch;
    GLProgram* program =
        GLProgramCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    // Premultiplied-alpha blending with the identity transform draws quads at their vertex
    // coordinates.
    batch.init(0, program, BlendFunc::ALPHA_PREMULTIPLIED, atlas, Mat4::IDENTITY);
    renderer->addCommand(&batch);
    renderer->render();
  }

  struct Releaser {
    void operator()(TextureAtlas* a) const { a->release(); }
  };
  std::unique_ptr<Renderer> renderer;
  Texture2D* texture = nullptr;
  std::vector<std::unique_ptr<TextureAtlas, Releaser>> atlases;
};

TEST_F(TextureAtlasTest, QuadBookkeeping) {
  TextureAtlas* atlas = make(10);
  EXPECT_EQ(atlas->getCapacity(), 10);
  EXPECT_EQ(atlas->getTexture(), texture);

  // An update past the end makes every slot up to it count.
  PosColorTexQuad five = marked(5);
  ASSERT_TRUE(atlas->updateQuad(&five, 5));
  // Updating slot 5 of an empty atlas sets the total to 6, counting slots 0 to 4 as well.
  EXPECT_EQ(atlas->getTotalQuads(), 6);

  atlas->removeAllQuads();
  for (int i = 1; i <= 3; ++i) {
    PosColorTexQuad q = marked(static_cast<float>(i));
    ASSERT_TRUE(atlas->insertQuad(&q, atlas->getTotalQuads()));
  }
  PosColorTexQuad zero = marked(0);
  ASSERT_TRUE(atlas->insertQuad(&zero, 0));
  EXPECT_EQ(atlas->getTotalQuads(), 4);
  EXPECT_EQ(marks(*atlas, 4), (std::vector<float>{0, 1, 2, 3}));

  // Removing the last quad only shrinks the total, so the order of the rest is unchanged.
  ASSERT_TRUE(atlas->removeQuadAtIndex(3));  // the last: nothing moves
  EXPECT_EQ(marks(*atlas, 3), (std::vector<float>{0, 1, 2}));
  ASSERT_TRUE(atlas->removeQuadAtIndex(0));
  EXPECT_EQ(marks(*atlas, 2), (std::vector<float>{1, 2}));
  ASSERT_TRUE(atlas->swapQuads(0, 1));
  EXPECT_EQ(marks(*atlas, 2), (std::vector<float>{2, 1}));

  atlas->increaseTotalQuadsWith(5);
  // The total rises from 2 to 7 because 7 still fits the capacity of 10.
  EXPECT_EQ(atlas->getTotalQuads(), 7);
  ASSERT_TRUE(atlas->resizeCapacity(4));
  // Shrinking the capacity below the total cuts the total down to the new capacity.
  EXPECT_EQ(atlas->getTotalQuads(), 4);
  EXPECT_EQ(atlas->getCapacity(), 4);
  ASSERT_TRUE(atlas->resizeCapacity(10));
  for (ssize_t i = 4; i < 10; ++i) {
    const PosColorTexQuad& q = atlas->getQuadsConst()[i];
    // Slots added by growing the capacity come zero-filled, so stale vertex data is never drawn.
    EXPECT_EQ(q.tl.colors.a, 0);
    EXPECT_EQ(q.br.vertices.x, 0);
  }
  EXPECT_EQ(atlas->description(), "<TextureAtlas | totalQuads = 4>");
}

TEST_F(TextureAtlasTest, IndicesOutsideTheSlotsAreRefused) {
  TextureAtlas* atlas = make(2);
  PosColorTexQuad q = marked(9);
  // Slot 2 is outside a capacity of 2, and -1 is outside any capacity.
  EXPECT_FALSE(atlas->updateQuad(&q, 2));
  EXPECT_FALSE(atlas->updateQuad(&q, -1));
  // Insertion is only allowed at or below the current total, here 0.
  EXPECT_FALSE(atlas->insertQuad(&q, 1));  // would leave a gap at 0
  EXPECT_FALSE(atlas->removeQuadAtIndex(0));
  ASSERT_TRUE(atlas->insertQuad(&q, 0));
  ASSERT_TRUE(atlas->insertQuad(&q, 0));
  EXPECT_FALSE(atlas->insertQuad(&q, 0));  // full
  EXPECT_FALSE(atlas->swapQuads(0, 2));
  EXPECT_EQ(atlas->getTotalQuads(), 2);
  atlas->increaseTotalQuadsWith(10);
  // A growth that would exceed the capacity is refused as a whole, so the total stays 2.
  EXPECT_EQ(atlas->getTotalQuads(), 2);
  GLCallCounter::reset();
  // Quads 1 and 2 would end at index 3, past the 2 in use, so nothing is drawn.
  atlas->drawNumberOfQuads(2, 1);
  EXPECT_EQ(GLCallCounter::counts().drawElements, 0u);
}

// Counts the caller hands over are compared with what is in use, never
// summed with it first: the ends of the ssize_t range are refused or clamped
// like any other count too large or too small.
TEST_F(TextureAtlasTest, CountsAtTheEndsOfTheRangeStayInsideTheChecks) {
  const ssize_t most = std::numeric_limits<ssize_t>::max();
  const ssize_t least = std::numeric_limits<ssize_t>::min();
  struct Grow {
    ssize_t amount;
    ssize_t total;
  } grows[] = {{most, 4}, {most - 1, 4}, {least, 0}, {least + 1, 0}, {-1, 1}, {1, 3}};
  for (const Grow& g : grows) {
    TextureAtlas* atlas = make(4);
    atlas->increaseTotalQuadsWith(2);
    atlas->increaseTotalQuadsWith(g.amount);
    EXPECT_EQ(atlas->getTotalQuads(), g.total) << g.amount;
  }
  struct Draw {
    ssize_t count, start;
  } draws[] = {{most, 1}, {1, most}, {most, most}, {least, 0}, {2, least}, {1, 3}};
  TextureAtlas* atlas = make(4);
  atlas->increaseTotalQuadsWith(3);
  for (const Draw& d : draws) {
    GLCallCounter::reset();
    ::testing::internal::CaptureStdout();
    atlas->drawNumberOfQuads(d.count, d.start);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(GLCallCounter::counts().drawElements, 0u) << d.count << " from " << d.start;
    // Every refused draw prints a line containing "refused", which is captured from stdout.
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
  }
}

// 16-bit indices address 65,536 vertices: 16,384 quads.
TEST_F(TextureAtlasTest, CapacityIsCappedWhereIndicesWouldWrap) {
  // Capacity requests above MAX_QUADS are capped to it both at initialization and on resize.
  TextureAtlas* atlas = make(TextureAtlas::MAX_QUADS + 100);
  EXPECT_EQ(atlas->getCapacity(), TextureAtlas::MAX_QUADS);
  ASSERT_TRUE(atlas->resizeCapacity(100));
  ASSERT_TRUE(atlas->resizeCapacity(TextureAtlas::MAX_QUADS * 2));
  EXPECT_EQ(atlas->getCapacity(), TextureAtlas::MAX_QUADS);
  atlas->increaseTotalQuadsWith(TextureAtlas::MAX_QUADS);
  PosColorTexQuad q = marked(1);
  // With every capped slot in use, the atlas is full and insertion fails.
  EXPECT_FALSE(atlas->insertQuad(&q, 0));
  TextureAtlas refused;
  EXPECT_FALSE(refused.initWithTexture(texture, -1));
}

class TextureAtlasPathTest : public TextureAtlasTest, public ::testing::WithParamInterface<bool> {};

// Three quads, then a change to one: the pixels follow on both GL paths and
// the counters see one batch per draw.
TEST_P(TextureAtlasPathTest, DrawsItsQuads) {
  // The parameter chooses the vertex array object path (true) or the plain path (false).
  GLStateTracker::setVertexArrayObjectsAllowed(GetParam());
  TextureAtlas* atlas = make(4);
  for (int i = 0; i < 3; ++i) {
    // Three 10 x 10 red quads at x = 0, 20 and 40 leave gaps between them, so (15, 5) must stay
    // clear.
    PosColorTexQuad q = quad(static_cast<float>(i * 20), 0, 10, 10, Color4B(255, 0, 0, 255));
    ASSERT_TRUE(atlas->updateQuad(&q, i));
  }
  drawThroughBatch(atlas);
  EXPECT_TRUE(near(readPixel(5, 5), {255, 0, 0, 255}));
  EXPECT_TRUE(near(readPixel(45, 5), {255, 0, 0, 255}));
  EXPECT_TRUE(near(readPixel(15, 5), kClear));
  EXPECT_EQ(renderer->getDrawnBatches(), 1);
  // Three quads at 6 indices each give 18 vertices.
  EXPECT_EQ(renderer->getDrawnVertices(), 18);

  PosColorTexQuad moved = quad(20, 30, 10, 10);
  // Only slot 1 changes; the quad now sits at (20, 30) in the default color, which renders white.
  atlas->updateQuad(&moved, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  drawThroughBatch(atlas);
  EXPECT_TRUE(near(readPixel(25, 35), kWhite));
  EXPECT_TRUE(near(readPixel(25, 5), kClear));
  EXPECT_TRUE(near(readPixel(45, 5), {255, 0, 0, 255}));

  // Only the last two, from the second.
  glClear(GL_COLOR_BUFFER_BIT);
  // Quads 1 and 2 only: the one at the origin stays clear.
  atlas->drawNumberOfQuads(2, 1);
  EXPECT_TRUE(near(readPixel(5, 5), kClear));
  EXPECT_TRUE(near(readPixel(25, 35), kWhite));
  // The global setting is restored so later tests run with vertex arrays allowed.
  GLStateTracker::setVertexArrayObjectsAllowed(true);
}

INSTANTIATE_TEST_SUITE_P(Paths, TextureAtlasPathTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The parameter becomes the test-name suffix, so each path reports
                           // separately.
                           return info.param ? "VertexArray" : "Plain";
                         });

TEST_F(TextureAtlasTest, DrawingNothingTouchesNeitherGLNorCounters) {
  TextureAtlas* atlas = make(3);
  GLCallCounter::reset();
  // With no quads in use, drawQuads returns before binding the texture or adding to the batch
  // count.
  atlas->drawQuads();
  EXPECT_EQ(GLCallCounter::counts().drawElements, 0u);
  EXPECT_EQ(GLCallCounter::counts().bindTexture, 0u);
  EXPECT_EQ(renderer->getDrawnBatches(), 0);
}

}  // namespace
}  // namespace test
}  // namespace vane
