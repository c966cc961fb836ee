#pragma once
// Asks before the game ends: quit, or close and stay.
#include "game/DialogLayer.h"

class QuitDialog : public DialogLayer {
 public:
  // Autoreleased; null when initialisation fails.
  static QuitDialog* create();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void onQuitClicked(vane::Ref* sender);
  void onCloseClicked(vane::Ref* sender);

 protected:
  QuitDialog() = default;
  ~QuitDialog() override;
};
