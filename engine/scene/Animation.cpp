/*
 * Builds sprite animations as autoreleased objects. Each AnimationFrame retains its sprite frame
 * and releases it when replaced or destroyed. An Animation owns its frame list, and each added
 * sprite frame adds one delay unit, so the duration is the frame count times the seconds per unit.
 */
#include "engine/scene/Animation.h"

#include <new>

namespace vane {

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits) {
  auto* frame = new (std::nothrow) AnimationFrame();
  if (!frame) return nullptr;
  frame->setSpriteFrame(spriteFrame);
  frame->_delayUnits = delayUnits;
  frame->autorelease();
  return frame;
}

AnimationFrame::~AnimationFrame() { safeRelease(_spriteFrame); }

void AnimationFrame::setSpriteFrame(SpriteFrame* spriteFrame) {
  // Setting the frame already held changes nothing.
  if (spriteFrame == _spriteFrame) return;
  // The new frame is retained before the old one is released.
  if (spriteFrame) spriteFrame->retain();
  safeRelease(_spriteFrame);
  _spriteFrame = spriteFrame;
}

Animation* Animation::create() {
  auto* animation = new (std::nothrow) Animation();
  if (animation) animation->autorelease();
  return animation;
}

Animation* Animation::createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned int loops) {
  Animation* animation = create();
  if (!animation) return nullptr;
  // Frames go in first with one unit each; delay and loops are set after. For example, 4 frames at
  // 0.1 seconds per unit last 0.4 seconds.
  for (SpriteFrame* frame : frames) animation->addSpriteFrame(frame);
  animation->_delayPerUnit = delayPerUnit;
  animation->_loops = loops;
  return animation;
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
  AnimationFrame* entry = AnimationFrame::create(frame, 1.0f);
  if (!entry) return;
  _frames.pushBack(entry);
  // Adding three frames gives three units.
  _totalDelayUnits += 1.0f;
}

}  // namespace vane
