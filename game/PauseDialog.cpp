#include "game/PauseDialog.h"

#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "game/GameFlow.h"
#include "game/GameLayer.h"
#include "game/SoundPlayer.h"

PauseDialog* PauseDialog::create() { return created(new (std::nothrow) PauseDialog()); }

PauseDialog::~PauseDialog() = default;

bool PauseDialog::init() { return DialogLayer::init(); }

void PauseDialog::onEnter() {
  DialogLayer::onEnter();
  loadResources("dialog_pause.plist", "pause_bg.png");
  addBackground();
  addButton("pause_close.png", "", 360, 530, [this](vane::Ref* s) { onCloseClicked(s); });
  addButton("pause_home_nor.png", "pause_home_hl.png", 0, 240, [this](vane::Ref* s) { onHomeClicked(s); });
  addButton("pause_restart_nor.png", "pause_restart_hl.png", 0, -60, [this](vane::Ref* s) { onRestartClicked(s); });
  addMusicSwitch("pause", -275, -360, [this](vane::Ref* s) { onMusicClicked(s); });
  addEffectSwitch("pause", 0, -360, [this](vane::Ref* s) { onEffectClicked(s); });
  addButton("pause_help_nor.png", "pause_help_hl.png", 275, -360, [this](vane::Ref* s) { onHelpClicked(s); });
}

void PauseDialog::onExit() { DialogLayer::onExit(); }

void PauseDialog::onCloseClicked(vane::Ref*) {
  close();
  SoundPlayer::getInstance()->playClick();
}

void PauseDialog::leaveBoard(int scene) {
  GameLayer* board = runningBoard();
  if (!board) return;
  // The round is kept before the board goes, so the next visit restores it.
  board->saveRound();
  vane::Director* director = vane::Director::getInstance();
  GameFlow::getInstance()->changeScene(scene);
  if (!director->getNextScene()) {
    // The screen could not be shown: the round is kept and the player is back on the board.
    vane::log("pause dialog: screen %d could not be shown; the board stays", scene);
    close();
  }
}

void PauseDialog::onHomeClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  leaveBoard(kSceneStart);
}

void PauseDialog::onHelpClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  leaveBoard(kSceneGuide);
}

void PauseDialog::onRestartClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  GameLayer* board = runningBoard();
  close();
  if (!board) return;
  // The board's restart forgets the saved round and stops the old round's pending steps.
  board->restartRound();
}

void PauseDialog::onMusicClicked(vane::Ref* sender) { toggleMusic(sender, "pause"); }

void PauseDialog::onEffectClicked(vane::Ref* sender) { toggleEffect(sender, "pause"); }
