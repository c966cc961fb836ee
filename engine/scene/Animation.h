/*
 * Pairs each sprite frame with a count of delay units, and keeps the animation's total units,
 * seconds per unit and loop count. Callers read frames by index and derive the duration from the
 * stored totals rather than by summing frames.
 */
#pragma once
// A named sequence of sprite frames, each shown for a number of time units.
#include <string>

#include "engine/foundation/Ref.h"
#include "engine/foundation/Vector.h"
#include "engine/scene/SpriteFrame.h"

namespace vane {

class AnimationFrame : public Ref {
 public:
  static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits);
  ~AnimationFrame() override;

  SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
  void setSpriteFrame(SpriteFrame* spriteFrame);
  float getDelayUnits() const { return _delayUnits; }
  void setDelayUnits(float delayUnits) { _delayUnits = delayUnits; }

 private:
  AnimationFrame() = default;

  SpriteFrame* _spriteFrame = nullptr;
  // One unit unless set otherwise.
  float _delayUnits = 1.0f;
};

class Animation : public Ref {
 public:
  static Animation* create();
  // One unit per frame, each lasting `delayPerUnit` seconds.
  static Animation* createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delayPerUnit = 0.0f,
                                           unsigned int loops = 1);

  void addSpriteFrame(SpriteFrame* frame);
  const Vector<AnimationFrame*>& getFrames() const { return _frames; }
  // The frame at `index`, or null outside the frames.
  AnimationFrame* getFrame(size_t index) const { return index < _frames.size() ? _frames.at(index) : nullptr; }

  float getDelayPerUnit() const { return _delayPerUnit; }
  void setDelayPerUnit(float delayPerUnit) { _delayPerUnit = delayPerUnit; }
  float getTotalDelayUnits() const { return _totalDelayUnits; }
  // Five units at 0.2 seconds each give 1 second. With the default of 0 seconds per unit, the
  // duration is 0.
  float getDuration() const { return _totalDelayUnits * _delayPerUnit; }
  unsigned int getLoops() const { return _loops; }
  void setLoops(unsigned int loops) { _loops = loops; }

 private:
  Animation() = default;

  Vector<AnimationFrame*> _frames;
  float _totalDelayUnits = 0.0f;
  float _delayPerUnit = 0.0f;
  // Plays once by default.
  unsigned int _loops = 1;
};

}  // namespace vane
