#pragma once
// Asks the player to rate the game. Rate (the store page) and never both
// store "rated_us", which ends the prompts; later and close leave it, so the
// prompt comes back at a later check point.
#include "game/DialogLayer.h"

class RatingDialog : public DialogLayer {
 public:
  // Autoreleased; null when initialisation fails.
  static RatingDialog* create();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void onRateClicked(vane::Ref* sender);
  void onLaterClicked(vane::Ref* sender);
  void onNeverClicked(vane::Ref* sender);
  void onCloseClicked(vane::Ref* sender);

 protected:
  RatingDialog() = default;
  ~RatingDialog() override;
};
