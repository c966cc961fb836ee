/*
 * Builds the guide-end dialog on top of DialogLayer. Resources, the background, the start button
 * and the hand are all added in onEnter rather than in init. The button plays a click and then
 * switches to the game scene.
 */
#include "game/GuideGoDialog.h"

#include <new>

#include "engine/scene/ActionInterval.h"
#include "engine/scene/Sprite.h"
#include "game/GameFlow.h"
#include "game/SoundPlayer.h"

GuideGoDialog* GuideGoDialog::create() { return created(new (std::nothrow) GuideGoDialog()); }

GuideGoDialog::~GuideGoDialog() = default;

bool GuideGoDialog::init() { return DialogLayer::init(); }

void GuideGoDialog::onEnter() {
  DialogLayer::onEnter();
  loadResources("dialog_guide_go.plist", "guide_go_bg.png");
  addBackground();
  addButton("guide_go_button_nor.png", "guide_go_button_hl.png", 0, -300, [this](vane::Ref* s) { onGoClicked(s); });

  vane::Sprite* hand = spriteFromFrame("guide_go_hand.png");
  // Without the hand frame the dialog still works, with only its button.
  if (!hand) return;
  const vane::Vec2 c = centre();
  const vane::Vec2 from(c.x - 200, c.y - 100);
  hand->setScale(0.8f);
  hand->setRotation(-20.0f);
  hand->setOpacity(0);
  hand->setPosition(from);
  addChild(hand, 1, kHandTag);
  // Each round waits 0.6 s, fades in, slides 500 points right in 1.5 s, fades out and jumps back,
  // so one round takes 3.1 s.
  hand->runAction(vane::RepeatForever::create(vane::Sequence::create(
      vane::DelayTime::create(0.6f), vane::FadeIn::create(0.5f), vane::MoveTo::create(1.5f, vane::Vec2(c.x + 300, c.y - 100)),
      vane::FadeOut::create(0.5f), vane::MoveTo::create(0.0f, from), nullptr)));
}

void GuideGoDialog::onExit() { DialogLayer::onExit(); }

void GuideGoDialog::onGoClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  GameFlow::getInstance()->changeScene(kSceneGame);
}
