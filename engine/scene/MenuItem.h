#pragma once
// The items of a menu: MenuItem holds the callback and the enabled and
// selected flags; MenuItemSprite shows a normal, a selected and a disabled
// image node by those flags; MenuItemImage makes its images from files or
// sprite frames.
#include <functional>
#include <string>

#include "engine/foundation/Rect.h"
#include "engine/scene/Node.h"

namespace vane {

class SpriteFrame;

class MenuItem : public Node {
 public:
  using Callback = std::function<void(Ref*)>;

  // An enabled item that calls `callback` when activated.
  static MenuItem* create(const Callback& callback = nullptr);

  bool initWithCallback(const Callback& callback);
  void setCallback(const Callback& callback) { _callback = callback; }

  // Calls the callback with this item, when enabled.
  virtual void activate();
  virtual void selected();
  virtual void unselected();
  virtual bool isEnabled() const { return _enabled; }
  virtual void setEnabled(bool enabled);
  virtual bool isSelected() const { return _selected; }

  // The item's rectangle in its parent's space.
  Rect rect() const;
  std::string description() const override;

 protected:
  MenuItem() = default;
  ~MenuItem() override;

  bool _selected = false;
  bool _enabled = false;
  Callback _callback;
};

class MenuItemSprite : public MenuItem {
 public:
  enum ImageTag { NORMAL_TAG = 1, SELECTED_TAG = 2, DISABLED_TAG = 3 };

  // Any image may be null: that state then shows nothing.
  static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr,
                                const Callback& callback = nullptr);

  bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback);

  Node* getNormalImage() const { return _normalImage; }
  Node* getSelectedImage() const { return _selectedImage; }
  Node* getDisabledImage() const { return _disabledImage; }
  // The item takes the size of its normal image (none: zero).
  void setNormalImage(Node* image);
  // Ignored when `image` is the normal image.
  void setSelectedImage(Node* image);
  void setDisabledImage(Node* image);

  void selected() override;
  void unselected() override;
  void setEnabled(bool enabled) override;
  // An image that leaves (removed, or moved by a callback) is no longer the item's.
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;

 protected:
  MenuItemSprite() = default;

  virtual void updateImagesVisibility();
  // Puts `image` in place of `*slot` as the child tagged `tag`.
  void replaceImage(Node** slot, Node* image, int tag);
  // Clears the image pointers whose nodes are no longer children, held by
  // the caller so that none is freed before it is looked at.
  void forgetImagesThatLeft();

  Node* _normalImage = nullptr;
  Node* _selectedImage = nullptr;
  Node* _disabledImage = nullptr;
};

class MenuItemImage : public MenuItemSprite {
 public:
  // An empty, enabled item without images.
  static MenuItemImage* create();
  // Empty names give no image; a file that cannot be loaded is logged and
  // gives no image either.
  static MenuItemImage* create(const std::string& normal, const std::string& selected,
                               const std::string& disabled = "", const Callback& callback = nullptr);

  bool init() override;
  bool initWithNormalImage(const std::string& normal, const std::string& selected, const std::string& disabled,
                           const Callback& callback);

  // A null frame is logged and leaves that state without an image.
  void setNormalSpriteFrame(SpriteFrame* frame);
  void setSelectedSpriteFrame(SpriteFrame* frame);
  void setDisabledSpriteFrame(SpriteFrame* frame);

 protected:
  MenuItemImage() = default;
};

}  // namespace vane
