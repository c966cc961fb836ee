#pragma once
// Loads sound buffers on a thread of its own: batches of requests wait in a
// guarded queue; the thread decodes and uploads one request after another
// (the upload under the engine's buffer lock) and, after each batch, posts
// kVSN_AsynchLoadComplete to the main thread. Destroying the loader drops
// the batches not started, lets the file in hand finish and joins the thread.
// At exit the thread stops after the file in hand, whose upload the exit
// waits for or refuses (see OpenALExitGate).
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vane {

class VSSoundEngine;

struct VSBufferLoadRequest {
  int soundId = -1;
  std::string filePath;
};

class VSAsynchBufferLoader {
 public:
  explicit VSAsynchBufferLoader(VSSoundEngine* engine);
  ~VSAsynchBufferLoader();
  VSAsynchBufferLoader(const VSAsynchBufferLoader&) = delete;
  VSAsynchBufferLoader& operator=(const VSAsynchBufferLoader&) = delete;

  // Main thread: queues a batch; the completion goes to the director that
  // runs when the batch is done.
  void enqueue(const std::vector<VSBufferLoadRequest>& requests);

 private:
  struct Batch {
    std::vector<VSBufferLoadRequest> requests;
  };
  void run();
  void idleUntilQuit();

  VSSoundEngine* _engine;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Batch> _batches;
  bool _quit = false;
  std::thread _thread;
};

}  // namespace vane
