#pragma once
// The end of the guide: one button that starts the game, and a hand that
// keeps sliding across it. There is no close button.
#include "game/DialogLayer.h"

class GuideGoDialog : public DialogLayer {
 public:
  // Autoreleased; null when initialisation fails.
  static GuideGoDialog* create();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void onGoClicked(vane::Ref* sender);

  // The pointing hand, a child of the dialog.
  static constexpr int kHandTag = 2;

 protected:
  GuideGoDialog() = default;
  ~GuideGoDialog() override;
};
