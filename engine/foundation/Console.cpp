#include "engine/foundation/Console.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace vane {

namespace {

std::vector<std::string> splitAtSpaces(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  std::istringstream in(text);
  while (std::getline(in, word, ' ')) words.push_back(word);
  return words;
}

// A whole word that a stream reads as a float, without skipping blanks.
bool isFloat(const std::string& word) {
  std::istringstream in(word);
  in >> std::noskipws;
  float value = 0;
  in >> value;
  return !in.fail() && in.eof();
}

GLViewProtocol* glView() {
  Director* director = Director::peekInstance();
  return director ? director->getOpenGLViewProtocol() : nullptr;
}

// A size as the reports print it: its whole part (-0 as 0; NaN and the
// infinities as they are).
double wholePart(double value) {
  const double whole = std::trunc(value);
  return whole == 0 ? 0 : whole;
}

void countAndPrint(int fd, Node* node, int depth, int* total) {
  ++*total;
  // A node's description is the game's code: it may remove or release nodes.
  // The walk holds its own copy of the children and skips those that left.
  consolePrintf(fd, "%s %s\n", std::string(static_cast<size_t>(depth), '-').c_str(), node->description().c_str());
  const Vector<Node*> children = node->getChildren();
  for (Node* child : children) {
    if (child->getParent() == node) countAndPrint(fd, child, depth + 1, total);
  }
}

}  // namespace

void consolePrintf(int descriptor, const char* format, ...) {
  char buffer[16386];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (written < 0) return;
  consoleSend(descriptor, buffer, std::strlen(buffer));
}

Console::Console() {
  _writablePath = FileUtils::getInstance()->getWritablePath();
  createCommands();
}

Console::~Console() { stop(); }

void Console::add(const std::string& name, const std::string& help,
                  std::function<void(int, const std::string&)> callback, bool mainThread) {
  _commands[name] = ConsoleCommand{name, help, std::move(callback)};
  _runsOnMainThread[name] = mainThread;
}

void Console::createCommands() {
  using namespace std::placeholders;
  add("config", "Print the Configuration object", std::bind(&Console::commandConfig, this, _1, _2), true);
  add("debugmsg", "Whether or not to forward the debug messages on the console. Args: [on | off]",
      std::bind(&Console::commandDebugMsg, this, _1, _2), false);
  add("exit", "Close connection to the console", std::bind(&Console::commandExit, this, _1, _2), false);
  add("fileutils", "Flush or print the FileUtils info. Args: [flush | ] ",
      std::bind(&Console::commandFileUtils, this, _1, _2), true);
  add("fps", "Turn on / off the FPS. Args: [on | off] ", std::bind(&Console::commandFps, this, _1, _2), true);
  add("help", "Print this message", std::bind(&Console::commandHelp, this, _1, _2), false);
  add("projection", "Change or print the current projection. Args: [2d | 3d]",
      std::bind(&Console::commandProjection, this, _1, _2), true);
  add("resolution", "Change or print the window resolution. Args: [width height resolution_policy | ]",
      std::bind(&Console::commandResolution, this, _1, _2), true);
  add("scenegraph", "Print the scene graph", std::bind(&Console::commandSceneGraph, this, _1, _2), true);
  add("texture", "Flush or print the TextureCache info. Args: [flush | ] ",
      std::bind(&Console::commandTexture, this, _1, _2), true);
  add("director", "director commands, type -h or [director help] to list supported directives",
      std::bind(&Console::commandDirector, this, _1, _2), true);
  add("touch", "simulate touch event via console, type -h or [touch help] to list supported directives",
      std::bind(&Console::commandTouch, this, _1, _2), true);
  // A client receives its uploads itself ("upload " starts one); a line of
  // the bare word names no file.
  add("upload", "upload file. Args: [filename base64_encoded_data]",
      [](int fd, const std::string&) { consolePrintf(fd, "upload: invalid file name!\n"); }, false);
  add("version", "print version string ", std::bind(&Console::commandVersion, this, _1, _2), false);
}

// Sockets and the worker ------------------------------------------------------------

bool Console::listenOnPort(int port) {
  if (_running || port < 0 || port > 65535) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from other machines
  socklen_t length = sizeof address;
  int pipeFds[2];
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    vane::log("console: cannot listen on 127.0.0.1:%d: %s", port, std::strerror(errno));
    ::close(fd);
    return false;
  }
  _listenfd = fd;
  _port = ntohs(address.sin_port);
  _wakeRead = pipeFds[0];
  {
    std::lock_guard<std::mutex> lock(_wakeMutex);
    _wakeWrite = pipeFds[1];
  }
  _endThread = false;
  _running = true;
  _thread = std::thread(&Console::loop, this);
  return true;
}

void Console::stop() {
  if (!_running) return;
  _endThread = true;
  wakeWorker();
  // The worker never waits on a client, so this returns promptly.
  if (_thread.joinable()) _thread.join();
  // Replies still queued for these clients are dropped; each descriptor is
  // closed when the last of them lets go of its client.
  for (const auto& client : _clients) client->close();
  _clients.clear();
  ::close(_listenfd);
  ::close(_wakeRead);
  {
    std::lock_guard<std::mutex> lock(_wakeMutex);
    ::close(_wakeWrite);
    _wakeWrite = -1;
  }
  _listenfd = _wakeRead = -1;
  _port = 0;
  _running = false;
  // No one is left to forward to.
  _sendDebugStrings = false;
  std::lock_guard<std::mutex> lock(_debugStringsMutex);
  _debugStrings.clear();
  _debugStringBytes = _droppedDebugStrings = 0;
}

void Console::wakeWorker() {
  std::lock_guard<std::mutex> lock(_wakeMutex);
  if (_wakeWrite < 0) return;
  const char wake = 1;
  if (::write(_wakeWrite, &wake, 1) < 0) {
    // The pipe is full: the worker wakes anyway.
  }
}

void Console::loop() {
  using Clock = ConsoleClient::Clock;
  std::vector<pollfd> watched;
  std::vector<std::shared_ptr<ConsoleClient>> polled;
  while (!_endThread) {
    forwardLog();
    // The nearest time by which a client must have finished its line.
    Clock::time_point soonest = Clock::time_point::max();
    watched.assign({pollfd{_listenfd, POLLIN, 0}, pollfd{_wakeRead, POLLIN, 0}});
    polled.clear();
    for (const auto& client : _clients) {
      // A client whose commands wait is not read (its bytes wait in its
      // connection), until the main thread has run some of them.
      const int fd = client->descriptor();
      if (!client->resume(Clock::now(), [this, fd](const std::string& line) { runLine(fd, line); })) continue;
      polled.push_back(client);
      watched.push_back(pollfd{fd, POLLIN, 0});
      Clock::time_point due;
      if (client->deadline(&due)) soonest = std::min(soonest, due);
    }
    int timeout = -1;
    if (soonest != Clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count() + 1;
      timeout = static_cast<int>(std::max<long long>(0, std::min<long long>(left, 60000)));
    }
    const int count = ::poll(watched.data(), watched.size(), timeout);
    if (count < 0 && errno != EINTR) {
      vane::log("console: poll failed: %s", std::strerror(errno));
      break;
    }
    if (_endThread) break;
    if (count > 0) {
      if (watched[1].revents & POLLIN) {
        char drained[256];
        while (::read(_wakeRead, drained, sizeof drained) > 0) {
        }
      }
      if (watched[0].revents & POLLIN) acceptClient();
      // The clients watched this round (new ones wait for the next): a
      // bounded piece of each that has sent something.
      for (size_t i = 0; i < polled.size(); ++i) {
        if (watched[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) serveClient(polled[i]);
      }
    }
    const Clock::time_point now = Clock::now();
    for (const auto& client : _clients) {
      Clock::time_point due;
      if (!client->isClosed() && client->deadline(&due) && due <= now) client->expire();
    }
    _clients.erase(std::remove_if(_clients.begin(), _clients.end(),
                                  [](const std::shared_ptr<ConsoleClient>& c) { return c->isClosed(); }),
                   _clients.end());
  }
}

void Console::acceptClient() {
  const int fd = ::accept4(_listenfd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    // Out of descriptors: the connection stays pending and the listening
    // socket readable; a pause keeps the worker from spinning on it.
    if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return;
  }
  ConsoleSendBudget budget(kWorkerSendBudgetMs);
  if (_clients.size() >= kMaxClients) {
    consolePrintf(fd, "Too many clients: the limit is %zu\n", kMaxClients);
    ::close(fd);
    return;
  }
  _clients.push_back(std::make_shared<ConsoleClient>(fd, _writablePath));
  consoleSendPrompt(fd);
}

void Console::serveClient(const std::shared_ptr<ConsoleClient>& client) {
  if (client->isClosed()) return;
  char chunk[4096];
  const ssize_t got = ::recv(client->descriptor(), chunk, sizeof chunk, MSG_DONTWAIT);
  if (got > 0) {
    const int fd = client->descriptor();
    client->receive(chunk, static_cast<size_t>(got), ConsoleClient::Clock::now(),
                    [this, fd](const std::string& line) { runLine(fd, line); });
    return;
  }
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  client->endOfStream();  // the client hung up (or the connection failed)
  client->close();
}

std::shared_ptr<ConsoleClient> Console::findClient(int fd) const {
  for (const auto& client : _clients) {
    if (client->descriptor() == fd && !client->isClosed()) return client;
  }
  return nullptr;
}

void Console::closeClient(int fd) {
  if (auto client = findClient(fd)) client->close();
}

void Console::runLine(int fd, const std::string& line) {
  const size_t space = line.find(' ');
  const std::string name = line.substr(0, space);
  const std::string args = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (name.empty()) {
    consoleSendPrompt(fd);
    return;
  }
  auto it = _commands.find(name);
  if (it == _commands.end()) {
    consolePrintf(fd, "Unknown command %s. Type 'help' for options\n", name.c_str());
    consoleSendPrompt(fd);
    return;
  }
  if (_runsOnMainThread.at(name)) {
    auto callback = it->second.callback;
    onMainThread(fd, [callback, fd, args] {
      callback(fd, args);
      consoleSendPrompt(fd);
    });
    return;
  }
  // A copy: the command may remove or replace itself.
  const auto callback = it->second.callback;
  callback(fd, args);
  if (name != "exit") consoleSendPrompt(fd);
}

void Console::onMainThread(int fd, std::function<void()> work) {
  // The task holds the client: its descriptor cannot be closed and reused
  // for another before the task has run.
  std::shared_ptr<ConsoleClient> client = findClient(fd);
  if (client) client->commandQueued();
  std::lock_guard<std::mutex> lock(_workMutex);
  _work.push_back([this, client, work] {
    if (!client || !client->isClosed()) work();  // unless it left meanwhile
    if (client && client->commandDone()) wakeWorker();
  });
}

void Console::runPendingWork() {
  // However many clients stop reading, their replies hold this frame up by
  // a second at most.
  ConsoleSendBudget budget(kReplyBudgetMs);
  for (size_t ran = 0; ran < kMaxWorkPerTick; ++ran) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(_workMutex);
      if (_work.empty()) return;
      task = std::move(_work.front());
      _work.pop_front();
    }
    task();
  }
}

size_t Console::pendingWorkCount() {
  std::lock_guard<std::mutex> lock(_workMutex);
  return _work.size();
}

// Debug strings -------------------------------------------------------------------------

void Console::log(const char* text) {
  if (!_sendDebugStrings || !_running || !text) return;
  {
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    const size_t length = std::strlen(text);
    // Past the cap lines are dropped, not older ones, until the worker has
    // taken what waits: the clients get the log in order, with a note where
    // lines are missing.
    if (_droppedDebugStrings > 0 || _debugStringBytes + length > kMaxWaitingLogBytes) {
      ++_droppedDebugStrings;
      return;
    }
    _debugStrings.emplace_back(text, length);
    _debugStringBytes += length;
  }
  wakeWorker();
}

size_t Console::waitingLogBytes() {
  std::lock_guard<std::mutex> lock(_debugStringsMutex);
  return _debugStringBytes;
}

void Console::forwardLog() {
  std::vector<std::string> strings;
  size_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    if (_debugStrings.empty() && _droppedDebugStrings == 0) return;
    strings.swap(_debugStrings);
    dropped = _droppedDebugStrings;
    _debugStringBytes = _droppedDebugStrings = 0;
  }
  std::string text;
  for (const std::string& line : strings) text += line;
  if (dropped > 0) text += "(" + std::to_string(dropped) + " log lines dropped)\n";
  // A client that does not take the log is let go like one that does not
  // take its replies.
  for (const auto& client : _clients) {
    ConsoleSendBudget budget(kWorkerSendBudgetMs);
    if (!client->isClosed()) consoleSend(client->descriptor(), text.data(), text.size());
  }
}

// Commands --------------------------------------------------------------------------------

void Console::commandConfig(int fd, const std::string&) {
  consolePrintf(fd, "%s", Configuration::getInstance()->getInfo().c_str());
}

void Console::commandDebugMsg(int fd, const std::string& args) {
  if (args == "on" || args == "off") {
    _sendDebugStrings = args == "on";
  } else {
    consolePrintf(fd, "Debug message is: %s\n", _sendDebugStrings ? "on" : "off");
  }
}

void Console::commandExit(int fd, const std::string&) { closeClient(fd); }

void Console::commandFileUtils(int fd, const std::string& args) {
  FileUtils* files = FileUtils::getInstance();
  if (args == "flush") {
    files->purgeCachedEntries();
  } else if (args.empty()) {
    consolePrintf(fd, "\nSearch Paths:\n");
    for (const std::string& path : files->getSearchPaths()) consolePrintf(fd, "%s\n", path.c_str());
    consolePrintf(fd, "\nResolution Order:\n");
    for (const std::string& folder : files->getSearchResolutionsOrder()) consolePrintf(fd, "%s\n", folder.c_str());
    consolePrintf(fd, "\nWriteble Path:\n");
    consolePrintf(fd, "%s\n", files->getWritablePath().c_str());
    consolePrintf(fd, "\nFull Path Cache:\n");
    for (const auto& entry : files->getFullPathCache()) {
      consolePrintf(fd, "%s -> %s\n", entry.first.c_str(), entry.second.c_str());
    }
  } else {
    consolePrintf(fd, "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing", args.c_str());
  }
}

void Console::commandFps(int fd, const std::string& args) {
  Director* director = Director::getInstance();
  if (args == "on" || args == "off") {
    director->setDisplayStats(args == "on");
  } else {
    consolePrintf(fd, "FPS is: %s\n", director->isDisplayStats() ? "on" : "off");
  }
}

void Console::commandHelp(int fd, const std::string&) {
  static const char kHead[] = "\nAvailable commands:\n";
  consoleSend(fd, kHead, sizeof kHead);  // with its terminating zero
  for (const auto& entry : _commands) {
    const ConsoleCommand& command = entry.second;
    consolePrintf(fd, "\t%s", command.name.c_str());
    const int tabs = 3 - static_cast<int>(command.name.size() / 8);
    for (int i = 0; i < tabs; ++i) consolePrintf(fd, "\t");
    consolePrintf(fd, "%s\n", command.help.c_str());
  }
}

void Console::commandProjection(int fd, const std::string& args) {
  Director* director = Director::getInstance();
  if (args == "2d") {
    director->setProjection(Director::ProjectionKind::TWO_D);
  } else if (args == "3d") {
    director->setProjection(Director::ProjectionKind::THREE_D);
  } else if (!args.empty()) {
    consolePrintf(fd, "Unsupported argument: '%s'. Supported arguments: '2d' or '3d'\n", args.c_str());
  } else {
    const char* name = "unknown";
    switch (director->getProjection()) {
      case Director::ProjectionKind::TWO_D: name = "2d"; break;
      case Director::ProjectionKind::THREE_D: name = "3d"; break;
      case Director::ProjectionKind::CUSTOM: name = "custom"; break;
    }
    consolePrintf(fd, "Current projection: %s\n", name);
  }
}

void Console::commandResolution(int fd, const std::string& args) {
  GLViewProtocol* view = glView();
  if (!args.empty()) {
    std::istringstream in(args);
    int width = 0, height = 0, policy = 0;
    in >> width >> height >> policy;
    // A size the view can scale to, and one of the policies it knows.
    if (in.fail() || width < 1 || height < 1 || width > kMaxDesignSize || height > kMaxDesignSize || policy < 0 ||
        policy >= static_cast<int>(ResolutionPolicy::UNKNOWN)) {
      consolePrintf(fd, "resolution: invalid arguments. Width and height from 1 to %d, policy from 0 to %d\n",
                    kMaxDesignSize, static_cast<int>(ResolutionPolicy::UNKNOWN) - 1);
      return;
    }
    if (view) view->setDesignResolutionSize(width, height, static_cast<ResolutionPolicy>(policy));
    return;
  }
  Director* director = Director::getInstance();
  const Size points = director->getWinSize();
  const float scale = director->getContentScaleFactor();
  const Size design = view ? view->getDesignResolutionSize() : Size();
  const int policy = view ? static_cast<int>(view->getResolutionPolicy()) : 0;
  const Rect visible = view ? view->getVisibleRect() : Rect();
  // Sizes set by code (a design width of 3e9, infinity) are printed as they
  // are, never converted to int.
  consolePrintf(fd,
                "Window Size:\n\t%.0f x %.0f (points)\n\t%.0f x %.0f (pixels)\n\t%.0f x %.0f (design resolution)\n"
                "Resolution Policy: %d\nVisible Rect:\n\torigin: %.0f x %.0f\n\tsize: %.0f x %.0f\n",
                wholePart(points.width), wholePart(points.height), wholePart(double(points.width) * scale),
                wholePart(double(points.height) * scale), wholePart(design.width), wholePart(design.height), policy,
                wholePart(visible.origin.x), wholePart(visible.origin.y), wholePart(visible.size.width),
                wholePart(visible.size.height));
}

void Console::commandSceneGraph(int fd, const std::string&) {
  consolePrintf(fd, "\n");
  int total = 0;
  if (Scene* scene = Director::getInstance()->getRunningScene()) {
    RefHold hold(scene);
    countAndPrint(fd, scene, 0, &total);
  }
  consolePrintf(fd, "Total Nodes: %d\n", total);
}

void Console::commandTexture(int fd, const std::string& args) {
  TextureCache* cache = Director::getInstance()->getTextureCache();
  if (args == "flush") {
    if (cache) cache->removeAllTextures();
  } else if (args.empty()) {
    consolePrintf(fd, "%s", cache ? cache->getCachedTextureInfo().c_str() : "");
  } else {
    consolePrintf(fd, "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing", args.c_str());
  }
}

void Console::commandDirector(int fd, const std::string& args) {
  Director* director = Director::getInstance();
  if (args == "help" || args == "-h") {
    consolePrintf(fd,
                  "available director directives:\n"
                  "\tpause, pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption\n"
                  "\tend, exit this app.\n"
                  "\tresume, resume all scheduled timers\n"
                  "\tstop, Stops the animation. Nothing will be drawn.\n"
                  "\tstart, Restart the animation again, Call this function only if [director stop] was called "
                  "earlier\n");
  } else if (args == "pause") {
    director->pause();
  } else if (args == "resume") {
    director->resume();
  } else if (args == "stop") {
    director->stopAnimation();
  } else if (args == "start") {
    director->startAnimation();
  } else if (args == "end") {
    director->end();
  }
}

void Console::commandTouch(int fd, const std::string& args) {
  if (args == "help" || args == "-h") {
    consolePrintf(fd,
                  "available touch directives:\n"
                  "\ttap x y: simulate touch tap at (x,y)\n"
                  "\tswipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).\n");
    return;
  }
  const std::vector<std::string> words = splitAtSpaces(args);
  if (words.empty()) return;
  const bool tap = words[0] == "tap";
  const bool swipe = words[0] == "swipe";
  if (!tap && !swipe) return;
  const size_t wanted = tap ? 3 : 5;
  bool valid = words.size() == wanted;
  for (size_t i = 1; valid && i < words.size(); ++i) valid = isFloat(words[i]);
  if (!valid) {
    consolePrintf(fd, "touch: invalid arguments.\n");
    return;
  }
  Director* director = Director::peekInstance();
  GLViewProtocol* view = director ? director->getOpenGLViewProtocol() : nullptr;
  if (!view) return;
  // A touch handler may give the director another view, releasing this one:
  // it stays until the command is done with it, and the rest of the gesture
  // goes to it (the touch slots are the process's, so its end still frees
  // the finger's slot).
  RefHold holdView(director->getOpenGLViewOwner());
  const float x1 = atofLimited(words[1].c_str());
  const float y1 = atofLimited(words[2].c_str());
  const float x2 = tap ? x1 : atofLimited(words[3].c_str());
  const float y2 = tap ? y1 : atofLimited(words[4].c_str());
  // Touches land on the view: a position outside it is refused. The frame
  // is code's number too (a window of any size): one that is not a finite
  // size has no inside.
  const Size frame = view->getFrameSize();
  const bool frameValid = std::isfinite(frame.width) && std::isfinite(frame.height) && frame.width >= 0 &&
                          frame.height >= 0;
  auto inView = [&frame, frameValid](float x, float y) {
    return frameValid && std::isfinite(x) && std::isfinite(y) && x >= 0 && y >= 0 && x <= frame.width &&
           y <= frame.height;
  };
  if (!inView(x1, y1) || !inView(x2, y2)) {
    consolePrintf(fd, "touch: position outside the view (0 0 to %.0f %.0f).\n", wholePart(frame.width),
                  wholePart(frame.height));
    return;
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  _touchId = std::rand();
  intptr_t id = _touchId;
  auto one = [view, &id](void (GLViewProtocol::*call)(int, intptr_t[], float[], float[]), float x, float y) {
    (view->*call)(1, &id, &x, &y);
  };
  if (tap) {
    one(&GLViewProtocol::handleTouchesBegin, x1, y1);
    one(&GLViewProtocol::handleTouchesEnd, x1, y1);
    return;
  }
  one(&GLViewProtocol::handleTouchesBegin, x1, y1);
  // Every move covers the same distance: one unit along the longer axis and
  // the same fraction of the shorter one; the last unit or less is the end.
  // A swipe longer than kMaxSwipeMoves units takes longer steps instead, so
  // a huge view never queues more moves than that.
  const double dx = std::fabs(double(x1) - x2);
  const double dy = std::fabs(double(y1) - y2);
  const double sx = x2 > x1 ? 1 : -1;
  const double sy = y2 > y1 ? 1 : -1;
  const double longer = std::max(dx, dy);
  const double units = std::min(std::ceil(longer), static_cast<double>(kMaxSwipeMoves) + 1);
  // How far one move goes along the longer axis.
  const double unit = longer > units ? longer / units : 1;
  const double stepX = longer > 0 ? dx / longer * unit : 0;
  const double stepY = longer > 0 ? dy / longer * unit : 0;
  const int moves = std::max(0, static_cast<int>(units) - 1);
  for (int i = 1; i <= moves; ++i) {
    one(&GLViewProtocol::handleTouchesMove, static_cast<float>(x1 + sx * stepX * i),
        static_cast<float>(y1 + sy * stepY * i));
  }
  one(&GLViewProtocol::handleTouchesEnd, x2, y2);
}

void Console::commandVersion(int fd, const std::string&) { consolePrintf(fd, "%s\n", engineVersion()); }

}  // namespace vane
