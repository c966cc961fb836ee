#pragma once
// Objects that can make a copy of themselves (actions, sprite frames).

namespace vane {

class Clonable {
 public:
  // A new object equal to this one, handed out autoreleased.
  virtual Clonable* clone() const = 0;
  virtual ~Clonable() {}
};

}  // namespace vane
