#pragma once
// The end of a round: the round's score and highest number, the best score
// and best number, and the again button (a new round). The share button shows
// but sharing is not in this build: it clicks and says so in the log.
#include "game/DialogLayer.h"

class ResultDialog : public DialogLayer {
 public:
  // Autoreleased; null when initialisation fails.
  static ResultDialog* create(int score, int highest, int bestScore, int bestNumber);

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void onAgainClicked(vane::Ref* sender);
  void onShareClicked(vane::Ref* sender);

  int getScore() const { return _score; }
  int getHighest() const { return _highest; }
  int getBestScore() const { return _bestScore; }
  int getBestNumber() const { return _bestNumber; }

  // Children besides the background and the menu.
  static constexpr int kScoreLabelTag = 2;
  static constexpr int kHighestBadgeTag = 3;
  static constexpr int kBestLabelTag = 4;
  static constexpr int kBestBadgeTag = 5;

 protected:
  ResultDialog() = default;
  ~ResultDialog() override;

 private:
  // A button at its final place, a tenth of its size and hidden until `delay`
  // has passed, then growing to full size.
  void popIn(vane::MenuItemImage* item, float dy, float delay);

  int _score = 0;
  int _highest = 0;
  int _bestScore = 0;
  int _bestNumber = 0;
};
