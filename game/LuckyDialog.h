#pragma once
// The lucky-reshuffle notice. States 0, 1 and 2 show while a reshuffle runs
// and tell how many remain after it (2, 1, 0); they have no button and the
// board removes them. State 3 says none is left and has one button that
// closes it.
#include "game/DialogLayer.h"

class LuckyDialog : public DialogLayer {
 public:
  // Autoreleased; null when initialisation fails or `state` is outside 0 to 3.
  static LuckyDialog* create(int state);

  bool init() override;
  void onEnter() override;
  void onExit() override;

  int getState() const { return _state; }
  void onButtonClicked(vane::Ref* sender);

 protected:
  LuckyDialog() = default;
  ~LuckyDialog() override;

 private:
  int _state = 0;
};
