#pragma once
// The board's pause dialog: close, home (keeps the round), restart (a fresh
// round), and the music and sound-effect switches.
#include "game/DialogLayer.h"

class PauseDialog : public DialogLayer {
 public:
  // Autoreleased; null when initialisation fails.
  static PauseDialog* create();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void onCloseClicked(vane::Ref* sender);
  void onHomeClicked(vane::Ref* sender);
  void onRestartClicked(vane::Ref* sender);
  void onMusicClicked(vane::Ref* sender);
  void onEffectClicked(vane::Ref* sender);

 protected:
  PauseDialog() = default;
  ~PauseDialog() override;
};
