#pragma once
// One finger from the moment it touches down to the moment it lifts. Its
// points are in view coordinates already scaled to design units (origin at
// the top left of the design area, y downwards).
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"

namespace vane {

class Touch : public Ref {
 public:
  Touch() = default;

  // Stores a new position: the old current point becomes the previous one;
  // the first position ever stored is also the start point.
  void setTouchInfo(int id, float x, float y);

  // The touch slot (0 to 4) the GL view gave this finger.
  int getID() const { return _id; }
  // The current point in GL coordinates (origin bottom left).
  Vec2 getLocation() const;
  Vec2 getPreviousLocation() const;
  Vec2 getStartLocation() const;
  Vec2 getDelta() const { return getLocation() - getPreviousLocation(); }
  // The raw points, as stored.
  Vec2 getLocationInView() const { return _point; }
  Vec2 getPreviousLocationInView() const { return _prevPoint; }
  Vec2 getStartLocationInView() const { return _startPoint; }
  bool isStartPointCaptured() const { return _startPointCaptured; }

 private:
  int _id = 0;
  bool _startPointCaptured = false;
  Vec2 _startPoint;
  Vec2 _point;
  Vec2 _prevPoint;
};

}  // namespace vane
