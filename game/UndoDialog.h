#pragma once
// Tells the player that no undo is left: an OK button and a close button.
#include "game/DialogLayer.h"

class UndoDialog : public DialogLayer {
 public:
  // Autoreleased; null when initialisation fails.
  static UndoDialog* create();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void onButtonClicked(vane::Ref* sender);
  void onCloseClicked(vane::Ref* sender);

 protected:
  UndoDialog() = default;
  ~UndoDialog() override;
};
