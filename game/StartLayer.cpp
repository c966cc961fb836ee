/*
 * Runs the start screen on a white layer. On entering, it listens for the back key and loads its
 * sheet. Once the sheet is in, the title drops, the buttons grow in after it, and the last button
 * to finish triggers the upgrade and rating checks. Decorations drift across in batches that are
 * renewed every minute. _dialogs tracks open dialogs, so the back key closes the newest one or,
 * with none open, offers to quit. Leaving unloads the sheet and removes the layer's listeners.
 */
#include "game/StartLayer.h"

#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerKeyboard.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/AnalyticsClient.h"
#include "game/DialogLayer.h"
#include "game/GameFlow.h"
#include "game/GameServiceClient.h"
#include "game/QuitDialog.h"
#include "game/RatingDialog.h"
#include "game/ScreenResources.h"
#include "game/SettingDialog.h"
#include "game/SoundPlayer.h"
#include "game/UpgradeDialog.h"
#include "game/UserDataStore.h"
#include "game/Utils.h"

namespace {

// How long the title takes to drop, and how long the buttons wait when there is no title.
constexpr float kTitleDuration = 1.0f;
// How long each button takes to grow and fade in.
constexpr float kButtonGrowth = 0.5f;
// Each decoration's lifetime, which is also the interval between batches.
constexpr float kDecorationLife = 60.0f;

}  // namespace

// The layer is initialised before it is autoreleased; it returns null when allocation or init
// fails.
StartLayer* StartLayer::create() {
  StartLayer* layer = new (std::nothrow) StartLayer();
  if (layer && layer->init()) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

// The scene is returned even when the layer could not be made, and then it is empty.
vane::Scene* StartLayer::createScene() {
  vane::Scene* scene = vane::Scene::create();
  StartLayer* layer = StartLayer::create();
  if (scene && layer) scene->addChild(layer, 0, kSceneTag);
  return scene;
}

// The sheet's texture stays cached when the screen goes; only its frames go.
StartLayer::StartLayer() : _resources(new ScreenResources({{"start.plist", "start.png"}}, {})) {}

// Loads still in flight were unbound when the layer left the stage.
StartLayer::~StartLayer() = default;

bool StartLayer::init() {
  // Opaque white, drawn under every child.
  if (!vane::LayerColor::initWithColor(vane::Color4B(255, 255, 255, 255))) return false;
  // A fresh init starts with no open dialogs on record.
  _dialogs.clear();
  return true;
}

void StartLayer::onEnter() {
  vane::LayerColor::onEnter();
  auto* keys = vane::EventListenerKeyboard::create();
  // Only the back key acts, and only on release.
  keys->onKeyReleased = [this](vane::EventKeyboard::KeyCode code, vane::Event*) {
    if (code == vane::EventKeyboard::KeyCode::KEY_BACK) onBackKey();
  };
  // The listener is bound to this layer, so onExit can remove it by target.
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
  // A sheet that fails to load is logged; the screen builds without its frames.
  _resources->load([this] {
    showTitle();
    addDecorations();
  });
}

void StartLayer::onExit() {
  vane::LayerColor::onExit();
  _resources->unload();
  getEventDispatcher()->removeEventListenersForTarget(this);
}

// ---------------------------------------------------------------------------
// Title and buttons.

StartLayer::Layout StartLayer::layoutFor(const vane::Size& visible, const vane::Vec2& origin, int deviceClass) {
  // The 3:2 phones get the title 60 lower and the buttons 20 higher.
  const bool low = deviceClass == 1 || deviceClass == 2;
  // With a visible size of 1080 by 1920 at origin 0, m is 960. Class 1 then gives title
  // (540,1440), play (400,760), help (820,760), setting (540,540) and best (540,320).
  const float w = visible.width;
  const float m = origin.y + visible.height / 2;
  const float shift = low ? 20.0f : 0.0f;
  Layout l;
  l.title = vane::Vec2(w / 2, m + (low ? 480 : 540));
  l.titleHi = vane::Vec2(w / 2 + 340, m + (low ? 680 : 740));
  l.play = vane::Vec2(w / 2 - 140, m - 220 + shift);
  l.help = vane::Vec2(w / 2 + 280, m - 220 + shift);
  l.setting = vane::Vec2(w / 2, m - 440 + shift);
  l.best = vane::Vec2(w / 2, m - 660 + shift);
  return l;
}

void StartLayer::showTitle() {
  vane::Director* director = vane::Director::getInstance();
  const Layout l = layoutFor(director->getVisibleSize(), director->getVisibleOrigin(), Utils::getDeviceClass());
  // Each call makes a fresh action, so the two sprites do not share one.
  auto drop = [] { return vane::EaseBackOut::create(vane::MoveBy::create(kTitleDuration, vane::Vec2(0, -kTitleDrop))); };
  vane::CallFunc* next = vane::CallFunc::create([this] { showButtons(); });
  if (vane::Sprite* title = ScreenResources::spriteFromFrame("start_title.png")) {
    // The title starts kTitleDrop above its landing spot, and the drop moves it down by exactly
    // that much.
    title->setPosition(l.title + vane::Vec2(0, kTitleDrop));
    addChild(title, 2, kTitleTag);
    // showButtons runs only after the title has landed.
    title->runAction(vane::Sequence::create(drop(), next, nullptr));
  } else {
    // The buttons still come when the title would have landed.
    runAction(vane::Sequence::create(vane::DelayTime::create(kTitleDuration), next, nullptr));
  }
  // The second title drops alongside the first, but nothing waits for it.
  if (vane::Sprite* hi = ScreenResources::spriteFromFrame("start_title_hi.png")) {
    hi->setPosition(l.titleHi + vane::Vec2(0, kTitleDrop));
    addChild(hi, 2, kTitleHiTag);
    hi->runAction(drop());
  }
}

// The button starts at a tenth of its size and fully transparent. After `delay` it grows and fades
// in together, then runs `then`; a null `then` ends the sequence there.
vane::MenuItemImage* StartLayer::makeButton(const std::string& stem, int tag, const vane::Vec2& at, float delay,
                                            vane::FiniteTimeAction* then) {
  vane::SpriteFrameCache* frames = vane::SpriteFrameCache::getInstance();
  // The item is made without pictures, and its frames are set afterwards.
  vane::MenuItemImage* item = vane::MenuItemImage::create();
  // A missing frame leaves that state without a picture (logged by the item).
  item->setNormalSpriteFrame(frames->getSpriteFrameByName(stem + "_nor.png"));
  item->setSelectedSpriteFrame(frames->getSpriteFrameByName(stem + "_hl.png"));
  item->setTag(tag);
  item->setPosition(at);
  item->setScale(0.1f);
  item->setOpacity(0);
  item->runAction(vane::Sequence::create(
      vane::DelayTime::create(delay),
      vane::Spawn::create(vane::EaseBackOut::create(vane::ScaleTo::create(kButtonGrowth, 1.0f)),
                          vane::FadeIn::create(kButtonGrowth), nullptr),
      then, nullptr));
  return item;
}

void StartLayer::showButtons() {
  vane::Director* director = vane::Director::getInstance();
  const Layout l = layoutFor(director->getVisibleSize(), director->getVisibleOrigin(), Utils::getDeviceClass());
  // Play and help start at 0.1 s, setting at 0.3 s and best at 0.5 s, so best finishes last.
  vane::MenuItemImage* play = makeButton("start_play", kPlayTag, l.play, 0.1f);
  play->setCallback([this](vane::Ref* s) { onPlayClicked(s); });
  vane::MenuItemImage* help = makeButton("start_help", kHelpTag, l.help, 0.1f);
  help->setCallback([this](vane::Ref* s) { onHelpClicked(s); });
  vane::MenuItemImage* setting = makeButton("start_setting", kSettingTag, l.setting, 0.3f);
  setting->setCallback([this](vane::Ref* s) { onSettingClicked(s); });
  // The last button to grow tells when all are there.
  vane::MenuItemImage* best = makeButton("start_best", kBestTag, l.best, 0.5f,
                                         vane::CallFunc::create([this] { onButtonsShown(); }));
  best->setCallback([this](vane::Ref* s) { onBestClicked(s); });
  // The menu sits at 0,0, so the item positions from layoutFor act as layer coordinates.
  vane::Menu* menu = vane::Menu::create(play, help, setting, best, nullptr);
  menu->setPosition(0, 0);
  addChild(menu, 2, kMenuTag);
}

void StartLayer::onButtonsShown() {
  _buttonsShown = true;
  // The upgrade dialog opens only when the latest revision from the analytics client counts as an
  // upgrade.
  if (isUpgradeAvailable(AnalyticsClient::getInstance()->getLatestRevision())) {
    openDialog(UpgradeDialog::create(), DialogLayer::kUpgradeTag);
  }
  // The rating dialog, when due, opens above the upgrade notice.
  GameFlow::getInstance()->checkRatingPrompt();
}

void StartLayer::onPlayClicked(vane::Ref*) {
  const bool watched = UserDataStore::getInstance()->isWatchGuide();
  // Until the guide has been watched, play leads to the guide instead of the game.
  GameFlow::getInstance()->changeScene(watched ? kSceneGame : kSceneGuide);
  SoundPlayer::getInstance()->playClick();
}

void StartLayer::onHelpClicked(vane::Ref*) {
  GameFlow::getInstance()->changeScene(kSceneGuide);
  SoundPlayer::getInstance()->playClick();
  AnalyticsClient::getInstance()->event("start", "help");
}

void StartLayer::onSettingClicked(vane::Ref*) {
  openDialog(SettingDialog::create(), DialogLayer::kSettingTag);
  SoundPlayer::getInstance()->playClick();
  AnalyticsClient::getInstance()->event("start", "setting");
}

void StartLayer::onBestClicked(vane::Ref*) {
  SoundPlayer::getInstance()->playClick();
  GameServiceClient::getInstance()->openLeaderboard();
  AnalyticsClient::getInstance()->event("start", "best");
}

// ---------------------------------------------------------------------------
// Dialogs.

void StartLayer::openDialog(vane::Node* dialog, int tag) { _dialogs.open(dialog, tag); }

void StartLayer::closeDialog(int tag) { _dialogs.close(tag); }

void StartLayer::showRatingDialog() { openDialog(RatingDialog::create(), DialogLayer::kStartRatingTag); }

void StartLayer::onBackKey() {
  // A last() of 0 means no dialog is open. Otherwise the newest dialog is closed, and the quit
  // dialog is not opened.
  if (_dialogs.last() != 0) {
    closeDialog(_dialogs.last());
    return;
  }
  openDialog(QuitDialog::create(), DialogLayer::kQuitTag);
}

// ---------------------------------------------------------------------------
// Decorations.

void StartLayer::addDecorations() {
  // Each batch has between 5 and 10 decorations.
  const int count = generate_random_in_range(5, 10);
  for (int i = 0; i < count; ++i) {
    // Every draw is taken, in order, even when the frame turns out missing.
    const int sx = generate_random_in_range(1, 1080);
    const int sy = generate_random_in_range(1, 1920);
    const int ex = generate_random_in_range(1, 1080);
    const int ey = generate_random_in_range(1, 1920);
    const int k = generate_random_in_range(1, 16);
    // The frame name comes from the draw: k of 3 asks for "start3.png".
    vane::Sprite* decoration = ScreenResources::spriteFromFrame("start" + std::to_string(k) + ".png");
    if (!decoration) continue;
    // The decoration starts invisible at its start point.
    decoration->setOpacity(0);
    decoration->setPosition(static_cast<float>(sx), static_cast<float>(sy));
    addChild(decoration, 0);
    // Over 60 s it moves to its end point and turns 720 degrees. It fades in over the first 2 s,
    // waits 58 s, fades out over the last 2 s, and then removes itself.
    decoration->runAction(vane::Sequence::create(
        vane::Spawn::create(
            vane::FadeIn::create(2.0f),
            vane::MoveTo::create(kDecorationLife, vane::Vec2(static_cast<float>(ex), static_cast<float>(ey))),
            vane::RotateBy::create(kDecorationLife, 720.0f),
            vane::Sequence::create(vane::DelayTime::create(kDecorationLife - 2), vane::FadeOut::create(2.0f), nullptr),
            nullptr),
        vane::RemoveSelf::create(true), nullptr));
  }
  // The method schedules itself again every kDecorationLife seconds, so a new batch arrives as the
  // old one leaves, for as long as the layer runs actions.
  runAction(vane::Sequence::create(vane::DelayTime::create(kDecorationLife),
                                   vane::CallFunc::create([this] { addDecorations(); }), nullptr));
}
