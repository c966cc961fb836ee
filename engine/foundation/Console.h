#pragma once
// A remote debugging console: text commands that inspect and steer the
// running engine (configuration, file search paths, textures, the scene
// graph, projection, resolution, director state, simulated touches, file
// upload). The director owns one. It opens no socket until asked to listen,
// and then only on the loopback address; one worker thread serves every
// client as its bytes arrive, never waiting on any one of them, and every
// command that reads or changes engine state runs on the main thread, at the
// director's next tick, a bounded number of them a tick; a client whose
// commands wait is not read until they have run. Every argument is bounded:
// positions to the view, sizes and counts to sane limits; the rest is refused
// with a reply. While asked to, it forwards the engine's log to its clients.
#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/ConsoleClient.h"
#include "engine/foundation/Ref.h"

namespace vane {

struct ConsoleCommand {
  std::string name;
  std::string help;
  std::function<void(int descriptor, const std::string& arguments)> callback;
};

// Formats like printf and sends the text to the descriptor; the text is cut
// at 16385 bytes.
void consolePrintf(int descriptor, const char* format, ...) __attribute__((format(printf, 2, 3)));

class Console : public Ref {
 public:
  // Longest command line read; a longer one is answered with an error and
  // dropped up to its line feed.
  static constexpr size_t kMaxLineLength = ConsoleClient::kMaxLineLength;
  // Largest file an upload writes.
  static constexpr size_t kMaxUploadBytes = ConsoleClient::kMaxUploadBytes;
  // How long the replies of one frame's commands may wait for clients that
  // do not read them; such a client is let go.
  static constexpr int kReplyBudgetMs = 1000;
  // How long the worker may wait for one client to take its replies.
  static constexpr int kWorkerSendBudgetMs = ConsoleClient::kSendBudgetMs;
  // Clients served at once; one more is told so and let go, so that
  // connections cannot use up the program's descriptors.
  static constexpr size_t kMaxClients = 32;
  // Largest design size the resolution command sets.
  static constexpr int kMaxDesignSize = 16384;
  // Most moves a simulated swipe makes; longer swipes take longer steps.
  static constexpr int kMaxSwipeMoves = 16384;
  // Commands of one client that may wait for the main thread; the client is
  // not read further until some of them have run.
  static constexpr int kMaxQueuedPerClient = ConsoleClient::kMaxQueued;
  // Queued commands one tick runs; the rest wait for the next.
  static constexpr size_t kMaxWorkPerTick = 16;
  // Log text that may wait to be forwarded; lines past it are dropped, and
  // the clients are told how many.
  static constexpr size_t kMaxWaitingLogBytes = 64 * 1024;

  Console();
  ~Console() override;

  // Listens on 127.0.0.1 at `port` (0 picks a free one) and starts the
  // worker. False when already running or the socket cannot be opened.
  bool listenOnPort(int port);
  // The port listened on, 0 when not listening.
  int getListeningPort() const { return _port; }
  bool isRunning() const { return _running; }
  // Closes every socket and ends the worker, promptly whatever the clients do.
  void stop();

  // Hands a copy of `text` to the worker, which sends it to every client,
  // while forwarding is on and the console is listening.
  void log(const char* text);
  bool isForwardingDebugStrings() const { return _sendDebugStrings; }
  // Bytes of log text waiting to be forwarded (kMaxWaitingLogBytes at most).
  size_t waitingLogBytes();
  // Commands waiting for the main thread.
  size_t pendingWorkCount();

  const std::map<std::string, ConsoleCommand>& commands() const { return _commands; }
  const std::string& writablePath() const { return _writablePath; }

  // Runs the commands queued for the main thread, kMaxWorkPerTick at most;
  // the director calls it on every tick of its display link, paused or
  // stopped.
  void runPendingWork();

  // Runs one command line as the worker does (name, then the arguments after
  // one space); for the worker only.
  void runLine(int descriptor, const std::string& line);

 private:
  void createCommands();
  void add(const std::string& name, const std::string& help,
           std::function<void(int, const std::string&)> callback, bool onMainThread);
  void loop();
  void acceptClient();
  // Takes what the client sent (running its complete lines).
  void serveClient(const std::shared_ptr<ConsoleClient>& client);
  std::shared_ptr<ConsoleClient> findClient(int descriptor) const;
  void closeClient(int descriptor);
  // Runs `work` on the main thread while the client is still connected.
  void onMainThread(int descriptor, std::function<void()> work);
  // Sends the waiting log text to every client (worker).
  void forwardLog();
  // Makes the worker look again at its clients and the log.
  void wakeWorker();

  void commandConfig(int fd, const std::string& args);
  void commandDebugMsg(int fd, const std::string& args);
  void commandExit(int fd, const std::string& args);
  void commandFileUtils(int fd, const std::string& args);
  void commandFps(int fd, const std::string& args);
  void commandHelp(int fd, const std::string& args);
  void commandProjection(int fd, const std::string& args);
  void commandResolution(int fd, const std::string& args);
  void commandSceneGraph(int fd, const std::string& args);
  void commandTexture(int fd, const std::string& args);
  void commandDirector(int fd, const std::string& args);
  void commandTouch(int fd, const std::string& args);
  void commandVersion(int fd, const std::string& args);

  int _listenfd = -1;
  // The worker's alone while it runs.
  std::vector<std::shared_ptr<ConsoleClient>> _clients;
  std::thread _thread;
  std::atomic<bool> _running{false};
  std::atomic<bool> _endThread{false};
  std::string _writablePath;
  std::map<std::string, ConsoleCommand> _commands;
  std::atomic<bool> _sendDebugStrings{false};
  std::mutex _debugStringsMutex;
  std::vector<std::string> _debugStrings;
  size_t _debugStringBytes = 0;
  size_t _droppedDebugStrings = 0;
  intptr_t _touchId = 0;

  int _port = 0;
  // Wakes the worker: when the console stops, a held-back client may be read
  // again, or log text waits. Any thread may log, so the write end is
  // guarded against its closing.
  int _wakeRead = -1;
  std::mutex _wakeMutex;
  int _wakeWrite = -1;
  std::map<std::string, bool> _runsOnMainThread;
  std::mutex _workMutex;
  std::deque<std::function<void()>> _work;
};

}  // namespace vane
