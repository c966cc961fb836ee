#pragma once
// What a child widget tells its layout's manager: margins plus a gravity
// (linear layouts) or an alignment against the layout or a named sibling
// (relative layouts).
#include <string>

#include "engine/foundation/Ref.h"

namespace vane {
namespace ui {

struct Margin {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  Margin() = default;
  Margin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  bool operator==(const Margin& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

class LayoutParameter : public Ref {
 public:
  enum class Type : int { NONE = 0, LINEAR = 1, RELATIVE = 2 };

  static LayoutParameter* create();
  virtual LayoutParameter* createCloneInstance();
  virtual void copyProperties(LayoutParameter* model);
  // A new parameter of the same class with this one's values; autoreleased.
  LayoutParameter* clone();

  void setMargin(const Margin& margin) { _margin = margin; }
  const Margin& getMargin() const { return _margin; }
  Type getLayoutType() const { return _layoutParameterType; }

 protected:
  LayoutParameter() = default;

  Margin _margin;
  Type _layoutParameterType = Type::NONE;
};

class LinearLayoutParameter : public LayoutParameter {
 public:
  // 3 right and 6 centred horizontally (vertical layouts), 4 bottom and 5
  // centred vertically (horizontal layouts); others keep the default edge.
  enum Gravity { NONE = 0, LEFT = 1, TOP = 2, RIGHT = 3, BOTTOM = 4, CENTER_VERTICAL = 5, CENTER_HORIZONTAL = 6 };

  static LinearLayoutParameter* create();
  LayoutParameter* createCloneInstance() override;
  void copyProperties(LayoutParameter* model) override;
  void setGravity(int gravity) { _linearGravity = gravity; }
  int getGravity() const { return _linearGravity; }

 protected:
  LinearLayoutParameter() { _layoutParameterType = Type::LINEAR; }
  int _linearGravity = NONE;
};

class RelativeLayoutParameter : public LayoutParameter {
 public:
  // 0-9: against the layout; 10-21: against the sibling named relative-to.
  enum Align {
    NONE = 0, PARENT_TOP_LEFT = 1, PARENT_TOP_CENTER_HORIZONTAL = 2, PARENT_TOP_RIGHT = 3,
    PARENT_LEFT_CENTER_VERTICAL = 4, CENTER_IN_PARENT = 5, PARENT_RIGHT_CENTER_VERTICAL = 6,
    PARENT_LEFT_BOTTOM = 7, PARENT_BOTTOM_CENTER_HORIZONTAL = 8, PARENT_RIGHT_BOTTOM = 9,
    LOCATION_ABOVE_LEFTALIGN = 10, LOCATION_ABOVE_CENTER = 11, LOCATION_ABOVE_RIGHTALIGN = 12,
    LOCATION_LEFT_OF_TOPALIGN = 13, LOCATION_LEFT_OF_CENTER = 14, LOCATION_LEFT_OF_BOTTOMALIGN = 15,
    LOCATION_RIGHT_OF_TOPALIGN = 16, LOCATION_RIGHT_OF_CENTER = 17, LOCATION_RIGHT_OF_BOTTOMALIGN = 18,
    LOCATION_BELOW_LEFTALIGN = 19, LOCATION_BELOW_CENTER = 20, LOCATION_BELOW_RIGHTALIGN = 21
  };

  static RelativeLayoutParameter* create();
  LayoutParameter* createCloneInstance() override;
  void copyProperties(LayoutParameter* model) override;
  void setAlign(int align) { _relativeAlign = align; }
  int getAlign() const { return _relativeAlign; }
  void setRelativeToWidgetName(const std::string& name) { _relativeWidgetName = name; }
  const std::string& getRelativeToWidgetName() const { return _relativeWidgetName; }
  void setRelativeName(const std::string& name) { _relativeLayoutName = name; }
  const std::string& getRelativeName() const { return _relativeLayoutName; }
  bool isPlaced() const { return _put; }
  void setPlaced(bool placed) { _put = placed; }

 protected:
  RelativeLayoutParameter() { _layoutParameterType = Type::RELATIVE; }
  int _relativeAlign = NONE;
  std::string _relativeWidgetName;
  std::string _relativeLayoutName;
  bool _put = false;
};

}  // namespace ui
}  // namespace vane
