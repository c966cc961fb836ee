#include "engine/scene/Menu.h"

#include <cstdarg>

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/NodeHit.h"

namespace vane {

Menu* Menu::create() { return createWithArray(Vector<MenuItem*>()); }

Menu* Menu::create(MenuItem* item, ...) {
  Vector<MenuItem*> items;
  va_list args;
  va_start(args, item);
  for (MenuItem* next = item; next; next = va_arg(args, MenuItem*)) items.pushBack(next);
  va_end(args);
  return createWithArray(items);
}

Menu* Menu::createWithItem(MenuItem* item) { return create(item, nullptr); }

Menu* Menu::createWithArray(const Vector<MenuItem*>& items) {
  auto* menu = new Menu();
  if (menu->initWithArray(items)) {
    menu->autorelease();
    return menu;
  }
  menu->release();
  return nullptr;
}

Menu::~Menu() { safeRelease(_selectedItem); }

bool Menu::init() { return initWithArray(Vector<MenuItem*>()); }

bool Menu::initWithArray(const Vector<MenuItem*>& items) {
  if (!Layer::init()) return false;
  _enabled = true;
  const Size& win = Director::getInstance()->getWinSize();
  setIgnoreAnchorPointForPosition(true);
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setContentSize(win);
  setPosition(win.width / 2, win.height / 2);
  int z = 0;
  for (MenuItem* item : items) addChild(item, z++);
  setSelectedItem(nullptr);
  _state = State::WAITING;
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);

  auto* listener = EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  // Held for each call: a game's menu may override the handlers.
  listener->onTouchBegan = heldMethod<Layer>(this, &Layer::onTouchBegan);
  listener->onTouchMoved = heldMethod<Layer>(this, &Layer::onTouchMoved);
  listener->onTouchEnded = heldMethod<Layer>(this, &Layer::onTouchEnded);
  listener->onTouchCancelled = heldMethod<Layer>(this, &Layer::onTouchCancelled);
  // A touch that ends unheard (input off, the menu paused) ends its tracking too.
  listener->onClaimEndedUnheard = heldMethod<Layer>(this, &Layer::onTouchCancelled);
  _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
  return true;
}

std::string Menu::description() const { return formatText("<Menu | Tag = %d>", _tag); }

void Menu::setSelectedItem(MenuItem* item) {
  if (item == _selectedItem) return;
  safeRetain(item);
  MenuItem* old = _selectedItem;
  _selectedItem = item;
  safeRelease(old);
}

MenuItem* Menu::getItemForTouch(Touch* touch) {
  const Vec2 location = touch->getLocation();
  for (ptrdiff_t i = static_cast<ptrdiff_t>(_children.size()) - 1; i >= 0; --i) {
    auto* item = dynamic_cast<MenuItem*>(_children.at(static_cast<size_t>(i)));
    if (!item || !item->isVisible() || !item->isEnabled()) continue;
    if (nodeContainsWorldPoint(item, location)) return item;
  }
  return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
  if (_state != State::WAITING || !_visible || !_enabled) return false;
  for (Node* ancestor = _parent; ancestor; ancestor = ancestor->getParent()) {
    if (!ancestor->isVisible()) return false;
  }
  MenuItem* item = getItemForTouch(touch);
  if (!item) return false;
  setSelectedItem(item);
  _state = State::TRACKING_TOUCH;
  // An item's selected() may be a game's and remove the menu or the item.
  RefHold hold(this), holdItem(item);
  item->selected();
  return true;
}

void Menu::onTouchMoved(Touch* touch, Event*) {
  if (_state != State::TRACKING_TOUCH) return;
  MenuItem* item = getItemForTouch(touch);
  if (item == _selectedItem) return;
  // The items' hooks may be a game's: the menu and both items are held, and
  // the selected item is read again after each.
  MenuItem* old = _selectedItem;
  RefHold hold(this), holdOld(old), holdItem(item);
  if (old) old->unselected();
  // That hook may have ended the tracking (closed the menu) or taken the
  // item under the finger out of the menu.
  if (_state != State::TRACKING_TOUCH) return;
  if (item && item->getParent() != this) item = nullptr;
  setSelectedItem(item);
  if (_selectedItem) _selectedItem->selected();
}

void Menu::onTouchEnded(Touch*, Event*) {
  if (_state != State::TRACKING_TOUCH) return;
  // The callback may remove the menu or the item, or change the scene.
  retain();
  MenuItem* item = _selectedItem;
  _selectedItem = nullptr;  // the reference passes to `item`
  _state = State::WAITING;
  if (item) {
    item->unselected();
    item->activate();
    item->release();
  }
  release();
}

void Menu::onTouchCancelled(Touch*, Event*) {
  if (_state != State::TRACKING_TOUCH) return;
  retain();
  MenuItem* item = _selectedItem;
  _selectedItem = nullptr;
  _state = State::WAITING;
  if (item) {
    item->unselected();
    item->release();
  }
  release();
}

void Menu::onExit() {
  RefHold hold(this);  // the item's unselected() may release it
  if (_state == State::TRACKING_TOUCH) {
    // ...or take the item out of the menu while it runs: forgotten first,
    // it is not unselected twice.
    dropSelectedItem();
    _state = State::WAITING;
  }
  Layer::onExit();
}

void Menu::dropSelectedItem() {
  // An item taken from under the finger goes back to its normal look, as on
  // the menu's exit; its unselected() may be a game's and remove either.
  RefHold hold(this), holdItem(_selectedItem);
  MenuItem* item = _selectedItem;
  setSelectedItem(nullptr);
  if (item) item->unselected();
}

void Menu::removeChild(Node* child, bool cleanup) {
  RefHold hold(this), holdChild(child);
  if (child && child == _selectedItem) dropSelectedItem();
  Layer::removeChild(child, cleanup);
}

void Menu::removeAllChildrenWithCleanup(bool cleanup) {
  RefHold hold(this);
  dropSelectedItem();
  Layer::removeAllChildrenWithCleanup(cleanup);
}

}  // namespace vane
