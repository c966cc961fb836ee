#pragma once
// The board's pause dialog: close, home (keeps the round and goes to the
// start screen), restart (a fresh round), the music and sound-effect
// switches, and help (keeps the round and goes to the guide).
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
  void onHelpClicked(vane::Ref* sender);

 protected:
  PauseDialog() = default;
  ~PauseDialog() override;

 private:
  // Saves the board's round and changes to `scene`; nothing without a board.
  void leaveBoard(int scene);
};
