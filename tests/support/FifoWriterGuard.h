#pragma once
// Guards a case that must not wait on a FIFO: should a read open it and wait
// for a writer, the guard opens it for writing after far longer than a
// refusal takes, so the read ends and the case fails instead of hanging.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace vane {
namespace test {

class FifoWriterGuard {
 public:
  explicit FifoWriterGuard(std::string fifo, std::chrono::seconds after = std::chrono::seconds(30));
  ~FifoWriterGuard();
  FifoWriterGuard(const FifoWriterGuard&) = delete;
  FifoWriterGuard& operator=(const FifoWriterGuard&) = delete;

  // Stops the guard (once); true when it had to open the FIFO, i.e. a read
  // waited for a writer.
  bool stop();

 private:
  std::string _fifo;
  std::atomic<bool> _done{false};
  std::atomic<bool> _released{false};
  std::thread _thread;
};

}  // namespace test
}  // namespace vane
