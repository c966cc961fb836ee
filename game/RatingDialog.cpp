/*
 * Asks the player to rate the game with rate, later, never and close buttons; each plays the click
 * and closes the dialog. Rate also opens the rating page through the platform bridge, and both
 * rate and never record the player as rated in the user data store, while later and close leave
 * that record untouched.
 */
#include "game/RatingDialog.h"

#include <new>

#include "game/SoundPlayer.h"
#include "game/platform/LinuxHelperBridge.h"
#include "game/UserDataStore.h"

RatingDialog* RatingDialog::create() { return created(new (std::nothrow) RatingDialog()); }

RatingDialog::~RatingDialog() = default;

bool RatingDialog::init() { return DialogLayer::init(); }

void RatingDialog::onEnter() {
  DialogLayer::onEnter();
  loadResources("dialog_rating.plist", "rating_bg.png");
  addBackground();
  addButton("rating_us_nor.png", "rating_us_hl.png", 0, -400, [this](vane::Ref* s) { onRateClicked(s); });
  addButton("rating_later_nor.png", "rating_later_hl.png", 200, -180, [this](vane::Ref* s) { onLaterClicked(s); });
  addButton("rating_reject_nor.png", "rating_reject_hl.png", -200, -180,
            [this](vane::Ref* s) { onNeverClicked(s); });
  addButton("rating_close.png", "", 360, 490, [this](vane::Ref* s) { onCloseClicked(s); });
}

void RatingDialog::onExit() { DialogLayer::onExit(); }

void RatingDialog::onRateClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  close();
  // The dialog is closed before the rating page opens.
  LinuxHelperBridge::getInstance()->openRatingPage();
  UserDataStore::getInstance()->setRatedUs(true);
}

void RatingDialog::onLaterClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  close();
}

void RatingDialog::onNeverClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  close();
  // Stores the same flag as rating, without opening the page.
  UserDataStore::getInstance()->setRatedUs(true);
}

void RatingDialog::onCloseClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  close();
}
