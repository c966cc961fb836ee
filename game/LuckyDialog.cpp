/*
 * Builds the lucky-reshuffle notice for one of four states: create checks the state before
 * allocating, and onEnter picks the background by state, loading the dialog sheet and adding the
 * closing button only for state 3.
 */
#include "game/LuckyDialog.h"

#include <new>

#include "engine/foundation/Log.h"

namespace {
const char* const kBackgrounds[] = {"lucky2_bg.png", "lucky1_bg.png", "lucky0_bg.png", "lucky_post_bg.png"};
}  // namespace

LuckyDialog* LuckyDialog::create(int state) {
  // Rejecting here keeps kBackgrounds[_state] in onEnter within its four entries.
  if (state < 0 || state > 3) {
    vane::log("lucky dialog: no state %d", state);
    return nullptr;
  }
  LuckyDialog* dialog = new (std::nothrow) LuckyDialog();
  if (dialog) dialog->_state = state;
  return created(dialog);
}

LuckyDialog::~LuckyDialog() = default;

bool LuckyDialog::init() { return DialogLayer::init(); }

void LuckyDialog::onEnter() {
  DialogLayer::onEnter();
  loadResources(_state == 3 ? "dialog_lucky.plist" : "", kBackgrounds[_state]);
  addBackground();
  if (_state == 3) {
    // The button sits at offset (0, -280) and closes the notice through onButtonClicked.
    addButton("lucky_button_nor.png", "lucky_button_hl.png", 0, -280, [this](vane::Ref* s) { onButtonClicked(s); });
  }
}

void LuckyDialog::onExit() { DialogLayer::onExit(); }

// No click here: the notice just goes.
void LuckyDialog::onButtonClicked(vane::Ref*) { close(); }
