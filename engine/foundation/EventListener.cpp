/*
 * Defines the routing ids of the focus, controller and mouse event kinds.
 */
#include "engine/foundation/EventListener.h"

namespace vane {

const std::string FOCUS_LISTENER_ID = "__vn_focus_event";
const std::string CONTROLLER_LISTENER_ID = "__vn_controller";
const std::string MOUSE_LISTENER_ID = "__vn_mouse";

}  // namespace vane
