#include <gtest/gtest.h>

#include "engine/foundation/Director.h"
#include "engine/foundation/ModelViewStack.h"

namespace vane {
namespace {

Mat4 translation(float x) {
  Mat4 m;
  Mat4::createTranslation(x, 0, 0, &m);
  return m;
}

TEST(ModelViewStack, AReferencedLevelShowsTheMatrixAndIsNeverWritten) {
  ModelViewStack stack;
  Mat4 nodeMatrix = translation(5);
  stack.pushReference(nodeMatrix);
  EXPECT_EQ(stack.depth(), 2u);
  EXPECT_EQ(stack.top(), nodeMatrix);
  nodeMatrix = translation(6);  // the level follows the matrix it points at
  EXPECT_EQ(stack.top(), translation(6));
  // A load on a referenced level copies; the node's matrix stays as it was.
  stack.load(translation(7));
  EXPECT_EQ(stack.top(), translation(7));
  EXPECT_EQ(nodeMatrix, translation(6));
  // An ordinary push above it copies the top, and pops unwind in order.
  stack.push();
  stack.load(translation(8));
  EXPECT_EQ(stack.top(), translation(8));
  EXPECT_TRUE(stack.pop());
  EXPECT_EQ(stack.top(), translation(7));
  EXPECT_TRUE(stack.pop());
  EXPECT_EQ(stack.top(), Mat4::IDENTITY);
  EXPECT_FALSE(stack.pop()) << "the bottom level stays";
  EXPECT_EQ(stack.depth(), 1u);
}

TEST(ModelViewStack, ManyOwnedLevelsKeepTheirMatrices) {
  // Owned levels must not move when more are pushed (they are pointed at).
  ModelViewStack stack;
  for (int i = 1; i <= 200; ++i) {
    stack.push();
    stack.load(translation(static_cast<float>(i)));
  }
  for (int i = 200; i >= 1; --i) {
    EXPECT_EQ(stack.top(), translation(static_cast<float>(i)));
    stack.pop();
  }
}

}  // namespace
}  // namespace vane
