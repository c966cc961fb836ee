// The board screen's construction, resources, layout and dialogs.
#include "game/GameLayer.h"

#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/EventListenerKeyboard.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "game/GameAssert.h"
#include "game/GameFlow.h"
#include "game/RatingDialog.h"
#include "game/Utils.h"

namespace {

const char* const kSheets[] = {"game.plist"};
const char* const kSheetTextures[] = {"game.png"};
const char* const kImages[] = {"game_bg.png", "game_label.png"};

constexpr float kCellSize = 170.0f;
constexpr float kBoardSize = 850.0f;
constexpr float kEntranceShift = 300.0f;

}  // namespace

GameLayer* GameLayer::create() {
  GameLayer* layer = new (std::nothrow) GameLayer();
  if (layer && layer->init()) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

vane::Scene* GameLayer::createScene() {
  vane::Scene* scene = vane::Scene::create();
  GameLayer* layer = GameLayer::create();
  if (scene && layer) scene->addChild(layer, 0, kSceneTag);
  return scene;
}

// Loads still in flight were unbound when the layer left the stage.
GameLayer::~GameLayer() = default;

bool GameLayer::init() {
  if (!vane::LayerColor::initWithColor(vane::Color4B(255, 255, 255, 255))) return false;
  initCells();
  return true;
}

GameLayer::Metrics GameLayer::metrics() const {
  vane::Director* director = vane::Director::getInstance();
  const vane::Size visible = director->getVisibleSize();
  const vane::Vec2 origin = director->getVisibleOrigin();
  Metrics m;
  m.W = visible.width;
  m.H = visible.height;
  m.Y0 = origin.y;
  m.T = m.Y0 + m.H;
  m.M = m.Y0 + m.H / 2;
  m.deviceClass = Utils::deviceClassForVisibleSize(visible.width, visible.height);
  return m;
}

void GameLayer::initCells() {
  _plistCount = _plistsLoaded = 0;
  _imageCount = _imagesLoaded = 0;
  _armatureCount = _armaturesLoaded = 0;
  const Metrics m = metrics();
  const vane::Vec2 origin((m.W - kBoardSize) / 2, m.Y0 + (m.H - kBoardSize) / 2 + 60);
  _cellRects.assign(5, std::vector<vane::Rect>(5));
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      _cellRects[x][y] = vane::Rect(origin.x + kCellSize * x, origin.y + kCellSize * y, kCellSize, kCellSize);
    }
  }
  _dialogTags.clear();
}

vane::Vec2 GameLayer::cellCentre(const Cell& cell) const {
  const vane::Rect& r = _cellRects[static_cast<int>(cell.x)][static_cast<int>(cell.y)];
  return vane::Vec2(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
}

void GameLayer::onEnter() {
  vane::LayerColor::onEnter();
  vane::EventDispatcher* dispatcher = getEventDispatcher();

  auto* touch = vane::EventListenerTouchOneByOne::create();
  touch->setSwallowTouches(false);
  touch->onTouchBegan = [this](vane::Touch* t, vane::Event*) { return pathTouchBegan(t); };
  touch->onTouchMoved = [this](vane::Touch* t, vane::Event*) { pathTouchMoved(t); };
  touch->onTouchEnded = [this](vane::Touch* t, vane::Event*) { pathTouchEnded(t); };
  touch->onTouchCancelled = [this](vane::Touch* t, vane::Event*) { pathTouchCancelled(t); };
  dispatcher->addEventListenerWithSceneGraphPriority(touch, this);

  auto* keys = vane::EventListenerKeyboard::create();
  keys->onKeyReleased = [this](vane::EventKeyboard::KeyCode code, vane::Event*) {
    if (code == vane::EventKeyboard::KeyCode::KEY_BACK) onBackKey();
  };
  dispatcher->addEventListenerWithSceneGraphPriority(keys, this);

  auto* resumed = vane::EventListenerCustom::create(GameFlow::kResumedEvent,
                                                     [this](vane::EventCustom*) { onLayerResume(); });
  dispatcher->addEventListenerWithSceneGraphPriority(resumed, this);

  loadPlistResource();
}

void GameLayer::onExit() {
  vane::LayerColor::onExit();
  unloadPlistResource();
  unloadImageResource();
  unloadArmatureResource();
  getEventDispatcher()->removeEventListenersForTarget(this);
}

// ---------------------------------------------------------------------------
// Resources: the sheet, then the images, then (none here) the armatures.

void GameLayer::loadPlistResource() {
  _plistCount = 1;
  _plistsLoaded = 0;
  vane::TextureCache* cache = vane::Director::getInstance()->getTextureCache();
  for (int i = 0; i < _plistCount; ++i) {
    const std::string plist = kSheets[i];
    const std::string texture = kSheetTextures[i];
    _pendingLoads.push_back(texture);
    cache->addImageAsync(texture, [this, plist, texture](vane::Texture2D* loaded) {
      onPlistLoaded(plist, loaded);
    });
  }
}

void GameLayer::onPlistLoaded(const std::string& plist, vane::Texture2D* texture) {
  const std::string textureName = kSheetTextures[0];
  for (auto it = _pendingLoads.begin(); it != _pendingLoads.end(); ++it) {
    if (*it == textureName) {
      _pendingLoads.erase(it);
      break;
    }
  }
  if (texture) {
    vane::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plist, texture);
  } else {
    // The board still builds; every frame of the sheet is then missing and skipped.
    vane::log("board: the sheet texture of %s could not be loaded", plist.c_str());
  }
  if (++_plistsLoaded == _plistCount) loadImageResource();
}

void GameLayer::loadImageResource() {
  _imageCount = 2;
  _imagesLoaded = 0;
  vane::TextureCache* cache = vane::Director::getInstance()->getTextureCache();
  for (int i = 0; i < _imageCount; ++i) {
    const std::string image = kImages[i];
    _pendingLoads.push_back(image);
    cache->addImageAsync(image, [this, image](vane::Texture2D* loaded) { onImageLoaded(image, loaded); });
  }
}

void GameLayer::onImageLoaded(const std::string& image, vane::Texture2D* texture) {
  for (auto it = _pendingLoads.begin(); it != _pendingLoads.end(); ++it) {
    if (*it == image) {
      _pendingLoads.erase(it);
      break;
    }
  }
  if (!texture) vane::log("board: the image %s could not be loaded", image.c_str());
  if (++_imagesLoaded == _imageCount) {
    _armatureCount = 0;
    _armaturesLoaded = 0;
    onResourcesLoaded();
  }
}

void GameLayer::onResourcesLoaded() {
  if (_armatureCount > 0) {
    if (++_armaturesLoaded != _armatureCount) return;
  }
  _resourcesLoaded = true;
  startRound();
  addDecorations();
}

void GameLayer::unloadPlistResource() {
  for (const char* plist : kSheets) vane::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(plist);
}

void GameLayer::unloadImageResource() {
  vane::TextureCache* cache = vane::Director::getInstance()->getTextureCache();
  // A load still in flight must not call back into a layer that has left.
  for (const std::string& path : _pendingLoads) cache->unbindImageAsync(path);
  _pendingLoads.clear();
  for (const char* image : kImages) cache->removeTextureForKey(image);
}

void GameLayer::unloadArmatureResource() {}

vane::Sprite* GameLayer::spriteFromFrame(const std::string& frameName) {
  if (!vane::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName)) {
    vane::log("board: no sprite frame \"%s\"; skipped", frameName.c_str());
    return nullptr;
  }
  return vane::Sprite::createWithSpriteFrameName(frameName);
}

// ---------------------------------------------------------------------------
// Layout.

vane::Vec2 GameLayer::scoreLabelPosition(float scale) const {
  const Metrics m = metrics();
  const bool small = scale < 1.0f;
  float dy;
  switch (m.deviceClass) {
    case 1:
    case 2: dy = small ? 100 : 90; break;
    case 3: dy = small ? 130 : 120; break;
    default: dy = small ? 230 : 220; break;
  }
  return vane::Vec2(m.W / 2 + (small ? 18 : 12), m.T - dy);
}

namespace {

// Places `node` at `target` shifted by `shift` and runs a clone of the
// bar's eased entrance on it, which brings it home.
void enter(vane::Node* node, const vane::Vec2& target, const vane::Vec2& shift) {
  node->setPosition(target + shift);
  node->runAction(vane::EaseBackOut::create(vane::MoveBy::create(1.0f, vane::Vec2(-shift.x, -shift.y))));
}

}  // namespace

void GameLayer::createTopBar() {
  const Metrics m = metrics();
  const int d = m.deviceClass;

  const float scale = _score <= 99999 ? 1.0f : 0.75f;
  vane::Label* label = vane::Label::createWithBMFont("score_fnt.fnt", Utils::to_string(_score),
                                                     vane::TextHAlignment::LEFT, 0, vane::Vec2(0, 0));
  if (label) {
    label->setScale(scale);
    addChild(label, 2, kScoreLabelTag);
    enter(label, scoreLabelPosition(scale), vane::Vec2(0, kEntranceShift));
  } else {
    vane::log("board: the score font could not be loaded");
  }

  vane::MenuItemImage* undo = makeButton("game_undo", [this](vane::Ref*) { onUndoClicked(); });
  vane::MenuItemImage* setting = makeButton("game_setting", [this](vane::Ref*) { onSettingClicked(); });
  const float settingDy = d == 1 || d == 2 ? 80 : d == 3 ? 100 : 200;
  const float undoDy = d == 1 || d == 2 ? 220 : d == 3 ? 260 : 360;
  enter(setting, vane::Vec2(m.W / 2 + 380, m.T - settingDy), vane::Vec2(kEntranceShift, 0));
  enter(undo, vane::Vec2(m.W / 2 + 380, m.T - undoDy), vane::Vec2(kEntranceShift, 0));
  vane::Menu* menu = vane::Menu::create(undo, setting, nullptr);
  menu->setPosition(0, 0);
  addChild(menu, 2, kTopMenuTag);

  _shownHighest = BoardRules::getMaxNumber(_board);
  if (vane::Sprite* badge = spriteFromFrame("best" + std::to_string(_shownHighest) + ".png")) {
    float dy = d == 1 || d == 2 ? 140 : d == 3 ? 175 : 275;
    addChild(badge, 2, kBestBadgeTag);
    enter(badge, vane::Vec2(m.W / 2 - 370, m.T - dy), vane::Vec2(-kEntranceShift, 0));
  }
}

void GameLayer::createBottomBar() {
  const Metrics m = metrics();
  const int d = m.deviceClass;
  if (vane::Sprite* goal = spriteFromFrame("get16.png")) {
    float dy = d == 1 || d == 2 ? 440 : d == 4 ? 480 : 460;
    addChild(goal, 2, kGoalTag);
    enter(goal, vane::Vec2(m.W / 2, m.M - dy), vane::Vec2(0, -kEntranceShift));
  }
  vane::MenuItemImage* lucky = makeButton(luckyFrameStem(), [this](vane::Ref*) { onLuckyClicked(); });
  vane::MenuItemImage* share = makeButton("game_share", [this](vane::Ref*) { onShareClicked(); });
  const float luckyDy = d == 1 || d == 2 ? 560 : d == 4 ? 620 : 580;
  const float shareDy = d == 1 || d == 2 ? 570 : d == 4 ? 630 : 590;
  enter(lucky, vane::Vec2(m.W / 2 + 240, m.M - luckyDy), vane::Vec2(0, -kEntranceShift));
  enter(share, vane::Vec2(m.W / 2 - 240, m.M - shareDy), vane::Vec2(0, -kEntranceShift));
  vane::Menu* menu = vane::Menu::create(lucky, share, nullptr);
  menu->setPosition(0, 0);
  addChild(menu, 2, kBottomMenuTag);
  // The board finds the lucky button by this tag inside its menu.
  lucky->setTag(kLuckyButtonTag);
}

std::string GameLayer::luckyFrameStem() const {
  const int shown = _luckyCount >= 0 && _luckyCount <= 3 ? _luckyCount : 0;
  return "game_lucky_" + std::to_string(shown);
}

vane::MenuItemImage* GameLayer::makeButton(const std::string& stem, const std::function<void(vane::Ref*)>& callback) {
  vane::MenuItemImage* item = vane::MenuItemImage::create();
  setButtonFrames(item, stem);
  item->setCallback(callback);
  return item;
}

void GameLayer::setButtonFrames(vane::MenuItemImage* item, const std::string& stem) {
  vane::SpriteFrameCache* frames = vane::SpriteFrameCache::getInstance();
  // A missing frame leaves that state without a picture (logged by the item).
  item->setNormalSpriteFrame(frames->getSpriteFrameByName(stem + "_nor.png"));
  item->setSelectedSpriteFrame(frames->getSpriteFrameByName(stem + "_hl.png"));
}

void GameLayer::createBoard() {
  const Metrics m = metrics();
  if (vane::Sprite* background = vane::Sprite::create("game_bg.png")) {
    background->setPosition(m.W / 2, m.M + 60);
    background->setOpacity(0);
    addChild(background, 1, kBoardBackgroundTag);
    background->runAction(vane::FadeIn::create(0.5f));
  } else {
    vane::log("board: no board background");
  }
  bool lastFrameShown = false;
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      vane::Sprite* frame = spriteFromFrame("f0.png");
      if (!frame) continue;
      frame->setPosition(cellCentre(Cell(x, y)));
      frame->setOpacity(0);
      addChild(frame, 4);
      if (x == 4 && y == 4) {
        frame->runAction(vane::Sequence::create(vane::FadeIn::create(0.5f),
                                                vane::CallFunc::create([this] { showAllDots(); }), nullptr));
        lastFrameShown = true;
      } else {
        frame->runAction(vane::FadeIn::create(0.5f));
      }
    }
  }
  if (!lastFrameShown) {
    // Without the last cell's frame the dots still come when the frames would be in.
    runRoundAction(vane::Sequence::create(vane::DelayTime::create(0.5f),
                                          vane::CallFunc::create([this] { showAllDots(); }), nullptr));
  }
}

void GameLayer::showDot(const Cell& cell, int n, float delay, float duration) {
  GAME_ASSERT(n >= 0, "showDot", "Classes/GameScene", 1380);
  vane::Sprite* dot = spriteFromFrame("m" + std::to_string(n) + ".png");
  if (!dot) return;
  dot->setScale(0.1f);
  dot->setOpacity(0);
  dot->setPosition(cellCentre(cell));
  addChild(dot, 5, dotTag(cell));
  dot->runAction(vane::Sequence::create(
      vane::DelayTime::create(delay),
      vane::Spawn::create(vane::FadeIn::create(duration), vane::ScaleTo::create(duration, 1.0f), nullptr), nullptr));
}

void GameLayer::showAllDots() {
  int shown = 0;
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      const int v = _board[x][y];
      if (v == 0) continue;
      showDot(Cell(x, y), v, 0.1f + 0.2f * shown, 0.2f);
      ++shown;
    }
  }
  runRoundAction(vane::Sequence::create(vane::DelayTime::create(0.2f * shown),
                                        vane::CallFunc::create([this] { _inputEnabled = true; }), nullptr));
}

void GameLayer::runRoundAction(vane::Action* action) {
  action->setTag(kRoundActionTag);
  runAction(action);
}

// ---------------------------------------------------------------------------
// Dialogs.

void GameLayer::openDialog(vane::Node* dialog, int tag) {
  // A dialog shields the board: a path still being drawn (a second finger
  // opened the dialog) is cancelled, never applied under it.
  if (_pathTouchId != -1) {
    _pathTouchId = -1;
    _inputEnabled = false;
    cancelPath();
  }
  _dialogTags.push_back(tag);
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  if (scene && dialog) scene->addChild(dialog, kDialogZOrder, tag);
}

void GameLayer::showRatingDialog() { openDialog(RatingDialog::create(), DialogLayer::kBoardRatingTag); }

void GameLayer::closeDialog(int tag) {
  for (auto it = _dialogTags.begin(); it != _dialogTags.end(); ++it) {
    if (*it == tag) {
      _dialogTags.erase(it);
      break;
    }
  }
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  if (scene && scene->getChildByTag(tag)) scene->removeChildByTag(tag, true);
}
