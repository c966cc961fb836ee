#pragma once
// Animations by name. Nothing in the game fills it; sprites can show a frame
// of a named animation.
#include <string>

#include "engine/foundation/Map.h"
#include "engine/foundation/Ref.h"
#include "engine/scene/Animation.h"

namespace vane {

class AnimationCache : public Ref {
 public:
  static AnimationCache* getInstance();
  // Releases every animation.
  static void destroyInstance();

  void addAnimation(Animation* animation, const std::string& name);
  void removeAnimation(const std::string& name);
  // Null for a name the cache does not hold.
  Animation* getAnimation(const std::string& name) const { return _animations.at(name); }

 private:
  AnimationCache() = default;
  ~AnimationCache() override = default;

  static AnimationCache* s_instance;
  Map<std::string, Animation*> _animations;
};

}  // namespace vane
