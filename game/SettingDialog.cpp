/*
 * Builds the start screen's settings dialog on DialogLayer. onEnter loads its sheet and adds the
 * background, the close button, the two sound switches, and the rating and mail buttons, each
 * wired to a handler. Close ends the dialog with a click. The switches hand the click to
 * DialogLayer's toggles. Rating and mail reach the platform bridge and leave the dialog open.
 */
#include "game/SettingDialog.h"

#include <new>

#include "engine/scene/MenuItem.h"
#include "game/GameFlow.h"
#include "game/SoundPlayer.h"
#include "game/platform/LinuxHelperBridge.h"

SettingDialog* SettingDialog::create() { return created(new (std::nothrow) SettingDialog()); }

SettingDialog::~SettingDialog() = default;

bool SettingDialog::init() { return DialogLayer::init(); }

void SettingDialog::onEnter() {
  DialogLayer::onEnter();
  loadResources("dialog_setting.plist", "setting_bg.png");
  addBackground();
  addButton("setting_close.png", "", 360, 420, [this](vane::Ref* s) { onCloseClicked(s); });
  // The "setting" prefix here must match the one passed to toggleMusic and toggleEffect, so each
  // switch finds its own frames.
  addMusicSwitch("setting", -275, -320, [this](vane::Ref* s) { onMusicClicked(s); });
  addEffectSwitch("setting", 0, -320, [this](vane::Ref* s) { onEffectClicked(s); });
  addButton("setting_rate_nor.png", "setting_rate_hl.png", 0, 160, [this](vane::Ref* s) { onRateClicked(s); });
  addButton("setting_email_nor.png", "setting_email_hl.png", 0, -80, [this](vane::Ref* s) { onEmailClicked(s); });
  // Help is reached from the start screen itself; this item is kept out of sight and out of reach.
  addItem("setting_help_nor.png", "setting_help_hl.png", [this](vane::Ref* s) { onHelpClicked(s); })
      ->setVisible(false);
}

void SettingDialog::onExit() { DialogLayer::onExit(); }

void SettingDialog::onCloseClicked(vane::Ref*) {
  // The dialog is closed before the click sound plays.
  close();
  SoundPlayer::getInstance()->playClick();
}

void SettingDialog::onMusicClicked(vane::Ref* sender) { toggleMusic(sender, "setting"); }

void SettingDialog::onEffectClicked(vane::Ref* sender) { toggleEffect(sender, "setting"); }

void SettingDialog::onRateClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  LinuxHelperBridge::getInstance()->openRatingPage();
}

void SettingDialog::onEmailClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  LinuxHelperBridge::getInstance()->sendFeedbackMail();
}

void SettingDialog::onHelpClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  // Leaves the start screen for the guide scene.
  GameFlow::getInstance()->changeScene(kSceneGuide);
}
