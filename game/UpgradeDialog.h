#pragma once
// Tells the player a newer version is out: upgrade (the store page) or close.
#include "game/DialogLayer.h"

class UpgradeDialog : public DialogLayer {
 public:
  // Autoreleased; null when initialisation fails.
  static UpgradeDialog* create();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void onUpgradeClicked(vane::Ref* sender);
  void onCloseClicked(vane::Ref* sender);

 protected:
  UpgradeDialog() = default;
  ~UpgradeDialog() override;
};
