#include "engine/foundation/ConsoleClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/foundation/Base64.h"

namespace vane {

namespace {

using Clock = std::chrono::steady_clock;

// How long one send may wait for a client when no budget is set.
constexpr int kDefaultSendMs = 1000;
// Base64 characters decoded at a time.
constexpr size_t kGroupsPerFlush = 4096;

const char kPrompt[] = "> ";  // sent with its terminating zero

thread_local bool t_hasBudget = false;
thread_local Clock::time_point t_deadline;

bool isBase64Letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

void sendWithZero(int fd, const char* text) { consoleSend(fd, text, std::strlen(text) + 1); }

// The turn to write of each client's connection, by descriptor: the worker
// (forwarded log, its own replies) and the main thread (queued commands'
// replies) both write to a client, and a send cut short by a full
// connection must end before another begins. A client's descriptor stays
// open, and so its entry, for as long as its object lives.
// (A flag under a condition variable rather than a timed mutex: the thread
// checker does not see a timed mutex's lock taken against a steady clock.)
struct WriterTurn {
  std::mutex mutex;
  std::condition_variable released;
  bool taken = false;
};

std::mutex g_writersMutex;
std::unordered_map<int, std::shared_ptr<WriterTurn>> g_writers;

std::shared_ptr<WriterTurn> writerOf(int fd) {
  std::lock_guard<std::mutex> lock(g_writersMutex);
  auto it = g_writers.find(fd);
  return it == g_writers.end() ? nullptr : it->second;
}

// Holds the turn of a client's connection from when it is had until it goes.
class HeldTurn {
 public:
  HeldTurn(std::shared_ptr<WriterTurn> turn, Clock::time_point deadline) : _turn(std::move(turn)) {
    std::unique_lock<std::mutex> lock(_turn->mutex);
    _held = _turn->released.wait_until(lock, deadline, [this] { return !_turn->taken; });
    if (_held) _turn->taken = true;
  }
  ~HeldTurn() {
    if (!_held) return;
    {
      std::lock_guard<std::mutex> lock(_turn->mutex);
      _turn->taken = false;
    }
    _turn->released.notify_one();
  }
  HeldTurn(const HeldTurn&) = delete;
  HeldTurn& operator=(const HeldTurn&) = delete;
  bool held() const { return _held; }

 private:
  std::shared_ptr<WriterTurn> _turn;
  bool _held = false;
};

}  // namespace

void consoleSend(int fd, const char* data, size_t length) {
  const Clock::time_point deadline =
      t_hasBudget ? t_deadline : Clock::now() + std::chrono::milliseconds(kDefaultSendMs);
  std::unique_ptr<HeldTurn> turn;
  if (std::shared_ptr<WriterTurn> writer = writerOf(fd)) {
    turn.reset(new HeldTurn(std::move(writer), deadline));
    // The other writer has waited on this client all this time: the client
    // is not taking what it is sent.
    if (!turn->held()) {
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
  }
  while (length > 0) {
    const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data += sent;
      length -= static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return;  // gone
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd writable{fd, POLLOUT, 0};
    const int ready = left > 0 ? ::poll(&writable, 1, static_cast<int>(left)) : 0;
    if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
    // The client stopped reading: it is let go (the console's worker then
    // sees the connection end and forgets it).
    ::shutdown(fd, SHUT_RDWR);
    return;
  }
}

void consoleSendPrompt(int fd) { consoleSend(fd, kPrompt, sizeof kPrompt); }

ConsoleSendBudget::ConsoleSendBudget(int milliseconds)
    : _hadPrevious(t_hasBudget), _previousDeadline(t_deadline) {
  t_hasBudget = true;
  t_deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
}

ConsoleSendBudget::~ConsoleSendBudget() {
  t_hasBudget = _hadPrevious;
  t_deadline = _previousDeadline;
}

ConsoleClient::ConsoleClient(int descriptor, std::string writablePath)
    : _fd(descriptor), _writablePath(std::move(writablePath)) {
  std::lock_guard<std::mutex> lock(g_writersMutex);
  g_writers[_fd] = std::make_shared<WriterTurn>();
}

ConsoleClient::~ConsoleClient() {
  removeUpload();
  {
    // Before the descriptor can be reused by another connection.
    std::lock_guard<std::mutex> lock(g_writersMutex);
    g_writers.erase(_fd);
  }
  ::close(_fd);
}

void ConsoleClient::close() {
  if (_closed.exchange(true)) return;
  ::shutdown(_fd, SHUT_RDWR);
}

void ConsoleClient::receive(const char* data, size_t size, Clock::time_point now,
                            const std::function<void(const std::string&)>& onLine) {
  _lastData = now;
  // Behind what is still kept: a line cut across two reads stays whole.
  _kept.append(data, size);
  take(now, onLine);
}

bool ConsoleClient::resume(Clock::time_point now, const std::function<void(const std::string&)>& onLine) {
  if (isHeldBack()) return false;
  if (keptBytes() > 0) take(now, onLine);
  // Asked again after taking: the main thread may have ended the hold
  // meanwhile, but what is still kept must be taken before anything is read.
  return keptBytes() == 0 && !isHeldBack() && !_closed;
}

void ConsoleClient::take(Clock::time_point now, const std::function<void(const std::string&)>& onLine) {
  // Bytes read now and bytes kept while held back alike: a client that does
  // not read holds the worker up this long at most.
  ConsoleSendBudget budget(kSendBudgetMs);
  for (size_t at = 0; at < _kept.size() && !_closed; ++at) {
    const char c = _kept[at];
    switch (_mode) {
      case Mode::LINE:
        // Only a whole line queues a command, so the hold starts between
        // lines: the next one waits, whole, until it ends.
        if (isHeldBack()) {
          _kept.erase(0, at);
          return;
        }
        takeLineByte(c, now, onLine);
        break;
      case Mode::UPLOAD_NAME: takeNameByte(c); break;
      case Mode::UPLOAD_DATA: takeDataByte(c); break;
      case Mode::SKIP_LINE:
        if (c == '\n') {
          consoleSendPrompt(_fd);
          _mode = Mode::LINE;
        }
        break;
    }
  }
  // All taken, or the client is closed and the rest is of no use.
  _kept.clear();
}

void ConsoleClient::takeLineByte(char c, Clock::time_point now,
                                 const std::function<void(const std::string&)>& onLine) {
  if (_line.empty() && !_tooLong) _lineStarted = now;
  if (c == '\n') {
    std::string line;
    line.swap(_line);
    if (_tooLong) {
      _tooLong = false;
      const std::string text = "Command too long: the limit is " + std::to_string(kMaxLineLength) + " bytes\n";
      consoleSend(_fd, text.data(), text.size());
      consoleSendPrompt(_fd);
      return;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    onLine(line);
    return;
  }
  if (_tooLong) return;
  if (_line.size() >= kMaxLineLength) {
    _tooLong = true;
    _line.clear();
    return;
  }
  _line.push_back(c);
  // The upload's data follows on the same line; it is received here.
  if (_line == "upload ") {
    _line.clear();
    _uploadName.clear();
    _mode = Mode::UPLOAD_NAME;
  }
}

void ConsoleClient::takeNameByte(char c) {
  if (c == '\n') {  // the line ended before its data: no name
    refuseUpload("upload: invalid file name!\n");
    consoleSendPrompt(_fd);
    _mode = Mode::LINE;
    return;
  }
  if (c == ' ') {
    startUpload();
    return;
  }
  _uploadName.push_back(c);
  if (_uploadName.size() >= 511) startUpload();
}

void ConsoleClient::startUpload() {
  const char* name = _uploadName.c_str();
  if (_uploadName.empty() || _uploadName.size() != std::strlen(name) ||
      std::strpbrk(name, ":/\\?%*<>\"|\r\n\t") || _uploadName == "." || _uploadName == "..") {
    refuseUpload("upload: invalid file name!\n");
    return;
  }
  _uploadPath = _writablePath + _uploadName;
  _uploadFile = std::fopen(_uploadPath.c_str(), "wb");
  if (!_uploadFile) {
    _uploadPath.clear();
    refuseUpload("can't create file!\n");
    return;
  }
  _uploadBytes = 0;
  _groups.clear();
  _mode = Mode::UPLOAD_DATA;
}

void ConsoleClient::takeDataByte(char c) {
  if (c == '\n') {
    finishUpload();  // refused or not, the line is over
    consoleSendPrompt(_fd);
    _mode = Mode::LINE;
    return;
  }
  _groups.push_back(c);
  if (_groups.size() >= kGroupsPerFlush) flushGroups();
}

bool ConsoleClient::flushGroups() {
  const size_t whole = _groups.size() / 4 * 4;
  if (whole == 0) return true;
  const auto* text = reinterpret_cast<const unsigned char*>(_groups.data());
  bool plain = true;
  for (size_t i = 0; plain && i < whole; ++i) plain = isBase64Letter(text[i]);
  std::string decoded;
  // Each group of four decodes on its own (a '=' ends only its group); a
  // run of plain letters decodes the same way in one go.
  for (size_t at = 0; at < whole;) {
    const size_t length = plain ? whole : 4;
    unsigned char* bytes = nullptr;
    const int size = base64Decode(text + at, static_cast<unsigned>(length), &bytes);
    if (bytes) {
      decoded.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
      std::free(bytes);
    }
    at += length;
  }
  _groups.erase(0, whole);
  if (_uploadBytes + decoded.size() > kMaxUploadBytes) {
    refuseUpload(("upload: the file is larger than " + std::to_string(kMaxUploadBytes) + " bytes!\n").c_str());
    return false;
  }
  if (!decoded.empty() && std::fwrite(decoded.data(), 1, decoded.size(), _uploadFile) != decoded.size()) {
    refuseUpload("can't write file!\n");
    return false;
  }
  _uploadBytes += decoded.size();
  return true;
}

void ConsoleClient::finishUpload() {
  if (_mode != Mode::UPLOAD_DATA || !flushGroups()) return;
  // A short last group is decoded with its padding filled in.
  if (_groups.size() >= 2) {
    _groups.resize(4, '=');
    if (!flushGroups()) return;
  }
  _groups.clear();
  FILE* file = _uploadFile;
  _uploadFile = nullptr;
  if (std::fclose(file) != 0) {
    ::unlink(_uploadPath.c_str());
    sendWithZero(_fd, "can't write file!\n");
  }
  _uploadPath.clear();
}

void ConsoleClient::refuseUpload(const char* message) {
  removeUpload();
  sendWithZero(_fd, message);
  _mode = Mode::SKIP_LINE;
}

void ConsoleClient::removeUpload() {
  _groups.clear();
  if (!_uploadFile) return;
  std::fclose(_uploadFile);
  _uploadFile = nullptr;
  ::unlink(_uploadPath.c_str());
  _uploadPath.clear();
}

void ConsoleClient::endOfStream() {
  ConsoleSendBudget budget(kSendBudgetMs);
  finishUpload();
  _mode = Mode::LINE;
}

bool ConsoleClient::deadline(Clock::time_point* out) const {
  switch (_mode) {
    case Mode::LINE:
      if (_line.empty() && !_tooLong) return false;
      *out = _lineStarted + std::chrono::milliseconds(kLineTimeoutMs);
      return true;
    case Mode::UPLOAD_DATA:
    case Mode::SKIP_LINE:  // the rest of a refused upload's data
      *out = _lastData + std::chrono::milliseconds(kUploadIdleMs);
      return true;
    case Mode::UPLOAD_NAME:
      *out = _lineStarted + std::chrono::milliseconds(kLineTimeoutMs);
      return true;
  }
  return false;
}

void ConsoleClient::expire() {
  removeUpload();
  _mode = Mode::LINE;
  close();
}

}  // namespace vane
