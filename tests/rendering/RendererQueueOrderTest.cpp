/*
 * Checks the renderer's queue rules with custom commands that append a letter to a string when
 * they run. Commands run by global order: negatives first, then zeros in the order they were
 * added, then positives. A render before initGLView empties the queue without running anything. A
 * queue made with createRenderQueue is reached only through a group command, so commands pushed
 * into it alone never run.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/rendering/CustomCommand.h"
#include "engine/rendering/Renderer.h"

namespace vane {
namespace {

TEST(Renderer, RunsCommandsNegativeThenVisitOrderThenPositiveAndForgetsThem) {
  Renderer renderer;
  std::string order;
  CustomCommand commands[5];
  const float orders[5] = {2, 0, -1, 0, -3};
  const char names[5] = {'a', 'b', 'c', 'd', 'e'};
  for (int i = 0; i < 5; ++i) {
    commands[i].init(orders[i]);
    commands[i].func = [&order, c = names[i]] { order += c; };
  }
  // Before the GL view exists nothing is drawn, but the queue still empties.
  for (auto& c : commands) renderer.addCommand(&c);
  renderer.render();
  EXPECT_EQ(order, "");
  EXPECT_EQ(renderer.getQueuedCommandCount(), 0u);

  renderer.initGLView();
  for (auto& c : commands) renderer.addCommand(&c);
  renderer.render();
  // The orders are 2, 0, -1, 0, -3 for a to e. That gives -3 (e), then -1 (c), then the zeros b
  // and d in the order they were added, then 2 (a).
  EXPECT_EQ(order, "ecbda");
  EXPECT_EQ(renderer.getQueuedCommandCount(), 0u);
}

TEST(Renderer, GroupsCollectCommandsInTheirOwnQueue) {
  Renderer renderer;
  renderer.initGLView();
  std::string order;
  CustomCommand inGroup, outside;
  inGroup.func = [&] { order += "g"; };
  outside.func = [&] { order += "o"; };
  const int queue = renderer.createRenderQueue();
  renderer.pushGroup(queue);
  renderer.addCommand(&inGroup);
  renderer.popGroup(queue);
  renderer.popGroup(0);  // popping the base group does nothing
  renderer.addCommand(&outside);
  EXPECT_EQ(renderer.getQueuedCommandCount(), 2u);
  renderer.render();
  EXPECT_EQ(order, "o") << "a group's queue is drawn only through its group command";
  EXPECT_EQ(renderer.getQueuedCommandCount(), 0u);
}

}  // namespace
}  // namespace vane
