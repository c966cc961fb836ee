/*
 * Builds the items a menu holds and the images they show. MenuItem keeps the callback and the
 * enabled and selected flags, and activate() runs the callback only for an enabled item.
 * MenuItemSprite keeps up to three image children, tagged by state, and shows one of them when
 * selected(), unselected() or setEnabled() runs. MenuItemImage makes those images from files or
 * sprite frames, then hands them to the MenuItemSprite setters. Every factory goes through made(),
 * and every image change goes through replaceImage(). A removed image's slot is cleared by
 * forgetImagesThatLeft(), so no slot points at a node the item no longer holds.
 */
#include "engine/scene/MenuItem.h"

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

namespace vane {

namespace {

// Runs `init` on a freshly made item. On success the item is autoreleased and returned; on failure
// it is released and the factory answers null.
template <typename T, typename Init>
T* made(T* item, Init init) {
  if (init(item)) {
    item->autorelease();
    return item;
  }
  item->release();
  return nullptr;
}

// A sprite of the file, or null (logged) when there is no such image.
Node* spriteFromFile(const std::string& file) {
  // An empty name gives no image and writes no log line, so the empty defaults of init() stay
  // silent.
  if (file.empty()) return nullptr;
  Sprite* sprite = Sprite::create(file);
  if (!sprite) log("menu item: no image \"%s\"; that state shows nothing", file.c_str());
  return sprite;
}

Node* spriteFromFrame(SpriteFrame* frame, const char* state) {
  if (!frame) {
    log("menu item: no sprite frame for the %s image; that state shows nothing", state);
    return nullptr;
  }
  return Sprite::createWithSpriteFrame(frame);
}

}  // namespace

// --- MenuItem ------------------------------------------------------------

MenuItem* MenuItem::create(const Callback& callback) {
  // The lambda captures `callback` by reference. This works because made() calls it before create
  // returns.
  return made(new MenuItem(), [&](MenuItem* item) { return item->initWithCallback(callback); });
}

MenuItem::~MenuItem() = default;

bool MenuItem::initWithCallback(const Callback& callback) {
  setAnchorPoint(Vec2(0.5f, 0.5f));
  _callback = callback;
  _selected = false;
  _enabled = true;
  return true;
}

void MenuItem::activate() {
  // A disabled item, or one with an empty callback, does nothing when activated.
  if (!_enabled) return;
  if (!_callback) return;
  // The item is held: the callback may replace itself (a toggle's
  // setCallback) or remove the item.
  RefHold hold(this);
  callAsCopy(_callback, this);
}

void MenuItem::selected() { _selected = true; }

void MenuItem::unselected() { _selected = false; }

void MenuItem::setEnabled(bool enabled) { _enabled = enabled; }

Rect MenuItem::rect() const {
  // The rectangle uses only position, anchor and size; scale and rotation are left out. Example:
  // position (100, 50), size 40×20 and anchor (0.5, 0.5) give Rect(80, 40, 40, 20).
  return Rect(_position.x - _contentSize.width * _anchorPoint.x, _position.y - _contentSize.height * _anchorPoint.y,
              _contentSize.width, _contentSize.height);
}

std::string MenuItem::description() const { return formatText("<MenuItem | tag = %d>", _tag); }

// --- MenuItemSprite --------------------------------------------------------

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, const Callback& callback) {
  return made(new MenuItemSprite(), [&](MenuItemSprite* item) {
    return item->initWithNormalSprite(normal, selected, disabled, callback);
  });
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback) {
  // initWithCallback always answers true, so its result is not checked. It also centres the item's
  // anchor, while each image is anchored at (0, 0), which puts it at the item's lower left corner.
  initWithCallback(callback);
  setNormalImage(normal);
  setSelectedImage(selected);
  setDisabledImage(disabled);
  if (_normalImage) setContentSize(_normalImage->getContentSize());
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);
  return true;
}

void MenuItemSprite::replaceImage(Node** slot, Node* image, int tag) {
  // The images' enter and exit callbacks may remove this item (its setters
  // hold it) or the image, or set another image meanwhile: the slot keeps
  // the image only while it is still a child.
  RefHold holdImage(image);
  if (image) {
    addChild(image, 0, tag);
    image->setAnchorPoint(Vec2(0, 0));
  }
  // This removeChild is the override below, which clears the old image's slot as it leaves. The
  // next line then sets the slot from the new image.
  if (*slot && *slot != image) removeChild(*slot, true);
  *slot = image && image->getParent() == this ? image : nullptr;
}

void MenuItemSprite::removeChild(Node* child, bool cleanup) {
  RefHold hold(this);
  // Keeps all three images alive through the removal, so forgetImagesThatLeft() reads live nodes
  // even when the removal frees one.
  RefHold heldNormal(_normalImage), heldSelected(_selectedImage), heldDisabled(_disabledImage);
  MenuItem::removeChild(child, cleanup);
  forgetImagesThatLeft();
}

void MenuItemSprite::removeAllChildrenWithCleanup(bool cleanup) {
  RefHold hold(this);
  RefHold heldNormal(_normalImage), heldSelected(_selectedImage), heldDisabled(_disabledImage);
  MenuItem::removeAllChildrenWithCleanup(cleanup);
  forgetImagesThatLeft();
}

void MenuItemSprite::forgetImagesThatLeft() {
  for (Node** slot : {&_normalImage, &_selectedImage, &_disabledImage}) {
    // A slot is cleared once its node is parented elsewhere or nowhere. Nodes that are still
    // children keep their slots.
    if (*slot && (*slot)->getParent() != this) *slot = nullptr;
  }
}

void MenuItemSprite::setNormalImage(Node* image) {
  if (image == _normalImage) return;
  RefHold hold(this);  // the images' callbacks may release it
  replaceImage(&_normalImage, image, NORMAL_TAG);
  // Without a normal image the item has nothing to show and nothing to hit.
  setContentSize(_normalImage ? _normalImage->getContentSize() : Size(0, 0));
  updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
  // The normal image is refused here, because it is already this item's child under NORMAL_TAG.
  if (image == _normalImage || image == _selectedImage) return;
  RefHold hold(this);  // the images' callbacks may release it
  replaceImage(&_selectedImage, image, SELECTED_TAG);
  updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
  if (image == _normalImage || image == _disabledImage) return;
  RefHold hold(this);  // the images' callbacks may release it
  replaceImage(&_disabledImage, image, DISABLED_TAG);
  updateImagesVisibility();
}

void MenuItemSprite::selected() {
  MenuItem::selected();
  // With no normal image, only the flag changes and no image is shown or hidden.
  if (!_normalImage) return;
  if (_disabledImage) _disabledImage->setVisible(false);
  if (_selectedImage) {
    _normalImage->setVisible(false);
    _selectedImage->setVisible(true);
  } else {
    _normalImage->setVisible(true);
  }
}

void MenuItemSprite::unselected() {
  MenuItem::unselected();
  if (!_normalImage) return;
  _normalImage->setVisible(true);
  if (_selectedImage) _selectedImage->setVisible(false);
  if (_disabledImage) _disabledImage->setVisible(false);
}

void MenuItemSprite::setEnabled(bool enabled) {
  // An unchanged flag returns early. Otherwise updateImagesVisibility() would reset a selected
  // item to its normal look.
  if (enabled == _enabled) return;
  MenuItem::setEnabled(enabled);
  updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility() {
  // The disabled look needs a disabled image. A disabled item without one shows its normal image,
  // just as an enabled one does.
  if (!_enabled && _disabledImage) {
    if (_normalImage) _normalImage->setVisible(false);
    if (_selectedImage) _selectedImage->setVisible(false);
    _disabledImage->setVisible(true);
    return;
  }
  if (_normalImage) _normalImage->setVisible(true);
  if (_selectedImage) _selectedImage->setVisible(false);
  if (_disabledImage) _disabledImage->setVisible(false);
}

// --- MenuItemImage ---------------------------------------------------------

MenuItemImage* MenuItemImage::create() {
  return made(new MenuItemImage(), [](MenuItemImage* item) { return item->init(); });
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, const Callback& callback) {
  return made(new MenuItemImage(), [&](MenuItemImage* item) {
    return item->initWithNormalImage(normal, selected, disabled, callback);
  });
}

bool MenuItemImage::init() { return initWithNormalImage("", "", "", nullptr); }

bool MenuItemImage::initWithNormalImage(const std::string& normal, const std::string& selected,
                                        const std::string& disabled, const Callback& callback) {
  // Any of the three loads may give null, and initWithNormalSprite takes each null as no image for
  // that state.
  return initWithNormalSprite(spriteFromFile(normal), spriteFromFile(selected), spriteFromFile(disabled), callback);
}

// A null frame still reaches the setter. That setter removes the current normal image and drops
// the item's size to zero, and the selected and disabled setters likewise clear that state's
// image.
void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame) { setNormalImage(spriteFromFrame(frame, "normal")); }

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame) {
  setSelectedImage(spriteFromFrame(frame, "selected"));
}

void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame) {
  setDisabledImage(spriteFromFrame(frame, "disabled"));
}

}  // namespace vane
