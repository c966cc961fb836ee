#include "engine/platform/host/OutputCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vane {
namespace host {

OutputCapture::OutputCapture() {
  // What was written before belongs where it was going.
  std::fflush(stdout);
  std::fflush(stderr);
  start(&_out, STDOUT_FILENO);
  start(&_err, STDERR_FILENO);
}

OutputCapture::~OutputCapture() { finish(); }

void OutputCapture::start(Stream* stream, int fd) {
  // An unlinked file in the temporary folder: unlike a pipe it never fills
  // up and blocks the writer.
  const char* folder = std::getenv("TMPDIR");
  std::string where = folder && *folder == '/' ? folder : "/tmp";
  int catcher = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (catcher < 0) {  // a file system without unnamed files
    std::string name = where + "/vane-output-XXXXXX";
    catcher = mkostemp(name.data(), O_CLOEXEC);
    if (catcher < 0) return;
    unlink(name.c_str());
  }
  const int saved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || dup2(catcher, fd) < 0) {
    if (saved >= 0) close(saved);
    close(catcher);
    return;
  }
  stream->fd = fd;
  stream->saved = saved;
  stream->catcher = catcher;
}

std::string OutputCapture::stop(Stream* stream) {
  if (stream->fd < 0) return std::string();
  dup2(stream->saved, stream->fd);
  close(stream->saved);
  std::string caught;
  char buffer[4096];
  ssize_t n;
  off_t offset = 0;
  while ((n = pread(stream->catcher, buffer, sizeof buffer, offset)) > 0) {
    caught.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  close(stream->catcher);
  *stream = Stream();
  return caught;
}

OutputCapture::Caught OutputCapture::finish() {
  Caught caught;
  if (_finished) return caught;
  _finished = true;
  // Text the libraries left in the buffers of the standard streams.
  std::fflush(stdout);
  std::fflush(stderr);
  caught.out = stop(&_out);
  caught.err = stop(&_err);
  return caught;
}

}  // namespace host
}  // namespace vane
