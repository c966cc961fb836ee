#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "SceneTestSupport.h"
#include "TouchSupport.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

using Log = std::vector<std::string>;

// A menu's own origin is the window centre; items are placed from there.
// This gives the item position that puts it at (x, y) on the window.
Vec2 onWindow(float x, float y) { return Vec2(x - 45, y - 80); }

// An item of a fixed size that notes what happens to it.
class RecordingItem : public MenuItem {
 public:
  static RecordingItem* create(const std::string& name, Log* log, const Vec2& centre, const Size& size = Size(20, 20)) {
    auto* item = new RecordingItem();
    item->_label = name;
    item->_log = log;
    item->initWithCallback([item](Ref* sender) {
      EXPECT_EQ(sender, item);
      item->_log->push_back(item->_label + ".activate");
    });
    item->setContentSize(size);
    item->setPosition(centre);
    item->autorelease();
    return item;
  }
  void selected() override {
    if (beforeSelected) beforeSelected();
    MenuItem::selected();
    _log->push_back(_label + ".selected");
  }
  void unselected() override {
    if (beforeUnselected) beforeUnselected();
    MenuItem::unselected();
    _log->push_back(_label + ".unselected");
  }

  // A game's hook, run before the item's own work.
  std::function<void()> beforeSelected, beforeUnselected;

 private:
  std::string _label;
  Log* _log = nullptr;
};

// A one-by-one touch layer that notes the touches that reach it.
class BelowLayer : public Layer {
 public:
  static BelowLayer* create(Log* log) {
    auto* layer = new BelowLayer();
    layer->init();
    layer->_log = log;
    layer->setTouchMode(ONE_BY_ONE);
    layer->setTouchEnabled(true);
    layer->autorelease();
    return layer;
  }
  bool onTouchBegan(Touch*, Event*) override {
    _log->push_back("below.began");
    return true;
  }
  void onTouchEnded(Touch*, Event*) override { _log->push_back("below.ended"); }

 private:
  Log* _log = nullptr;
};

class MenuTest : public test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    scene = Scene::create();
    scene->addChild(BelowLayer::create(&log), 0);
    a = RecordingItem::create("A", &log, onWindow(20, 20));
    b = RecordingItem::create("B", &log, onWindow(60, 20));
    menu = Menu::create(a, b, nullptr);
    scene->addChild(menu, 1);
    driver->show(scene);
  }
  void TearDown() override {
    // The view's touch slots outlive it: no finger may stay down.
    finger.cancel(0, 0);
    other.cancel(0, 0);
    WindowTest::TearDown();
  }

  Log log;
  Scene* scene = nullptr;
  Menu* menu = nullptr;
  RecordingItem* a = nullptr;
  RecordingItem* b = nullptr;
  test::Finger finger{0};
  test::Finger other{1};
};

TEST_F(MenuTest, MenuFillsTheWindowAndHoldsItsItemsInOrder) {
  EXPECT_EQ(menu->getContentSize(), Size(90, 160));
  EXPECT_EQ(menu->getPosition(), Vec2(45, 80));
  EXPECT_TRUE(menu->isIgnoreAnchorPointForPosition());
  EXPECT_TRUE(menu->isEnabled());
  EXPECT_EQ(menu->getState(), Menu::State::WAITING);
  ASSERT_EQ(menu->getChildrenCount(), 2u);
  EXPECT_EQ(a->getLocalZOrder(), 0);
  EXPECT_EQ(b->getLocalZOrder(), 1);
  EXPECT_TRUE(menu->isCascadeOpacityEnabled());
  EXPECT_EQ(Menu::create()->getChildrenCount(), 0u);
  EXPECT_EQ(Menu::createWithItem(nullptr)->getChildrenCount(), 0u) << "the list ends at the first null";
  EXPECT_EQ(a->rect(), Rect(-35, -70, 20, 20));
  menu->setTag(2);
  EXPECT_EQ(menu->description(), "<Menu | Tag = 2>");
  a->setTag(5);
  EXPECT_EQ(a->description(), "<MenuItem | tag = 5>");
}

struct TouchCase {
  const char* name;
  std::vector<std::pair<char, Vec2>> steps;  // 'd' down, 'm' move, 'u' up, 'c' cancel
  Log expected;
};

TEST_F(MenuTest, OneTouchSelectsTracksAndActivatesOnLift) {
  const TouchCase cases[] = {
      {"tap on A", {{'d', Vec2(20, 20)}, {'u', Vec2(20, 20)}}, {"A.selected", "A.unselected", "A.activate"}},
      {"move to B and lift",
       {{'d', Vec2(20, 20)}, {'m', Vec2(25, 22)}, {'m', Vec2(60, 20)}, {'u', Vec2(60, 20)}},
       {"A.selected", "A.unselected", "B.selected", "B.unselected", "B.activate"}},
      {"slide off and lift", {{'d', Vec2(20, 20)}, {'m', Vec2(45, 100)}, {'u', Vec2(45, 100)}},
       {"A.selected", "A.unselected"}},
      {"slide off and back", {{'d', Vec2(20, 20)}, {'m', Vec2(45, 100)}, {'m', Vec2(21, 21)}, {'u', Vec2(21, 21)}},
       {"A.selected", "A.unselected", "A.selected", "A.unselected", "A.activate"}},
      {"cancelled", {{'d', Vec2(60, 20)}, {'c', Vec2(60, 20)}}, {"B.selected", "B.unselected"}},
      {"begins outside every item", {{'d', Vec2(45, 100)}, {'u', Vec2(20, 20)}}, {"below.began", "below.ended"}},
  };
  for (const TouchCase& tc : cases) {
    log.clear();
    for (const auto& step : tc.steps) {
      switch (step.first) {
        case 'd': finger.down(step.second.x, step.second.y); break;
        case 'm': finger.move(step.second.x, step.second.y); break;
        case 'u': finger.up(step.second.x, step.second.y); break;
        case 'c': finger.cancel(step.second.x, step.second.y); break;
      }
    }
    EXPECT_EQ(log, tc.expected) << tc.name;
    EXPECT_EQ(menu->getState(), Menu::State::WAITING) << tc.name;
    EXPECT_EQ(menu->getSelectedItem(), nullptr) << tc.name;
  }
}

TEST_F(MenuTest, SecondTouchIsNotClaimedWhileOneIsTracked) {
  finger.down(20, 20);
  other.down(60, 20);
  EXPECT_EQ(log, (Log{"A.selected", "below.began"})) << "the second finger passes to the layer below";
  other.up(60, 20);
  finger.up(20, 20);
  EXPECT_EQ(log, (Log{"A.selected", "below.began", "below.ended", "A.unselected", "A.activate"}));
}

TEST_F(MenuTest, DisabledItemsHiddenItemsAndDisabledMenusAreNotHit) {
  b->setEnabled(false);
  finger.tap(60, 20);
  a->setVisible(false);
  finger.tap(20, 20);
  a->setVisible(true);
  menu->setEnabled(false);
  finger.tap(20, 20);
  menu->setEnabled(true);
  b->setEnabled(true);
  b->activate();
  b->setEnabled(false);
  b->activate();
  EXPECT_EQ(log, (Log{"below.began", "below.ended", "below.began", "below.ended", "below.began", "below.ended",
                      "B.activate"}));
}

TEST_F(MenuTest, HiddenAncestorStopsTheMenu) {
  Node* holder = Node::create();
  scene->addChild(holder, 2);
  Menu* inner = Menu::create(RecordingItem::create("C", &log, onWindow(45, 80)), nullptr);
  holder->addChild(inner);
  holder->setVisible(false);
  finger.tap(45, 80);
  EXPECT_EQ(log, (Log{"below.began", "below.ended"}));
  holder->setVisible(true);
  log.clear();
  finger.tap(45, 80);
  EXPECT_EQ(log, (Log{"C.selected", "C.unselected", "C.activate"}));
}

TEST_F(MenuTest, OverlappingItemsGiveTheTouchToTheLastAdded) {
  menu->addChild(RecordingItem::create("C", &log, onWindow(28, 20)));
  finger.tap(25, 20);
  EXPECT_EQ(log, (Log{"C.selected", "C.unselected", "C.activate"}));
}

TEST_F(MenuTest, TrackedItemStaysAliveAndIsForgottenWhenRemoved) {
  const auto before = a->getReferenceCount();
  finger.down(20, 20);
  EXPECT_EQ(menu->getSelectedItem(), a);
  EXPECT_EQ(a->getReferenceCount(), before + 1) << "the menu holds the item it tracks";
  a->retain();
  a->removeFromParent();
  EXPECT_EQ(menu->getSelectedItem(), nullptr);
  EXPECT_EQ(a->getReferenceCount(), 1u);
  finger.move(60, 20);
  finger.up(60, 20);
  EXPECT_FALSE(a->isSelected()) << "an item taken from under the finger does not stay pressed";
  EXPECT_EQ(log, (Log{"A.selected", "A.unselected", "B.selected", "B.unselected", "B.activate"}));
  a->release();

  // Every way of removing children forgets the tracked item.
  log.clear();
  finger.down(60, 20);
  b->retain();
  menu->removeAllChildren();
  EXPECT_EQ(menu->getSelectedItem(), nullptr);
  EXPECT_FALSE(b->isSelected());
  b->release();
  finger.up(60, 20);
  EXPECT_EQ(log, (Log{"B.selected", "B.unselected"})) << "nothing is activated after the item went";
}

// An item's unselected() may be a game's: it may take the item out itself,
// or end the menu, while the menu lets go of it.
TEST_F(MenuTest, AnItemRemovedWhilePressedMayLeaveFromItsOwnUnselected) {
  menu->removeFromParent();
  struct Case {
    const char* name;
    bool removeAll;
    bool hookRemovesMenu;
  };
  const Case cases[] = {
      {"item removes itself", false, false},
      {"item removes the menu", false, true},
      {"all removed, item removes itself", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* item = RecordingItem::create("C", &log, onWindow(20, 20));
    auto* own = Menu::create(item, nullptr);
    scene->addChild(own, 1);
    item->retain();
    own->retain();
    finger.down(20, 20);
    ASSERT_EQ(own->getSelectedItem(), item);
    item->beforeUnselected = [item, own, &c] {
      if (c.hookRemovesMenu) own->removeFromParent();
      else item->removeFromParent();
    };
    if (c.removeAll) own->removeAllChildren();
    else own->removeChild(item);
    item->beforeUnselected = nullptr;
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(item->getParent(), nullptr);
    EXPECT_EQ(own->getSelectedItem(), nullptr);
    finger.up(20, 20);
    own->removeFromParent();
    item->release();
    own->release();
  }
}

TEST_F(MenuTest, CallbackMayRemoveTheMenuOrTheItem) {
  a->setCallback([this](Ref*) {
    log.push_back("A.activate");
    menu->removeFromParent();
  });
  // The menu goes in the middle of its own touch handler: it must survive
  // until the handler is done (the sanitizer build checks this).
  finger.tap(20, 20);
  EXPECT_EQ(log, (Log{"A.selected", "A.unselected", "A.activate"}));
  // A later touch reaches the layer below only.
  log.clear();
  finger.tap(20, 20);
  EXPECT_EQ(log, (Log{"below.began", "below.ended"}));
}

// A play/pause toggle: the callback swaps in the other one, then goes on using
// its own captures, which must outlive the swap (the sanitizer build checks this).
TEST_F(MenuTest, ACallbackMayReplaceItselfAndUseItsCaptures) {
  const std::string play(64, 'p'), pause(64, 'q');
  std::function<void(Ref*)> toPause;
  auto toPlay = [this, pause, &toPause](Ref* sender) {
    static_cast<MenuItem*>(sender)->setCallback(toPause);
    log.push_back(pause.substr(0, 1));
  };
  toPause = [this, play, toPlay](Ref* sender) {
    static_cast<MenuItem*>(sender)->setCallback(toPlay);
    log.push_back(play.substr(0, 1));
  };
  a->setCallback(toPause);
  finger.tap(20, 20);
  finger.tap(20, 20);
  finger.tap(20, 20);
  EXPECT_EQ(log, (Log{"A.selected", "A.unselected", "p", "A.selected", "A.unselected", "q", "A.selected",
                      "A.unselected", "p"}));
}

TEST_F(MenuTest, LeavingTheSceneWhileTrackingResetsTheMenu) {
  finger.down(20, 20);
  menu->retain();
  menu->removeFromParentAndCleanup(false);
  EXPECT_EQ(menu->getState(), Menu::State::WAITING);
  EXPECT_EQ(menu->getSelectedItem(), nullptr);
  EXPECT_FALSE(a->isSelected());
  EXPECT_EQ(log, (Log{"A.selected", "A.unselected"}));
  menu->release();
}

TEST_F(MenuTest, ATouchThatEndsUnheardEndsTheMenusTracking) {
  EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
  struct Case {
    const char* name;
    bool dispatcherOff;  // else the menu's listeners are paused
    bool cancel;
  };
  const Case cases[] = {
      {"lifted with input off", true, false},
      {"cancelled with input off", true, true},
      {"lifted while paused", false, false},
      {"cancelled while paused", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    finger.down(20, 20);
    if (c.dispatcherOff) {
      dispatcher->setEnabled(false);
    } else {
      dispatcher->pauseEventListenersForTarget(menu);
    }
    if (c.cancel) {
      finger.cancel(20, 20);
    } else {
      finger.up(20, 20);
    }
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(log, (Log{"A.selected", "A.unselected"})) << "ended, not activated";
    dispatcher->setEnabled(true);
    dispatcher->resumeEventListenersForTarget(menu);
    log.clear();
    finger.tap(20, 20);
    EXPECT_EQ(log, (Log{"A.selected", "A.unselected", "A.activate"})) << "the next touch is the menu's again";
  }
}

// An item's own hook that takes it out of the menu goes on with its work: the
// menu holds the item across every hook it calls (the sanitizer build checks this).
TEST_F(MenuTest, AnItemMayLeaveTheMenuFromItsOwnHooks) {
  struct Case {
    const char* name;
    RecordingItem* item;
    float x;
    bool onSelected;  // else from unselected, as the menu leaves the scene
  };
  const Case cases[] = {{"selected on touch down", a, 20, true}, {"unselected as the menu exits", b, 60, false}};
  size_t left = menu->getChildrenCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    RecordingItem* item = c.item;
    std::function<void()> leave = [item] { item->removeFromParent(); };
    if (c.onSelected) item->beforeSelected = leave;
    else item->beforeUnselected = leave;
    RefHold holdMenu(menu);
    finger.down(c.x, 20);
    if (!c.onSelected) menu->removeFromParentAndCleanup(false);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    EXPECT_EQ(menu->getChildrenCount(), --left);
    finger.up(c.x, 20);
    // Taken out from under the finger, an item is unselected; one that leaves
    // from its own selected() goes on with it afterwards.
    const Log expected = c.onSelected ? Log{"A.unselected", "A.selected"} : Log{"B.selected", "B.unselected"};
    EXPECT_EQ(log, expected) << "nothing is activated";
  }
}

// The item the finger leaves hears unselected() first; its hook may take the
// item under the finger out of the menu, or close the menu. The move then
// selects nothing that left, and lifting activates nothing.
TEST_F(MenuTest, AnUnselectedHookThatRemovesTheNextItemOrTheMenuLeavesNothingSelected) {
  struct Case {
    const char* name;
    bool closesMenu;  // else removes the item under the finger
  };
  const Case cases[] = {{"removes the next item", false}, {"closes the menu", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    log.clear();
    RefHold holdMenu(menu), holdB(b);
    bool fired = false;
    a->beforeUnselected = [this, &fired, closes = c.closesMenu] {
      if (fired) return;
      fired = true;
      if (closes) menu->removeFromParentAndCleanup(false);
      else b->removeFromParent();
    };
    finger.down(20, 20);
    finger.move(60, 20);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    EXPECT_FALSE(b->isSelected());
    finger.up(60, 20);
    EXPECT_EQ(std::count(log.begin(), log.end(), "B.activate"), 0);
  }
}

// Solid-colour textures for image items.
Texture2D* solidTexture(int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 4), 200);
  auto* texture = new Texture2D();
  texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888, w, h,
                        Size(static_cast<float>(w), static_cast<float>(h)));
  texture->autorelease();
  return texture;
}

SpriteFrame* frameOf(Texture2D* texture, float w, float h) {
  return SpriteFrame::createWithTexture(texture, Rect(0, 0, w, h), false, Vec2(0, 0), Size(w, h));
}

TEST_F(MenuTest, ImageItemFromSpriteFramesShowsTheImageOfItsState) {
  Texture2D* texture = solidTexture(32, 32);
  MenuItemImage* item = MenuItemImage::create();
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  EXPECT_EQ(item->getNormalImage(), nullptr);
  item->setNormalSpriteFrame(frameOf(texture, 24, 16));
  item->setSelectedSpriteFrame(frameOf(texture, 24, 16));
  int clicks = 0;
  item->setCallback([&](Ref*) { ++clicks; });
  Node* normal = item->getNormalImage();
  Node* pressed = item->getSelectedImage();
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(pressed, nullptr);
  EXPECT_EQ(item->getContentSize(), Size(24, 16));
  EXPECT_EQ(normal->getTag(), MenuItemSprite::NORMAL_TAG);
  EXPECT_EQ(pressed->getTag(), MenuItemSprite::SELECTED_TAG);
  EXPECT_EQ(normal->getAnchorPoint(), Vec2(0, 0));
  EXPECT_TRUE(normal->isVisible());
  EXPECT_FALSE(pressed->isVisible());

  item->setPosition(onWindow(45, 80));
  menu->addChild(item);
  finger.down(40, 75);
  EXPECT_FALSE(normal->isVisible());
  EXPECT_TRUE(pressed->isVisible());
  finger.up(40, 75);
  EXPECT_TRUE(normal->isVisible());
  EXPECT_FALSE(pressed->isVisible());
  EXPECT_EQ(clicks, 1);

  // Giving the normal image as the selected one is ignored.
  item->setSelectedImage(normal);
  EXPECT_EQ(item->getSelectedImage(), pressed);
}

TEST_F(MenuTest, DisabledSpriteItemShowsOnlyItsDisabledImage) {
  Texture2D* texture = solidTexture(8, 8);
  Sprite* normal = Sprite::createWithSpriteFrame(frameOf(texture, 8, 8));
  Sprite* pressed = Sprite::createWithSpriteFrame(frameOf(texture, 8, 8));
  Sprite* off = Sprite::createWithSpriteFrame(frameOf(texture, 8, 8));
  MenuItemSprite* item = MenuItemSprite::create(normal, pressed, off);
  EXPECT_EQ(off->getTag(), MenuItemSprite::DISABLED_TAG);
  EXPECT_FALSE(off->isVisible());
  item->setEnabled(false);
  EXPECT_FALSE(normal->isVisible());
  EXPECT_FALSE(pressed->isVisible());
  EXPECT_TRUE(off->isVisible());
  item->setPosition(onWindow(45, 80));
  menu->addChild(item);
  finger.tap(45, 80);
  EXPECT_EQ(log, (Log{"below.began", "below.ended"})) << "a disabled item is never hit";
  item->setEnabled(true);
  EXPECT_TRUE(normal->isVisible());
  EXPECT_FALSE(off->isVisible());
}

// An image whose enter callback removes the item from its menu (the item's
// only holder) while the item puts it in place: the item lives until the
// replacement is done. Images that leave the item by other calls (removed one
// by one or all at once) are no longer named by it, so no later state change
// touches them once they are freed.
TEST_F(MenuTest, ImagesMayRemoveTheItemAndLeaveWithoutStayingNamed) {
  Texture2D* texture = solidTexture(8, 8);
  texture->retain();  // frames run below
  for (const int slot : {0, 1, 2}) {
    SCOPED_TRACE(slot);
    MenuItemSprite* item = MenuItemSprite::create(nullptr, nullptr);
    menu->addChild(item);
    driver->runFrames(1);  // the menu holds the item's only reference now
    Sprite* image = Sprite::createWithTexture(texture);
    image->setOnEnterCallback([item] { item->removeFromParent(); });
    if (slot == 0) item->setNormalImage(image);
    if (slot == 1) item->setSelectedImage(image);
    if (slot == 2) item->setDisabledImage(image);
    EXPECT_EQ(menu->getChildrenCount(), 2u) << "the item is gone";
  }

  MenuItemSprite* item = MenuItemSprite::create(Sprite::createWithTexture(texture), Sprite::createWithTexture(texture),
                                                Sprite::createWithTexture(texture));
  menu->addChild(item);
  item->removeChild(item->getSelectedImage());
  EXPECT_EQ(item->getSelectedImage(), nullptr);
  item->getNormalImage()->removeFromParent();
  EXPECT_EQ(item->getNormalImage(), nullptr);
  item->removeAllChildren();
  EXPECT_EQ(item->getDisabledImage(), nullptr);
  driver->runFrames(1);  // the images are freed
  item->setEnabled(false);
  item->selected();
  item->unselected();
  item->setEnabled(true);
  texture->release();
}

TEST_F(MenuTest, MissingImagesAndFramesShowNothingForTheirState) {
  MenuItemImage* item = MenuItemImage::create("no/such/normal.png", "", "");
  ASSERT_NE(item, nullptr) << "the item exists, without images";
  EXPECT_EQ(item->getNormalImage(), nullptr);
  EXPECT_EQ(item->getContentSize(), Size(0, 0));
  item->selected();
  item->unselected();

  Texture2D* texture = solidTexture(8, 8);
  item->setNormalSpriteFrame(frameOf(texture, 8, 8));
  item->setSelectedSpriteFrame(nullptr);
  EXPECT_EQ(item->getSelectedImage(), nullptr);
  item->selected();
  EXPECT_TRUE(item->getNormalImage()->isVisible()) << "no selected image: the normal one stays";
  item->unselected();

  item->setNormalSpriteFrame(nullptr);
  EXPECT_EQ(item->getNormalImage(), nullptr);
  EXPECT_EQ(item->getChildrenCount(), 0u);
  EXPECT_EQ(item->getContentSize(), Size(0, 0)) << "nothing to show, nothing to hit";
  item->setPosition(onWindow(45, 80));
  menu->addChild(item);
  finger.tap(45, 80);
  EXPECT_EQ(log, (Log{"below.began", "below.ended"}));
}

// An item whose world transform is singular (scaled to 0 on an axis, or under
// a parent that is) covers no point: its transform has no inverse to take a
// touch into its space. Neither a tap at (5, 5), outside A's full-size square
// (10..30), nor one at (12, 12), inside it, reaches the flattened item.
TEST_F(MenuTest, AnItemScaledToNothingIsNotHit) {
  struct Case {
    const char* name;
    std::function<void()> flatten;
  };
  Node* holder = nullptr;
  const Case cases[] = {
      {"item scaled to 0 in x", [this] { a->setScaleX(0); }},
      {"item scaled to 0 in y", [this] { a->setScaleY(0); }},
      {"item scaled to 0 in x and y", [this] { a->setScale(0); }},
      {"item rotated and scaled to 0 in x", [this] { a->setRotation(30); a->setScaleX(0); }},
      {"menu scaled to 0", [this] { menu->setScale(0); }},
      {"menu under a rotated parent scaled to 0 in y",
       [this, &holder] {
         holder = Node::create();
         holder->setRotation(45);
         holder->setScaleY(0);
         menu->retain();
         menu->removeFromParent();
         holder->addChild(menu);
         menu->release();
         scene->addChild(holder, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.flatten();
    log.clear();
    finger.tap(5, 5);
    finger.tap(12, 12);
    EXPECT_EQ(log, (Log{"below.began", "below.ended", "below.began", "below.ended"}));
    // Back in shape, the same tap selects and activates A.
    a->setRotation(0);
    a->setScale(1);
    menu->setScale(1);
    if (holder) {
      menu->retain();
      menu->removeFromParent();
      scene->addChild(menu, 1);
      menu->release();
      holder->removeFromParent();
      holder = nullptr;
    }
    log.clear();
    finger.tap(12, 12);
    EXPECT_EQ(log, (Log{"A.selected", "A.unselected", "A.activate"}));
  }
}

// A pop-in starts from scale 0: on its first frame the item is not there yet,
// and a touch away from its centre, at what will be its corner or beyond, is
// not taken by it.
TEST_F(MenuTest, APopInsFirstFrameDoesNotActivateTheItem) {
  a->setScale(0);
  a->runAction(ScaleTo::create(0.25f, 1));
  driver->runFrames(1);
  ASSERT_EQ(a->getScaleX(), 0);
  finger.tap(5, 5);
  finger.tap(12, 12);
  EXPECT_EQ(log, (Log{"below.began", "below.ended", "below.began", "below.ended"}));
  driver->runFrames(30);
  ASSERT_EQ(a->getScaleX(), 1);
  log.clear();
  finger.tap(12, 12);
  EXPECT_EQ(log, (Log{"A.selected", "A.unselected", "A.activate"}));
}

}  // namespace
}  // namespace vane
