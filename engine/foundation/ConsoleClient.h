#pragma once
// One client of the debug console: its command lines and its uploads are
// assembled from whatever bytes have arrived, so that serving it never waits
// for more, and it knows by when it must have finished what it started. A
// client that stops reading its replies is let go rather than waited for; one
// whose commands wait for the main thread is not read further until they run.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <atomic>
#include <functional>
#include <string>

namespace vane {

// Sends every byte to the descriptor, never blocking past the reply budget
// of the calling thread (ConsoleSendBudget; a second per call without one).
// A client that does not take its replies within it is shut down. Sends to a
// client's descriptor go one at a time, whole (the worker's forwarded log
// and the main thread's replies never splice); a send that cannot have its
// turn within the budget counts as one the client did not take.
void consoleSend(int descriptor, const char* data, size_t length);
// Sends "> " with its terminating zero byte.
void consoleSendPrompt(int descriptor);

// While it lives, every consoleSend of this thread together may wait at
// most `milliseconds` for slow clients.
class ConsoleSendBudget {
 public:
  explicit ConsoleSendBudget(int milliseconds);
  ~ConsoleSendBudget();
  ConsoleSendBudget(const ConsoleSendBudget&) = delete;
  ConsoleSendBudget& operator=(const ConsoleSendBudget&) = delete;

 private:
  bool _hadPrevious;
  std::chrono::steady_clock::time_point _previousDeadline;
};

class ConsoleClient {
 public:
  using Clock = std::chrono::steady_clock;
  // Longest command line; a longer one is answered with an error and
  // dropped up to its line feed.
  static constexpr size_t kMaxLineLength = 1024;
  // A line must be complete this long after its first byte.
  static constexpr int kLineTimeoutMs = 2000;
  // An upload may pause this long between two pieces of data (so may the
  // rest of a refused one, which is read and dropped).
  static constexpr int kUploadIdleMs = 2000;
  // Largest file an upload may write; past it the upload is refused and its
  // file removed.
  static constexpr size_t kMaxUploadBytes = 4u << 20;
  // Commands of one client that may wait for the main thread; past this its
  // bytes stay unread until they have run.
  static constexpr int kMaxQueued = 8;
  // How long the replies to one piece of a client's input (the lines run
  // from it, its upload's answers) may together wait for it to read them.
  static constexpr int kSendBudgetMs = 200;

  ConsoleClient(int descriptor, std::string writablePath);
  // Closes the descriptor; an upload still in progress is removed.
  ~ConsoleClient();
  ConsoleClient(const ConsoleClient&) = delete;
  ConsoleClient& operator=(const ConsoleClient&) = delete;

  int descriptor() const { return _fd; }
  bool isClosed() const { return _closed; }
  // Ends the connection at once (the peer sees its end); the descriptor
  // stays reserved until the object goes, so that it cannot be reused while
  // a queued reply still names it.
  void close();

  // Takes received bytes after any still kept, in the order they came: runs
  // `onLine` for each complete command line (a carriage return before the
  // line feed dropped) and receives uploads ("upload NAME DATA") itself.
  // Stops early once the client is closed; while it is held back, no line is
  // begun and the bytes not taken are kept for resume. What it and `onLine`
  // send waits kSendBudgetMs at most for the client.
  void receive(const char* data, size_t size, Clock::time_point now,
               const std::function<void(const std::string& line)>& onLine);
  // Takes the bytes kept while the client was held back, when it no longer
  // is; true when it may be read again (nothing kept, not held back).
  bool resume(Clock::time_point now, const std::function<void(const std::string& line)>& onLine);
  // Bytes received and not taken yet.
  size_t keptBytes() const { return _kept.size(); }

  // A command of this client was queued for the main thread (worker).
  void commandQueued() { ++_queued; }
  // A queued command ran or was dropped (main thread); true when that ends
  // the hold, so that the worker should look at the client again.
  bool commandDone() { return _queued.fetch_sub(1) == kMaxQueued; }
  // Too many of its commands wait: the client is not read.
  bool isHeldBack() const { return _queued >= kMaxQueued; }
  // The peer closed its side: an upload in progress ends with what came
  // (its answer, if any, waits kSendBudgetMs at most).
  void endOfStream();
  // When the client must have finished its line or sent more of its upload;
  // false when nothing is pending.
  bool deadline(Clock::time_point* out) const;
  // The deadline passed: the client is closed and a partial upload removed.
  void expire();

 private:
  enum class Mode { LINE, UPLOAD_NAME, UPLOAD_DATA, SKIP_LINE };

  // Takes the kept bytes while the client is open and, between lines, not
  // held back.
  void take(Clock::time_point now, const std::function<void(const std::string&)>& onLine);
  void takeLineByte(char c, Clock::time_point now, const std::function<void(const std::string&)>& onLine);
  void takeNameByte(char c);
  void takeDataByte(char c);
  void startUpload();
  // Decodes the whole groups of four collected so far; false when the file
  // would pass the size limit or cannot be written (the upload is refused).
  bool flushGroups();
  // Ends the upload: the last short group is decoded as if padded.
  void finishUpload();
  // Refuses the upload with `message` (sent with its zero byte) and removes
  // its file; the rest of the line is skipped.
  void refuseUpload(const char* message);
  void removeUpload();

  int _fd;
  std::atomic<bool> _closed{false};  // read by the main thread's replies
  std::atomic<int> _queued{0};
  // Received and not taken yet (one read at most: a client is read only
  // when nothing of it is kept).
  std::string _kept;
  std::string _writablePath;
  Mode _mode = Mode::LINE;
  std::string _line;
  bool _tooLong = false;
  Clock::time_point _lineStarted{};
  Clock::time_point _lastData{};
  std::string _uploadName;
  std::string _uploadPath;
  FILE* _uploadFile = nullptr;
  std::string _groups;  // Base64 characters not decoded yet
  size_t _uploadBytes = 0;
};

}  // namespace vane
