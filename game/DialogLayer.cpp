/*
 * Implements the base of the modal dialogs: a black layer at alpha 128 that adds a swallowing
 * touch listener on enter and removes it on exit, together with the sheet and background that
 * loadResources loaded. Subclasses call loadResources, then addBackground and addButton or
 * addItem. Every button goes into one menu that is made on first use. The background and the
 * dropping buttons start kDropHeight above their place and slide down through drop. Closing is
 * routed to whichever screen of the running scene is found by its scene tag, and the music and
 * effect switches flip the stored state through the sound player.
 */
#include "game/DialogLayer.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/GameLayer.h"
#include "game/GuideLayer.h"
#include "game/StartLayer.h"
#include "game/SoundPlayer.h"
#include "game/UserDataStore.h"

// Lets go of the listener that onEnter retained, for a dialog destroyed without its onExit having
// cleared it.
DialogLayer::~DialogLayer() { vane::safeRelease(_touchListener); }

bool DialogLayer::init() { return vane::LayerColor::initWithColor(vane::Color4B(0, 0, 0, 128)); }

void DialogLayer::onEnter() {
  vane::Node::onEnter();
  auto* listener = vane::EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  // Every touch that reaches the dialog is its own: the screen behind gets none.
  listener->onTouchBegan = [](vane::Touch*, vane::Event*) { return true; };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
  // Held: the dispatcher's public removals may let go of it while we name it.
  listener->retain();
  vane::EventListenerTouchOneByOne* old = _touchListener;
  _touchListener = listener;
  vane::safeRelease(old);
}

void DialogLayer::onExit() {
  vane::Node::onExit();
  // Removes every listener registered for this node, the swallowing one included, before its own
  // reference is dropped.
  getEventDispatcher()->removeEventListenersForTarget(this);
  vane::EventListenerTouchOneByOne* old = _touchListener;
  _touchListener = nullptr;
  vane::safeRelease(old);
  // Only names recorded by loadResources are released; an empty name means nothing was loaded, so
  // there is nothing to remove.
  if (!_plist.empty()) vane::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(_plist);
  if (!_backgroundFile.empty()) vane::Director::getInstance()->getTextureCache()->removeTextureForKey(_backgroundFile);
}

GameLayer* DialogLayer::runningBoard() {
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  // Gives null when there is no child of that tag or the child is not a GameLayer.
  return scene ? dynamic_cast<GameLayer*>(scene->getChildByTag(GameLayer::kSceneTag)) : nullptr;
}

void DialogLayer::close() {
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  if (!scene) return;
  // The screens are tried in order: start, then board, then guide. The first one found closes the
  // dialog by this dialog's own tag, so the dialog must sit in the scene under that tag.
  if (auto* start = dynamic_cast<StartLayer*>(scene->getChildByTag(StartLayer::kSceneTag))) {
    start->closeDialog(getTag());
  } else if (GameLayer* board = runningBoard()) {
    board->closeDialog(getTag());
  } else if (auto* guide = dynamic_cast<GuideLayer*>(scene->getChildByTag(GuideLayer::kSceneTag))) {
    guide->closeDialog(getTag());
  }
}

void DialogLayer::loadResources(const std::string& plist, const std::string& background) {
  // Both names are stored even when empty, so that onExit releases only what was actually added
  // here.
  _plist = plist;
  _backgroundFile = background;
  if (!plist.empty()) vane::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plist);
  if (!background.empty()) vane::Director::getInstance()->getTextureCache()->addImage(background);
}

vane::Vec2 DialogLayer::centre() {
  vane::Director* director = vane::Director::getInstance();
  const vane::Size visible = director->getVisibleSize();
  // The visible origin's x is left out while its y is added. For example, a visible size of
  // 720×1280 with origin (0, 40) gives (360, 680).
  return vane::Vec2(visible.width / 2, director->getVisibleOrigin().y + visible.height / 2);
}

void DialogLayer::drop(vane::Node* node) {
  // MoveBy is relative, so the node ends kDropHeight below wherever it stood; the back-out ease
  // overshoots slightly before settling.
  node->runAction(vane::EaseBackOut::create(vane::MoveBy::create(kDropDuration, vane::Vec2(0, -kDropHeight))));
}

void DialogLayer::addBackground() {
  // With an empty or unloadable _backgroundFile the sprite is not made; the failure is logged and
  // no background is added.
  vane::Sprite* background = vane::Sprite::create(_backgroundFile);
  if (!background) {
    vane::log("dialog: no background \"%s\"", _backgroundFile.c_str());
    return;
  }
  const vane::Vec2 c = centre();
  // The sprite starts kDropHeight above the centre, and drop brings it down onto the centre.
  background->setPosition(c.x, c.y + kDropHeight);
  addChild(background, 0, kBackgroundTag);
  // Kept without a retain of its own: the pointer is only good while the sprite stays a child of
  // this dialog.
  _background = background;
  drop(background);
}

vane::Sprite* DialogLayer::spriteFromFrame(const std::string& name) {
  vane::SpriteFrame* frame = vane::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
  if (!frame) {
    vane::log("dialog: no sprite frame \"%s\"", name.c_str());
    return nullptr;
  }
  return vane::Sprite::createWithSpriteFrame(frame);
}

void DialogLayer::setItemFrames(vane::MenuItemImage* item, const std::string& normal, const std::string& selected) {
  vane::SpriteFrameCache* frames = vane::SpriteFrameCache::getInstance();
  auto frame = [frames](const std::string& name) {
    vane::SpriteFrame* found = frames->getSpriteFrameByName(name);
    if (!found) vane::log("dialog: no sprite frame \"%s\"; the button shows nothing there", name.c_str());
    return found;
  };
  item->setNormalSpriteFrame(frame(normal));
  // An empty `selected` reuses the normal frame, so both states show the same picture.
  item->setSelectedSpriteFrame(frame(selected.empty() ? normal : selected));
}

vane::MenuItemImage* DialogLayer::addItem(const std::string& normal, const std::string& selected,
                                          const std::function<void(vane::Ref*)>& callback) {
  // The menu sits at the origin so that item positions are in the dialog's own coordinates, and at
  // z 1 so it draws above the background at z 0.
  if (!_menu) {
    _menu = vane::Menu::create();
    _menu->setPosition(0, 0);
    addChild(_menu, 1, kMenuTag);
  }
  vane::MenuItemImage* item = vane::MenuItemImage::create();
  setItemFrames(item, normal, selected);
  // The callback is copied into the lambda, so the caller's function object need not outlive the
  // button.
  item->setCallback([this, callback](vane::Ref* sender) {
    // Closing removes the dialog from the scene, which may free it while the
    // rest of the callback still runs on it.
    retain();
    callback(sender);
    release();
  });
  _menu->addChild(item);
  return item;
}

vane::MenuItemImage* DialogLayer::addButton(const std::string& normal, const std::string& selected, float dx, float dy,
                                            const std::function<void(vane::Ref*)>& callback) {
  vane::MenuItemImage* item = addItem(normal, selected, callback);
  const vane::Vec2 c = centre();
  // For example, a centre of (360, 680) with dx -100 and dy 50 starts the button at (260, 1330),
  // and it lands at (260, 730).
  item->setPosition(c.x + dx, c.y + dy + kDropHeight);
  drop(item);
  return item;
}

vane::MenuItemImage* DialogLayer::addMusicSwitch(const std::string& prefix, float dx, float dy,
                                                 const std::function<void(vane::Ref*)>& callback) {
  // For example, prefix "setting" with music on gives "setting_music_on_nor.png" and
  // "setting_music_on_hl.png".
  const std::string state = prefix + (UserDataStore::getInstance()->isMusicOn() ? "_music_on" : "_music_off");
  return addButton(state + "_nor.png", state + "_hl.png", dx, dy, callback);
}

vane::MenuItemImage* DialogLayer::addEffectSwitch(const std::string& prefix, float dx, float dy,
                                                  const std::function<void(vane::Ref*)>& callback) {
  const std::string state = prefix + (UserDataStore::getInstance()->isEffectOn() ? "_sfx_on" : "_sfx_off");
  return addButton(state + "_nor.png", state + "_hl.png", dx, dy, callback);
}

void DialogLayer::toggleMusic(vane::Ref* sender, const std::string& prefix) {
  UserDataStore* store = UserDataStore::getInstance();
  SoundPlayer* sound = SoundPlayer::getInstance();
  // The new state is the inverse of the stored one; the sound player is switched first, then the
  // store.
  const bool on = !store->isMusicOn();
  if (on) {
    sound->turnMusicOn();
  } else {
    sound->turnMusicOff();
  }
  store->setMusicOn(on);
  const std::string state = prefix + (on ? "_music_on" : "_music_off");
  // A sender that is not a MenuItemImage keeps its old frames, though the state is still flipped
  // and stored.
  if (auto* item = dynamic_cast<vane::MenuItemImage*>(sender)) setItemFrames(item, state + "_nor.png", state + "_hl.png");
  sound->playClick();
}

void DialogLayer::toggleEffect(vane::Ref* sender, const std::string& prefix) {
  UserDataStore* store = UserDataStore::getInstance();
  SoundPlayer* sound = SoundPlayer::getInstance();
  // Same order as toggleMusic: invert the stored flag, switch the player, store, then refresh the
  // sender's frames with the "_sfx_" names.
  const bool on = !store->isEffectOn();
  if (on) {
    sound->turnEffectOn();
  } else {
    sound->turnEffectOff();
  }
  store->setEffectOn(on);
  const std::string state = prefix + (on ? "_sfx_on" : "_sfx_off");
  if (auto* item = dynamic_cast<vane::MenuItemImage*>(sender)) setItemFrames(item, state + "_nor.png", state + "_hl.png");
  sound->playClick();
}
