/*
 * Shows the quit question with two buttons: quit plays the click and asks GameFlow to end the
 * game, while close plays the click and only dismisses the dialog.
 */
#include "game/QuitDialog.h"

#include <new>

#include "game/GameFlow.h"
#include "game/SoundPlayer.h"

QuitDialog* QuitDialog::create() { return created(new (std::nothrow) QuitDialog()); }

QuitDialog::~QuitDialog() = default;

bool QuitDialog::init() { return DialogLayer::init(); }

void QuitDialog::onEnter() {
  DialogLayer::onEnter();
  loadResources("dialog_quit.plist", "quit_bg.png");
  addBackground();
  addButton("quit_button_nor.png", "quit_button_hl.png", 0, -160, [this](vane::Ref* s) { onQuitClicked(s); });
  addButton("quit_close.png", "", 360, 290, [this](vane::Ref* s) { onCloseClicked(s); });
}

void QuitDialog::onExit() { DialogLayer::onExit(); }

void QuitDialog::onQuitClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  // Unlike the close button, this does not call close() first.
  GameFlow::getInstance()->quit();
}

void QuitDialog::onCloseClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  close();
}
