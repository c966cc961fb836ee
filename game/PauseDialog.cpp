#include "game/PauseDialog.h"

#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/scene/MenuItem.h"
#include "game/GameFlow.h"
#include "game/GameLayer.h"
#include "game/SoundPlayer.h"
#include "game/UserDataStore.h"

PauseDialog* PauseDialog::create() {
  PauseDialog* dialog = new (std::nothrow) PauseDialog();
  if (dialog && dialog->init()) {
    dialog->autorelease();
    return dialog;
  }
  delete dialog;
  return nullptr;
}

PauseDialog::~PauseDialog() = default;

bool PauseDialog::init() { return DialogLayer::init(); }

void PauseDialog::onEnter() {
  DialogLayer::onEnter();
  loadResources("dialog_pause.plist", "pause_bg.png");
  addBackground();
  addButton("pause_close.png", "", 360, 530, [this](vane::Ref* s) { onCloseClicked(s); });
  addButton("pause_home_nor.png", "pause_home_hl.png", 0, 240, [this](vane::Ref* s) { onHomeClicked(s); });
  addButton("pause_restart_nor.png", "pause_restart_hl.png", 0, -60, [this](vane::Ref* s) { onRestartClicked(s); });
  const bool music = UserDataStore::getInstance()->isMusicOn();
  addButton(music ? "pause_music_on_nor.png" : "pause_music_off_nor.png",
            music ? "pause_music_on_hl.png" : "pause_music_off_hl.png", -275, -360,
            [this](vane::Ref* s) { onMusicClicked(s); });
  const bool effects = UserDataStore::getInstance()->isEffectOn();
  addButton(effects ? "pause_sfx_on_nor.png" : "pause_sfx_off_nor.png",
            effects ? "pause_sfx_on_hl.png" : "pause_sfx_off_hl.png", 0, -360,
            [this](vane::Ref* s) { onEffectClicked(s); });
  // The help button leads to the guide, which this build does not have yet.
  vane::log("pause dialog: no guide yet; the help button is left out");
}

void PauseDialog::onExit() { DialogLayer::onExit(); }

void PauseDialog::onCloseClicked(vane::Ref*) {
  close();  // may release this dialog: nothing of it is used after
  SoundPlayer::getInstance()->playClick();
}

void PauseDialog::onHomeClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  GameLayer* board = runningBoard();
  if (!board) return;
  board->saveRound();
  GameFlow::getInstance()->changeScene(kSceneStart);
}

void PauseDialog::onRestartClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  GameLayer* board = runningBoard();
  close();  // may release this dialog: nothing of it is used after
  if (!board) return;
  board->clearSavedRound();
  board->startRound();
}

void PauseDialog::onMusicClicked(vane::Ref* sender) {
  UserDataStore* store = UserDataStore::getInstance();
  SoundPlayer* sound = SoundPlayer::getInstance();
  auto* item = dynamic_cast<vane::MenuItemImage*>(sender);
  if (store->isMusicOn()) {
    sound->turnMusicOff();
    store->setMusicOn(false);
    if (item) setItemFrames(item, "pause_music_off_nor.png", "pause_music_off_hl.png");
  } else {
    sound->turnMusicOn();
    store->setMusicOn(true);
    if (item) setItemFrames(item, "pause_music_on_nor.png", "pause_music_on_hl.png");
  }
  sound->playClick();
}

void PauseDialog::onEffectClicked(vane::Ref* sender) {
  UserDataStore* store = UserDataStore::getInstance();
  SoundPlayer* sound = SoundPlayer::getInstance();
  auto* item = dynamic_cast<vane::MenuItemImage*>(sender);
  if (store->isEffectOn()) {
    sound->turnEffectOff();
    store->setEffectOn(false);
    if (item) setItemFrames(item, "pause_sfx_off_nor.png", "pause_sfx_off_hl.png");
  } else {
    sound->turnEffectOn();
    store->setEffectOn(true);
    if (item) setItemFrames(item, "pause_sfx_on_nor.png", "pause_sfx_on_hl.png");
  }
  sound->playClick();
}
