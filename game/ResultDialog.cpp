/*
 * Builds the end-of-round dialog on DialogLayer. create stores the four numbers before init.
 * onEnter, not init, loads the sheet and adds the background, the two buttons that grow in place,
 * and the four number and badge children that drop in from above. The number labels are then
 * shrunk so each ends before its badge. Again closes the dialog and starts a round on the running
 * board. Share records an analytics event only when sharing reports success.
 */
#include "game/ResultDialog.h"

#include <new>

#include "engine/foundation/Log.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "game/AnalyticsClient.h"
#include "game/GameLayer.h"
#include "game/LabelFit.h"
#include "game/SoundPlayer.h"
#include "game/UserDataStore.h"
#include "game/Utils.h"
#include "game/platform/LinuxHelperBridge.h"

// The fields are set only when allocation succeeded; created gets the pointer either way.
ResultDialog* ResultDialog::create(int score, int highest, int bestScore, int bestNumber) {
  ResultDialog* dialog = new (std::nothrow) ResultDialog();
  if (dialog) {
    dialog->_score = score;
    dialog->_highest = highest;
    dialog->_bestScore = bestScore;
    dialog->_bestNumber = bestNumber;
  }
  return created(dialog);
}

ResultDialog::~ResultDialog() = default;

bool ResultDialog::init() { return DialogLayer::init(); }

void ResultDialog::popIn(vane::MenuItemImage* item, float dy, float delay) {
  const vane::Vec2 c = centre();
  item->stopAllActions();  // the buttons do not drop: they grow in place
  // popIn places the item itself, so `dy` must repeat the y offset given to addButton (-230 and
  // -450).
  item->setPosition(c.x, c.y + dy);
  item->setScale(0.1f);
  item->setVisible(false);
  // The item waits `delay`, shows, then eases from a tenth to full size over 0.3 s; again starts
  // at 0.6 s and share at 0.8 s.
  item->runAction(vane::Sequence::create(vane::DelayTime::create(delay), vane::Show::create(),
                                         vane::EaseBackOut::create(vane::ScaleTo::create(0.3f, 1.0f)), nullptr));
}

void ResultDialog::onEnter() {
  DialogLayer::onEnter();
  loadResources("dialog_result.plist", "result_bg.png");
  addBackground();
  popIn(addButton("result_again_nor.png", "result_again_hl.png", 0, -230, [this](vane::Ref* s) { onAgainClicked(s); }),
        -230, 0.6f);
  popIn(addButton("result_share_nor.png", "result_share_hl.png", 0, -450, [this](vane::Ref* s) { onShareClicked(s); }),
        -450, 0.8f);

  const vane::Vec2 c = centre();
  // Each node starts kDropHeight above its spot and is handed to drop. A null node from a failed
  // font or a missing frame is skipped, so its tag never exists.
  auto place = [this, &c](vane::Node* node, float dx, float dy, int tag) {
    if (!node) return;
    node->setPosition(c.x + dx, c.y + dy + kDropHeight);
    addChild(node, 2, tag);
    drop(node);
  };
  auto label = [](const char* font, int value) -> vane::Node* {
    vane::Label* l = vane::Label::createWithBMFont(font, Utils::to_string(value), vane::TextHAlignment::LEFT, 0,
                                                   vane::Vec2(0, 0));
    if (!l) vane::log("result dialog: the font \"%s\" could not be loaded", font);
    return l;
  };
  place(label("result_score_current.fnt", _score), 40, 290, kScoreLabelTag);
  // The frame name comes from the number: a highest of 7 asks for "result_c7.png", and a missing
  // frame gives null.
  place(spriteFromFrame("result_c" + std::to_string(_highest) + ".png"), 300, 265, kHighestBadgeTag);
  place(label("result_score_best.fnt", _bestScore), 80, 65, kBestLabelTag);
  place(spriteFromFrame("result_b" + std::to_string(_bestNumber) + ".png"), 280, 60, kBestBadgeTag);
  // A long number is drawn smaller so that it ends before its badge.
  const std::pair<int, int> numberAndBadge[] = {{kScoreLabelTag, kHighestBadgeTag}, {kBestLabelTag, kBestBadgeTag}};
  // A pair is fitted only when both children were added; otherwise the number keeps its size.
  for (const auto& pair : numberAndBadge) {
    vane::Node* number = getChildByTag(pair.first);
    vane::Node* badge = getChildByTag(pair.second);
    // The label is fitted at scale 1 against the badge's left edge less LabelFit::kGap.
    if (number && badge) LabelFit::fit(number, 1.0f, -LabelFit::kNoLimit, LabelFit::leftEdge(badge) - LabelFit::kGap);
  }
}

void ResultDialog::onExit() { DialogLayer::onExit(); }

void ResultDialog::onAgainClicked(vane::Ref*) {
  // The board is fetched before close, because nothing of this dialog may be touched afterwards;
  // it is null when no board is running.
  GameLayer* board = runningBoard();
  close();  // may release this dialog: nothing of it is used after
  if (board) board->startRound();
  SoundPlayer::getInstance()->playClick();
}

void ResultDialog::onShareClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  // The records are kept before this dialog opens, so the best score counts this round.
  const int best = UserDataStore::getInstance()->getBestScore();
  // The event is sent only when socialShare returns true.
  if (AnalyticsClient::getInstance()->socialShare(LinuxHelperBridge::getInstance()->isChineseLanguage(), best)) {
    AnalyticsClient::getInstance()->event("game_share");
  }
}
