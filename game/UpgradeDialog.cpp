/*
 * Builds the upgrade notice each time it enters the scene: background, an upgrade button below
 * centre and a close button near the top right. Upgrade closes the dialog, plays the click, then
 * asks the platform helper to open the upgrade page. Close only clicks and closes.
 */
#include "game/UpgradeDialog.h"

#include <new>

#include "game/SoundPlayer.h"
#include "game/platform/LinuxHelperBridge.h"

UpgradeDialog* UpgradeDialog::create() { return created(new (std::nothrow) UpgradeDialog()); }

UpgradeDialog::~UpgradeDialog() = default;

bool UpgradeDialog::init() { return DialogLayer::init(); }

void UpgradeDialog::onEnter() {
  DialogLayer::onEnter();
  loadResources("dialog_upgrade.plist", "upgrade_bg.png");
  addBackground();
  addButton("upgrade_button_nor.png", "upgrade_button_hl.png", 0, -230,
            [this](vane::Ref* s) { onUpgradeClicked(s); });
  addButton("upgrade_close.png", "", 360, 295, [this](vane::Ref* s) { onCloseClicked(s); });
}

void UpgradeDialog::onExit() { DialogLayer::onExit(); }

void UpgradeDialog::onUpgradeClicked(vane::Ref*) {
  // Closing comes before the sound and the page request, unlike the close button's order.
  close();
  SoundPlayer::getInstance()->playClick();
  LinuxHelperBridge::getInstance()->openUpgradePage();
}

void UpgradeDialog::onCloseClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  close();
}
