#pragma once
// A full-window layer of menu items that follows one touch at a time and
// activates the item under the finger when it lifts. The item under the
// finger is kept alive while the touch lasts and forgotten when it leaves
// the menu.
#include <string>

#include "engine/foundation/Vector.h"
#include "engine/scene/Layer.h"

namespace vane {

class MenuItem;

class Menu : public Layer {
 public:
  enum class State { WAITING = 0, TRACKING_TOUCH = 1 };

  static Menu* create();
  // The items up to the first null.
  static Menu* create(MenuItem* item, ...) __attribute__((sentinel));
  static Menu* createWithArray(const Vector<MenuItem*>& items);
  static Menu* createWithItem(MenuItem* item);

  bool init() override;
  virtual bool initWithArray(const Vector<MenuItem*>& items);

  virtual bool isEnabled() const { return _enabled; }
  virtual void setEnabled(bool enabled) { _enabled = enabled; }

  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;
  void onTouchCancelled(Touch* touch, Event* event) override;

  void onExit() override;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void setOpacityModifyRGB(bool) override {}
  bool isOpacityModifyRGB() const override { return false; }
  std::string description() const override;

  State getState() const { return _state; }
  MenuItem* getSelectedItem() const { return _selectedItem; }
  // The visible, enabled item under the touch, the last added first; or null.
  MenuItem* getItemForTouch(Touch* touch);

 protected:
  Menu() = default;
  ~Menu() override;

  // Retains the new item before releasing the old one.
  void setSelectedItem(MenuItem* item);
  // Forgets the selected item and unselects it.
  void dropSelectedItem();

  bool _enabled = false;
  State _state = State::WAITING;
  MenuItem* _selectedItem = nullptr;  // retained while set
};

}  // namespace vane
