#include "engine/platform/host/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/Log.h"

namespace vane {
namespace host {
namespace FileIO {

namespace {

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

namespace {

// The first `limit` bytes of the regular file at `path` (all of it when
// `limit` is SIZE_MAX); `more` tells whether the file goes on past them.
// Anything else is refused without waiting, its kind in `kind`.
ReadResult readStart(const std::string& path, size_t limit, std::string* out, int* error, bool* more,
                     const char** kind) {
  out->clear();
  if (more) *more = false;
  int fd = -1;
  const ReadResult opened = openForReading(path, &fd, error, kind);
  if (opened != ReadResult::OK) return opened;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    if (error) *error = errno;
    close(fd);
    return ReadResult::FAILED;
  }
  if (st.st_size > 0) out->reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), limit)));
  char buffer[65536];
  // One byte past the limit tells whether there is more.
  const size_t wanted = limit == SIZE_MAX ? SIZE_MAX : limit + 1;
  while (out->size() < wanted) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, wanted - out->size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errno;
      close(fd);
      out->clear();
      return ReadResult::FAILED;
    }
    if (n == 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (out->size() > limit) {
    out->resize(limit);
    if (more) *more = true;
  }
  return ReadResult::OK;
}

}  // namespace

ReadResult openForReading(const std::string& path, int* fd, int* error, const char** kind) {
  *fd = -1;
  // Without blocking: opening a FIFO for reading would wait for a writer
  // forever. Regular files ignore the flag, so reads from them block as usual.
  const int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (opened < 0) {
    if (error) *error = errno;
    return errno == ENOENT ? ReadResult::MISSING : ReadResult::FAILED;
  }
  struct stat st;
  if (fstat(opened, &st) != 0) {
    if (error) *error = errno;
    close(opened);
    return ReadResult::FAILED;
  }
  // A folder opens too on Linux; it is not a file to read, and neither is a
  // FIFO, a device or a socket.
  if (!S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    if (error) *error = folder ? EISDIR : EINVAL;
    if (kind) *kind = folder ? "a folder" : kindOf(st.st_mode);
    close(opened);
    return ReadResult::NOT_A_FILE;
  }
  *fd = opened;
  return ReadResult::OK;
}

ReadResult readWholeFile(const std::string& path, std::string* out, int* error) {
  const char* kind = "";
  int why = 0;
  const ReadResult result = readStart(path, SIZE_MAX, out, &why, nullptr, &kind);
  if (error && result != ReadResult::OK) *error = why;
  // A folder is only refused (the callers that care say so); the others are named here.
  if (result == ReadResult::NOT_A_FILE && why != EISDIR) {
    vane::log("%s is %s, not a regular file; it is not read", path.c_str(), kind);
  }
  return result;
}

ReadResult readFilePrefix(const std::string& path, size_t limit, std::string* out, bool* more, int* error,
                          const char** kind) {
  return readStart(path, limit, out, error, more, kind);
}

bool writeAtomically(const std::string& path, const std::function<bool(std::FILE*)>& write, unsigned mode,
                     std::string* error) {
  if (path.empty() || path.back() == '/') return fail(error, "no file name in \"" + path + "\"");
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail(error, "cannot create a file beside " + path + ": " + std::strerror(errno));
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    const std::string why = std::strerror(errno);
    close(fd);
    unlink(name.data());
    return fail(error, "cannot write " + path + ": " + why);
  }
  bool ok = write(file);
  ok = std::fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  const int savedErrno = errno;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    unlink(name.data());
    return fail(error, "cannot write " + path + ": " + std::strerror(savedErrno ? savedErrno : EIO));
  }
  // mkstemp makes the file private; the caller says who may read it.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(name.data(), static_cast<mode_t>(mode) & ~mask);
  if (std::rename(name.data(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    unlink(name.data());
    return fail(error, "cannot replace " + path + ": " + why);
  }
  // Make the rename itself durable.
  const int dirFd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

bool writeAtomically(const std::string& path, const std::string& bytes, unsigned mode, std::string* error) {
  return writeAtomically(
      path, [&bytes](std::FILE* file) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); },
      mode, error);
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace FileIO
}  // namespace host
}  // namespace vane
