#pragma once
// A program may exit without ending its sound: the music's players pumping
// on their threads, or a player's delegate calling exit() while the main
// thread plays effects. OpenAL's library ends after the exit handlers, and
// nothing may reach it then. A span is a short run of OpenAL calls: at exit
// the spans under way are waited for and none opens afterwards; code whose
// span is closed acts on nothing, as on a closed device.
namespace vane {
namespace host {

class OpenALSpan {
 public:
  OpenALSpan();
  ~OpenALSpan();
  OpenALSpan(const OpenALSpan&) = delete;
  OpenALSpan& operator=(const OpenALSpan&) = delete;
  bool open() const { return _open; }

 private:
  bool _open = false;
};

}  // namespace host
}  // namespace vane
