#pragma once
// The three-step guide: a board like the board screen's, in the guide's own
// frames, with a fixed start (a 1 and a 2) where only the path each step
// prescribes can be drawn, while a title, blinking arrows and a moving hand
// show it. Step 1 merges the 1 into the 2, step 2 moves the 3 up, step 3
// merges a chain 1, 2, 3 into a 4. A skip button leaves for the board at any
// time. It runs on the board's pieces (BoardLayout, BoardView, PathInput,
// PathApplier) with the guide's style and a scripted path rule.
#include <functional>
#include <string>

#include "engine/foundation/Vec2.h"
#include "game/BoardScreen.h"

namespace vane {
class Scene;
}

class GuideLayer : public BoardScreen {
 public:
  using Cell = BoardRules::Cell;

  static constexpr int kSceneTag = 104;
  // Child tags: the background, the step's title, its arrows and hand, the skip menu.
  enum ChildTag { kBackgroundTag = 54, kTitleTag, kArrowTag, kSecondArrowTag, kHandTag, kSkipMenuTag };
  static constexpr int kSteps = 3;

  static GuideLayer* create();
  // A scene holding a new guide at z 0 under kSceneTag.
  static vane::Scene* createScene();

  void onEnter() override;

  // The step being played, 0 to 2.
  int getGuideStep() const { return _guideStep; }
  // The end: the guide-end dialog (tag 212), whose button starts the game.
  void showGuideGoDialog();

 protected:
  GuideLayer();
  ~GuideLayer() override;

 private:
  void onResourcesLoaded() override;
  void resetGuide();
  void startGuide();
  void createSkipButton();
  void onSkipClicked();
  bool canAddToPath(const Cell& cell) const;
  void onPathLifted();
  void onPathApplied();
  void nextStep();
  // Drops a title frame in from above; `then` runs `hold` seconds after it lands.
  void showTitle(const std::string& frame, float hold, const std::function<void()>& then);
  void showStepTitle(int step);
  void showStepDone(int step);
  void showStepHints(int step);
  void removeHints();
  // The hand's points: a cell's left edge plus `dx`, at its bottom.
  vane::Vec2 handPoint(int x, int y, float dx) const;

  int _guideStep = 0;
};
