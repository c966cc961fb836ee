/*
 * Tags itself as a FOCUS event and only stores the two widget pointers it is given, handing them
 * back unchanged; it never follows them.
 */
#pragma once
// Focus moving from one widget to another.
#include "engine/foundation/Event.h"

namespace vane {
namespace ui {
class Widget;
}

class EventFocus : public Event {
 public:
  // Arguments come losing widget first, the reverse of the order the fields are declared in.
  EventFocus(ui::Widget* widgetLoseFocus, ui::Widget* widgetGetFocus)
      : Event(Type::FOCUS), _widgetGetFocus(widgetGetFocus), _widgetLoseFocus(widgetLoseFocus) {}
  ui::Widget* getWidgetGettingFocus() const { return _widgetGetFocus; }
  ui::Widget* getWidgetLosingFocus() const { return _widgetLoseFocus; }

 private:
  ui::Widget* _widgetGetFocus;
  ui::Widget* _widgetLoseFocus;
};

}  // namespace vane
