#pragma once
// What the desktop's sound server says about the other streams playing:
// whether another process's stream is playing (not corked), and whether a
// stream of the phone role is there (a call, which interrupts the game's
// sound). The server is reached through its native protocol without
// blocking: poll() runs whatever it has said since the last call, on the
// calling thread (the main thread), and never waits.
//
// With no server reachable the watch logs one line and answers "nothing
// playing, no call" for good; a server that goes away later is taken as one
// with no streams (one line too). The watch never starts a server.
#include <functional>
#include <string>

struct pa_context;
struct pa_mainloop;
struct pa_sink_input_info;

namespace vane {
namespace host {

class SoundServerWatch {
 public:
  SoundServerWatch() = default;
  ~SoundServerWatch();
  SoundServerWatch(const SoundServerWatch&) = delete;
  SoundServerWatch& operator=(const SoundServerWatch&) = delete;

  // Connects and waits, at most `firstAnswerSeconds`, for the server's
  // first list of streams, so that a caller asking straight after knows
  // what already plays. False (logged once) when no server can be reached;
  // a slow server's answer arrives later through poll().
  bool start(double firstAnswerSeconds);
  // Takes in what the server has said; calls onChange when the answers
  // changed. Never blocks.
  void poll();

  bool connected() const { return _state == State::Ready; }
  bool otherAudioPlaying() const { return _otherAudio; }
  bool phoneStreamPresent() const { return _phone; }

  // Called from poll() (or start()) when either answer changed. It may
  // clear or replace itself, but not destroy the watch, whose connection is
  // still being served: an owner that ends the watching from it lets the
  // watch go once the poll (or start) is back, as the audio session does.
  std::function<void()> onChange;

 private:
  enum class State { Idle, Connecting, Ready, Gone };

  struct Callbacks;  // libpulse's entry points, in the source
  friend struct Callbacks;

  void contextStateChanged();
  void streamListed(const pa_sink_input_info* info, int eol);
  void requestList();
  void settle(bool otherAudio, bool phone);
  void disconnect();
  // Runs the server's pending messages, waiting at most `microseconds`.
  void iterate(int microseconds);

  pa_mainloop* _loop = nullptr;
  pa_context* _context = nullptr;
  State _state = State::Idle;
  bool _listing = false;       // a list request is on its way
  bool _listAgain = false;     // the streams changed while it was
  bool _answered = false;      // the first full list has come
  bool _seenOther = false;     // while a list is collected
  bool _seenPhone = false;
  bool _otherAudio = false;
  bool _phone = false;
  std::string _ourPid;
};

}  // namespace host
}  // namespace vane
