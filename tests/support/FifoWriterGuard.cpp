/*
 * Runs a watcher thread that polls every 5 ms until stop() or the deadline; once the deadline
 * passes, it opens the FIFO for writing, which ends a read waiting for a writer.
 */
#include "support/FifoWriterGuard.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace vane {
namespace test {

FifoWriterGuard::FifoWriterGuard(std::string fifo, std::chrono::seconds after) : _fifo(std::move(fifo)) {
  _thread = std::thread([this, after] {
    const auto deadline = std::chrono::steady_clock::now() + after;
    while (!_done.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (_done.load()) return;
    // Set before the open, so stop() reports true even when that open fails.
    _released = true;
    const int fd = open(_fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
  });
}

FifoWriterGuard::~FifoWriterGuard() { stop(); }

bool FifoWriterGuard::stop() {
  _done = true;
  if (_thread.joinable()) _thread.join();
  return _released.load();
}

}  // namespace test
}  // namespace vane
