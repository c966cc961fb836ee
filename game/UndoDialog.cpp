/*
 * Builds the no-undo-left notice each time it enters the scene: its sprite sheet and background,
 * an OK button below centre and a close button at the top right. Both buttons play the click sound
 * and close the dialog.
 */
#include "game/UndoDialog.h"

#include <new>

#include "game/SoundPlayer.h"

UndoDialog* UndoDialog::create() { return created(new (std::nothrow) UndoDialog()); }

UndoDialog::~UndoDialog() = default;

bool UndoDialog::init() { return DialogLayer::init(); }

void UndoDialog::onEnter() {
  DialogLayer::onEnter();
  loadResources("dialog_undo.plist", "undo_bg.png");
  addBackground();
  addButton("undo_button_nor.png", "undo_button_hl.png", 0, -260, [this](vane::Ref* s) { onButtonClicked(s); });
  addButton("undo_close.png", "", 360, 345, [this](vane::Ref* s) { onCloseClicked(s); });
}

void UndoDialog::onExit() { DialogLayer::onExit(); }

// The OK button and the close button behave the same, since the notice offers the player no
// choice.
void UndoDialog::onButtonClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  close();
}

void UndoDialog::onCloseClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  close();
}
