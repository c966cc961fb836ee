#pragma once
// A program may exit without ending its sound, music playing and effects
// loading. OpenAL's library ends after the exit handlers, and no thread of
// ours may be inside it then. Every OpenAL call made off the main thread (and
// every call of the sound engine and the players) runs inside a span of this
// gate. At exit the gate closes for good: the exit handler waits for the spans
// under way on other threads, and a span opened afterwards is refused, so its
// caller acts on nothing, as on a closed device.
namespace vane {
namespace host {

class OpenALExitGate {
 public:
  // A scope of OpenAL calls; open() says whether they may run. Spans nest.
  // Hold one only around OpenAL work and locks that never wait for the
  // thread that exits: the exit waits for it.
  class Span {
   public:
    Span();
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;
    bool open() const { return _open; }

   private:
    bool _open = false;
  };

  // Whether the exit has closed the gate.
  static bool closed();
};

}  // namespace host
}  // namespace vane
