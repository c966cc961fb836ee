/*
 * Computes a node's scale from how far its anchor sits from each limit, so that both the part left
 * of the anchor and the part right of it fit. The edge helpers give a placed node's extent, so a
 * neighbour's edge can be passed in as a limit.
 */
#include "game/LabelFit.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace LabelFit {

float scaleWithin(float width, float anchorX, float x, float preferred, float left, float right) {
  if (width <= 0) return preferred;
  float scale = preferred;
  const float rightPart = (1.0f - anchorX) * width;
  const float leftPart = anchorX * width;
  // For example, with width 200, anchor 0.5, x 100 and right 180, rightPart is 100 and the scale
  // is capped at 0.8.
  if (rightPart > 0 && right != kNoLimit) scale = std::min(scale, (right - x) / rightPart);
  if (leftPart > 0 && left != -kNoLimit) scale = std::min(scale, (x - left) / leftPart);
  // A neighbour already past the label's anchor leaves no room; keep it visible, if tiny.
  return std::max(scale, 0.05f);
}

void fit(vane::Node* node, float preferred, float left, float right) {
  if (!node) return;
  node->setScale(scaleWithin(node->getContentSize().width, node->getAnchorPoint().x, node->getPositionX(), preferred,
                             left, right));
}

float leftEdge(const vane::Node* node) {
  // The unscaled width times the x scale is the placed width; the anchor's share of it lies to the
  // left of the position.
  return node->getPositionX() - node->getAnchorPoint().x * node->getContentSize().width * node->getScaleX();
}

float rightEdge(const vane::Node* node) {
  return node->getPositionX() + (1.0f - node->getAnchorPoint().x) * node->getContentSize().width * node->getScaleX();
}

}  // namespace LabelFit
