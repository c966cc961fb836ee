/*
 * Drives the director's console from inside the process. Numbered lines run directly through it,
 * and pieces of a client's stream go into a ConsoleClient over a socket pair with a clock of its
 * own. At top level, a listen round occasionally connects over loopback, sends lines and waits for
 * replies while running the main thread's queued work. Before the first call against each
 * director, the values the commands change are snapshotted, and clear restores them, drains queued
 * work and deletes uploads. Every failed check goes to `_fail`, and "director end" is run only at
 * top level, followed by `_endDirector`.
 */
#include "ShellConsole.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/foundation/Console.h"
#include "engine/foundation/ConsoleClient.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/GLViewProtocol.h"

using namespace vane;

namespace {

// Every command with the arguments it knows, some it refuses, and lines
// that name nothing.
const char* const kLines[] = {
    "config",          "debugmsg on",       "debugmsg off",         "debugmsg",         "exit",
    "fileutils",       "fileutils flush",   "fileutils x",          "fps on",           "fps off",
    "fps",             "help",              "projection 2d",        "projection 3d",    "projection",
    "projection 4d",   "resolution",        "resolution 90 160 2",  "resolution 0 5 9", "resolution 40 40 4",
    "scenegraph",      "texture",           "texture flush",        "texture x",        "director help",
    "director pause",  "director resume",   "director stop",        "director start",   "director -h",
    "touch help",      "touch tap 10 10",   "touch swipe 0 0 40 9", "touch tap x",      "version",
    "upload",          "nosuch",            "",                     " help",            "director end"};
// Lets a byte modulo kLineCount pick a line.
constexpr size_t kLineCount = sizeof kLines / sizeof *kLines;

// Pieces of a client's stream: lines whole and cut, uploads whole, cut,
// refused and past their names' rules, bytes that are not base64.
const char* const kPieces[] = {"help\n",
                               "version\r\n",
                               "ver",
                               "sion\n",
                               "upload a.txt QUJD\n",
                               "upload b.bin ",
                               "QUJDRA==",
                               "\n",
                               "upload ../up.txt QUJD\n",
                               "upload  QUJD\n",
                               "upload c.txt Q=U!\n",
                               "upload .. QQ==\n",
                               "fps\nscenegraph\ntexture\n",
                               "touch tap 1 1\n",
                               "nosuch\n",
                               "exit\n",
                               "upload d.txt ===="};
constexpr size_t kPieceCount = sizeof kPieces / sizeof *kPieces;

// Keeps reads on the peer end from blocking.
void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Discards everything waiting, so replies never fill the socket's buffer. A negative descriptor is
// skipped.
void drainDescriptor(int fd) {
  if (fd < 0) return;
  char buffer[4096];
  while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

// The console refuses "director end" from its clients here: it would end the
// director at a tick inside any call; the fuzzer ends it where it can make
// the next one.
bool endsDirector(const std::string& line) { return line == "director end"; }

// A folder that cannot be opened gives an empty set.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.insert(entry->d_name);
    }
    ::closedir(dir);
  }
  return names;
}

// Reads what the console sends until `until` has come (or, when empty, the
// end of the connection), running the main thread's work meanwhile; a hang
// guard of seconds, far from the milliseconds it takes.
bool awaitReply(int fd, Console* console, const std::string& until) {
  // Twenty seconds is the hang guard.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string got;
  while (std::chrono::steady_clock::now() < giveUp) {
    // Queued main-thread work runs each round, since the worker's reply may wait on it.
    console->runPendingWork();
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, 10) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // A closed connection counts as success, which is what an empty `until` waits for.
    if (n == 0) return true;  // the console closed the connection
    if (n < 0) continue;
    got.append(buffer, static_cast<size_t>(n));
    // Matching against all bytes received so far finds a marker split across reads.
    if (!until.empty() && got.find(until) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

ShellConsole::ShellConsole(std::function<void(const char*)> fail, std::function<void()> endDirector)
    : _fail(std::move(fail)), _endDirector(std::move(endDirector)) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
  _ours = pair[0];
  _peer = pair[1];
  nonBlocking(_peer);
  char dir[] = "/tmp/vane-fuzz-shell-console-XXXXXX";
  if (!::mkdtemp(dir)) std::abort();
  _folder = dir;
  _uploads = _folder + "/uploads/";
  ::mkdir(_uploads.c_str(), 0700);
}

ShellConsole::~ShellConsole() {
  // The client goes before the descriptors are closed.
  _client.reset();
  ::close(_ours);
  ::close(_peer);
  if (_clientPeer >= 0) ::close(_clientPeer);
}

Console* ShellConsole::console() const {
  Director* director = Director::peekInstance();
  // Null when there is no director.
  return director ? director->getConsole() : nullptr;
}

void ShellConsole::drain() {
  drainDescriptor(_peer);
  drainDescriptor(_clientPeer);
}

void ShellConsole::call(uint8_t b, uint8_t c, bool top) {
  Director* director = Director::peekInstance();
  // The snapshot is taken once per director instance, before any command could change it.
  if (director && director != _snapshotOf) {
    // What the commands change, as the director had it before them.
    _snapshotOf = director;
    _projection = director->getProjection();
    _stats = director->isDisplayStats();
    if (GLViewProtocol* view = director->getOpenGLViewProtocol()) {
      _design = view->getDesignResolutionSize();
      _policy = view->getResolutionPolicy();
    }
  }
  // b % 4 picks the kind: 0 and 1 run a line, 2 feeds the client with b / 4, 3 listens only at top
  // level with b / 4 % 4 == 0. So b = 3 listens and b = 7 runs a line.
  switch (b % 4) {
    case 0:
    case 1: runLine(c, top); break;
    case 2: feedClient(b / 4, c); break;
    default:
      if (top && b / 4 % 4 == 0) listenRound(c);
      else runLine(c, top);
      break;
  }
  drain();
}

void ShellConsole::runLine(uint8_t which, bool top) {
  Console* console = this->console();
  if (!console) return;
  const std::string line = kLines[which % kLineCount];
  // "director end" is skipped inside callbacks. At top level its reply is drained before the
  // director is ended.
  if (endsDirector(line)) {
    if (!top) return;
    console->runLine(_ours, line);
    drain();
    _endDirector();
    return;
  }
  const size_t before = console->pendingWorkCount();
  console->runLine(_ours, line);
  const size_t after = console->pendingWorkCount();
  // A line may queue at most one piece of work and must not lose work already queued.
  if (after < before || after > before + 1) _fail("a console line queued more than itself, or lost work queued before");
}

void ShellConsole::feedClient(uint8_t b, uint8_t c) {
  // b % 8 == 0 always replaces the client and stops there (b = 8 does). A missing client is made
  // first for the other values.
  if (!_client || b % 8 == 0) {
    _client.reset();
    if (_clientPeer >= 0) ::close(_clientPeer);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    _clientPeer = pair[1];
    nonBlocking(_clientPeer);
    _client.reset(new ConsoleClient(pair[0], _uploads));
    _handed = 0;
    _queued = 0;
    if (b % 8 == 0) return;
  }
  Console* console = this->console();
  const int fd = _client->descriptor();
  // Lines the client completes go to the console as its own descriptor's, except "director end".
  auto onLine = [console, fd](const std::string& line) {
    if (console && !endsDirector(line)) console->runLine(fd, line);
  };
  // The client's clock is _clientMs from the epoch and moves only in case 5.
  const auto now = ConsoleClient::Clock::time_point() + std::chrono::milliseconds(_clientMs);
  // The folder's names are taken before the step, for the check at the end.
  const std::set<std::string> around = namesIn(_folder);
  switch (b % 8) {
    case 1:
    case 2:
    case 3: {
      const char* piece = kPieces[c % kPieceCount];
      const size_t length = std::strlen(piece);
      _handed += length;
      const size_t keptBefore = _client->keptBytes();
      _client->receive(piece, length, now, onLine);
      // Kept bytes can grow by at most the piece just handed.
      if (_client->keptBytes() > keptBefore + length) _fail("the client keeps bytes it was not handed");
      if (_client->keptBytes() > 0 && !_client->isHeldBack() && !_client->isClosed()) {
        _fail("a client not held back kept bytes it could take");
      }
      break;
    }
    case 4:
      if (_client->resume(now, onLine) && (_client->keptBytes() != 0 || _client->isHeldBack())) {
        _fail("a client read again while it keeps bytes or is held back");
      }
      break;
    case 5: {
      // Advances by (c % 8) * 700 ms, so c = 5 adds 3500 ms. expire is called only when the client
      // has a deadline due by then.
      _clientMs += (c % 8) * 700;
      ConsoleClient::Clock::time_point due;
      const auto later = ConsoleClient::Clock::time_point() + std::chrono::milliseconds(_clientMs);
      if (_client->deadline(&due) && due <= later) _client->expire();
      break;
    }
    case 6:
      // c's low bit chooses between a peer's end of stream and a local close.
      if (c & 1) _client->endOfStream();
      else _client->close();
      break;
    default:
      // Commands waiting for the main thread hold the client back at the limit.
      if (c & 1 && _queued > 0) {
        --_queued;
        _client->commandDone();
      } else if (_queued < ConsoleClient::kMaxQueued + 1) {
        ++_queued;
        _client->commandQueued();
      }
      // The client must be held back exactly when at least kMaxQueued commands are queued.
      if (_client->isHeldBack() != (_queued >= ConsoleClient::kMaxQueued)) {
        _fail("the client's hold does not follow its queued commands");
      }
      break;
  }
  // Uploads land in the client's folder, never beside it.
  if (namesIn(_folder) != around) _fail("an upload wrote outside the client's folder");
}

void ShellConsole::listenRound(uint8_t c) {
  Console* console = this->console();
  // Skips when the console already listens. Port 0 lets the system pick one, which is then read
  // back.
  if (!console || console->isRunning()) return;
  if (!console->listenOnPort(0)) return;
  const int port = console->getListeningPort();
  if (port <= 0) _fail("a listening console names no port");
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // The prompt is three bytes, including a NUL.
    const std::string prompt("> \0", 3);
    awaitReply(fd, console, prompt);
    static const char* const kSent[] = {"help\n", "version\n", "debugmsg on\n", "fps\n", "nosuch\n", "exit\n"};
    // A burst outruns the main thread: the client is held back at the
    // limit, and the worker takes what it kept once the commands have run.
    std::string sent = kSent[c % 6];
    // A set high bit sends kMaxQueued + 1 scenegraph lines, then exit or version as bit 0x40 says.
    if (c & 0x80) {
      sent.clear();
      for (int i = 0; i <= ConsoleClient::kMaxQueued; ++i) sent += "scenegraph\n";
      sent += c & 0x40 ? "exit\n" : "version\n";
    }
    ::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL);
    const bool exits = sent.size() >= 5 && sent.compare(sent.size() - 5, 5, "exit\n") == 0;
    // After exit the round waits for the connection to close, after a burst for the engine
    // version, and otherwise for the prompt.
    if (!awaitReply(fd, console, exits ? std::string() : c & 0x80 ? std::string(engineVersion()) : prompt)) {
      _fail("the console's worker did not answer a line");
    }
    if (console->isForwardingDebugStrings()) {
      console->log("forwarded\n");
      (void)console->waitingLogBytes();
      if (!awaitReply(fd, console, "forwarded")) _fail("the console did not forward the log");
    }
  }
  if (fd >= 0) ::close(fd);
  // Stops the console even when the connect failed, and then it must neither listen nor forward.
  console->stop();
  if (console->isRunning() || console->getListeningPort() != 0 || console->isForwardingDebugStrings()) {
    _fail("a stopped console still listens or forwards");
  }
}

void ShellConsole::clear() {
  _client.reset();
  if (_clientPeer >= 0) ::close(_clientPeer);
  _clientPeer = -1;
  _clientMs = 0;
  _handed = 0;
  _queued = 0;
  // Only files directly in the uploads folder are removed.
  for (const std::string& name : namesIn(_uploads)) ::unlink((_uploads + name).c_str());
  Console* console = this->console();
  Director* director = Director::peekInstance();
  if (!console || !director) return;
  // Turning forwarding off first keeps later logs from going to a client.
  console->runLine(_ours, "debugmsg off");
  // Queued lines run now (their bodies are empty by now), a bounded number
  // of ticks' worth.
  for (int i = 0; i < 64 && console->pendingWorkCount() > 0; ++i) console->runPendingWork();
  if (console->pendingWorkCount() > 0) _fail("queued console work does not drain");
  drain();
  // Restores the snapshot only on the director it was taken from, resuming and restarting its
  // animation where needed.
  if (director == _snapshotOf) {
    if (director->isPaused()) director->resume();
    if (auto* linked = dynamic_cast<DisplayLinkDirector*>(director)) {
      if (linked->isAnimationStopped()) linked->startAnimation();
    }
    director->setDisplayStats(_stats);
    if (director->getProjection() != _projection) director->setProjection(_projection);
    if (GLViewProtocol* view = director->getOpenGLViewProtocol()) {
      if (!(view->getDesignResolutionSize() == _design) || view->getResolutionPolicy() != _policy) {
        view->setDesignResolutionSize(_design.width, _design.height, _policy);
      }
    }
  }
}

void ShellConsole::checkBooks() {
  Console* console = this->console();
  // Checks only while a director and its console exist.
  if (console && console->writablePath().empty()) _fail("the console has no folder for uploads");
  if (console && console->isRunning()) _fail("the console listens after the call");
}
