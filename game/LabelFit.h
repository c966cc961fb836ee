#pragma once
// Keeps a label whose text can grow (a score, a best score) clear of its
// neighbours: it is drawn at its usual scale while it fits, and scaled down
// just enough once it would run into them. Positions stay where they are.
#include <limits>

namespace vane {
class Node;
}

namespace LabelFit {

constexpr float kNoLimit = std::numeric_limits<float>::infinity();
// Room left between a fitted label and a neighbour.
constexpr float kGap = 10.0f;

// The largest scale up to `preferred` at which something `width` wide
// (unscaled), anchored at `anchorX` and placed at `x`, spans no more than
// `left` to `right`.
float scaleWithin(float width, float anchorX, float x, float preferred, float left, float right);

// Sets that scale on `node`, from its content width, anchor and position.
void fit(vane::Node* node, float preferred, float left, float right);

// The left and right edges of a node in its parent's space (as placed, at its scale).
float leftEdge(const vane::Node* node);
float rightEdge(const vane::Node* node);

}  // namespace LabelFit
