#pragma once
// Touch hit tests against a node's content rectangle, shared by menus and
// widgets.
#include "engine/foundation/Vec2.h"

namespace vane {

class Node;

// Whether `worldPoint` falls on `node`'s content rectangle (edges
// included), in the node's own space. A node whose world transform is
// singular (scaled to 0 on an axis, itself or through a parent) covers no
// point: its transform has no inverse, and the unchanged copy the matrix
// gives back instead would take touches to arbitrary places of its space
// (all of them to one point when both axes are 0).
bool nodeContainsWorldPoint(const Node* node, const Vec2& worldPoint);

}  // namespace vane
