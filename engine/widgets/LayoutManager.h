#pragma once
// Places a layout's child widgets for one pass: one above the other, side by
// side, or against the layout and each other by name.
#include "engine/foundation/Ref.h"
#include "engine/foundation/Size.h"
#include "engine/foundation/Vector.h"

namespace vane {

class Node;

namespace ui {

class Widget;

// What a manager reads from the layout it places.
class LayoutProtocol {
 public:
  virtual ~LayoutProtocol() = default;
  virtual Ref* createLayoutManager() = 0;
  virtual Size getLayoutContentSize() const = 0;
  virtual const Vector<Node*>& getLayoutElements() const = 0;
  virtual void doLayout() = 0;
};

class LayoutManager : public Ref {
 public:
  virtual void doLayout(LayoutProtocol* layout) = 0;
};

class LinearVerticalLayoutManager : public LayoutManager {
 public:
  static LinearVerticalLayoutManager* create();
  void doLayout(LayoutProtocol* layout) override;
};

class LinearHorizontalLayoutManager : public LayoutManager {
 public:
  static LinearHorizontalLayoutManager* create();
  void doLayout(LayoutProtocol* layout) override;
};

class RelativeLayoutManager : public LayoutManager {
 public:
  static RelativeLayoutManager* create();
  void doLayout(LayoutProtocol* layout) override;
};

}  // namespace ui
}  // namespace vane
