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

DialogLayer::~DialogLayer() = default;

bool DialogLayer::init() { return vane::LayerColor::initWithColor(vane::Color4B(0, 0, 0, 128)); }

void DialogLayer::onEnter() {
  vane::Node::onEnter();
  auto* listener = vane::EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  // Every touch that reaches the dialog is its own: the screen behind gets none.
  listener->onTouchBegan = [](vane::Touch*, vane::Event*) { return true; };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
  _touchListener = listener;
}

void DialogLayer::onExit() {
  vane::Node::onExit();
  getEventDispatcher()->removeEventListenersForTarget(this);
  _touchListener = nullptr;
  if (!_plist.empty()) vane::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(_plist);
  if (!_backgroundFile.empty()) vane::Director::getInstance()->getTextureCache()->removeTextureForKey(_backgroundFile);
}

GameLayer* DialogLayer::runningBoard() {
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  return scene ? dynamic_cast<GameLayer*>(scene->getChildByTag(GameLayer::kSceneTag)) : nullptr;
}

void DialogLayer::close() {
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  if (!scene) return;
  if (auto* start = dynamic_cast<StartLayer*>(scene->getChildByTag(StartLayer::kSceneTag))) {
    start->closeDialog(getTag());
  } else if (GameLayer* board = runningBoard()) {
    board->closeDialog(getTag());
  } else if (auto* guide = dynamic_cast<GuideLayer*>(scene->getChildByTag(GuideLayer::kSceneTag))) {
    guide->closeDialog(getTag());
  }
}

void DialogLayer::loadResources(const std::string& plist, const std::string& background) {
  _plist = plist;
  _backgroundFile = background;
  if (!plist.empty()) vane::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plist);
  if (!background.empty()) vane::Director::getInstance()->getTextureCache()->addImage(background);
}

vane::Vec2 DialogLayer::centre() {
  vane::Director* director = vane::Director::getInstance();
  const vane::Size visible = director->getVisibleSize();
  return vane::Vec2(visible.width / 2, director->getVisibleOrigin().y + visible.height / 2);
}

void DialogLayer::drop(vane::Node* node) {
  node->runAction(vane::EaseBackOut::create(vane::MoveBy::create(kDropDuration, vane::Vec2(0, -kDropHeight))));
}

void DialogLayer::addBackground() {
  vane::Sprite* background = vane::Sprite::create(_backgroundFile);
  if (!background) {
    vane::log("dialog: no background \"%s\"", _backgroundFile.c_str());
    return;
  }
  const vane::Vec2 c = centre();
  background->setPosition(c.x, c.y + kDropHeight);
  addChild(background, 0, kBackgroundTag);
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
  item->setNormalSpriteFrame(frames->getSpriteFrameByName(normal));
  item->setSelectedSpriteFrame(frames->getSpriteFrameByName(selected.empty() ? normal : selected));
}

vane::MenuItemImage* DialogLayer::addButton(const std::string& normal, const std::string& selected, float dx, float dy,
                                            const std::function<void(vane::Ref*)>& callback) {
  if (!_menu) {
    _menu = vane::Menu::create();
    _menu->setPosition(0, 0);
    addChild(_menu, 1, kMenuTag);
  }
  vane::MenuItemImage* item = vane::MenuItemImage::create();
  setItemFrames(item, normal, selected);
  item->setCallback(callback);
  const vane::Vec2 c = centre();
  item->setPosition(c.x + dx, c.y + dy + kDropHeight);
  _menu->addChild(item);
  drop(item);
  return item;
}
