#pragma once
// Tells code that called out whether the object it called out from still
// lives, for objects that are not `Ref`s (a `Ref` is held with `RefHold`).
//
// The object keeps a token as a member; before a call-out the caller takes a
// `Watch` of it and, after the call-out, reads `alive()` before it touches
// the object again:
//
//   const LivenessToken::Watch watch = _liveness.watch();
//   _delegate->editBoxReturn(this);
//   if (!watch.alive()) return;
//
// The token ends with its owner, or earlier through `end()` (a destructor
// that calls out itself ends the token first, so nothing it calls treats
// the object as whole). A copied owner gets a token of its own. A watch may
// be read from another thread; ending the token is the owner's alone.
#include <memory>

namespace vane {

class LivenessToken {
 public:
  class Watch {
   public:
    Watch() = default;
    bool alive() const { return !_flag.expired(); }

   private:
    friend class LivenessToken;
    explicit Watch(const std::shared_ptr<char>& flag) : _flag(flag) {}
    std::weak_ptr<char> _flag;
  };

  LivenessToken() : _flag(std::make_shared<char>(0)) {}
  // A copy is another object: its watches do not follow this one.
  LivenessToken(const LivenessToken&) : LivenessToken() {}
  LivenessToken& operator=(const LivenessToken&) { return *this; }
  ~LivenessToken() = default;

  Watch watch() const { return Watch(_flag); }
  // Every watch taken reads dead from now on, also those taken later.
  void end() { _flag.reset(); }
  bool ended() const { return !_flag; }

 private:
  std::shared_ptr<char> _flag;
};

}  // namespace vane
