#pragma once
// The director's console driven from fuzz_shell: command lines run as its
// worker runs them (replies to one end of a socket pair the fuzzer drains),
// a client of its own fed bytes in pieces (lines, uploads, their deadlines),
// and now and then the console listening on the loopback address with a
// connection the fuzzer makes, served by the console's own worker.
//
// Books: a line that runs on the main thread waits in the console until a
// tick takes it (no sooner, none lost); the fuzzer's client keeps no more
// than it was handed and is read again once its queued commands ran; after
// a listening round the console is stopped and listens nowhere; the
// console's own settings are put back between inputs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/GLViewProtocol.h"

namespace vane {
class Console;
class ConsoleClient;
}  // namespace vane

class ShellConsole {
 public:
  // `fail` reports a broken book; `endDirector` ends the director and makes
  // the next one (what a console "director end" asks for).
  ShellConsole(std::function<void(const char*)> fail, std::function<void()> endDirector);
  ~ShellConsole();
  ShellConsole(const ShellConsole&) = delete;
  ShellConsole& operator=(const ShellConsole&) = delete;

  // One console call chosen by (b, c); `top` is true outside every body.
  void call(uint8_t b, uint8_t c, bool top);
  // Between inputs: the client goes, queued lines run, settings put back.
  void clear();
  void checkBooks();
  // The director ended: the next one's settings are its own.
  void forgetDirector() { _snapshotOf = nullptr; }

 private:
  vane::Console* console() const;
  void runLine(uint8_t which, bool top);
  void feedClient(uint8_t b, uint8_t c);
  void listenRound(uint8_t c);
  void drain();

  std::function<void(const char*)> _fail;
  std::function<void()> _endDirector;
  int _ours = -1;  // the console writes its replies here
  int _peer = -1;  // and the fuzzer reads them here
  std::unique_ptr<vane::ConsoleClient> _client;
  int _clientPeer = -1;      // the other end of the client's connection
  std::string _folder;       // the run's own folder
  std::string _uploads;      // inside it, where the fuzzer's client writes uploads
  long long _clientMs = 0;   // the client's clock, in steps the input picks
  size_t _handed = 0;        // bytes handed to the client since it came
  int _queued = 0;           // commands the fuzzer told the client are queued
  // The director's settings the commands change, as it had them.
  vane::Director* _snapshotOf = nullptr;
  vane::Director::ProjectionKind _projection = vane::Director::ProjectionKind::TWO_D;
  bool _stats = false;
  vane::Size _design;
  vane::ResolutionPolicy _policy = vane::ResolutionPolicy::UNKNOWN;
};
