#pragma once
// The start screen's settings: close, the music and sound-effect switches,
// the store's rating page and the feedback mail. Rating and mail leave the
// dialog open. Its help item is built but never shown, so it never answers.
#include "game/DialogLayer.h"

class SettingDialog : public DialogLayer {
 public:
  // Autoreleased; null when initialisation fails.
  static SettingDialog* create();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void onCloseClicked(vane::Ref* sender);
  void onMusicClicked(vane::Ref* sender);
  void onEffectClicked(vane::Ref* sender);
  void onRateClicked(vane::Ref* sender);
  void onEmailClicked(vane::Ref* sender);
  void onHelpClicked(vane::Ref* sender);

 protected:
  SettingDialog() = default;
  ~SettingDialog() override;
};
