#include "engine/audio/VSAsynchBufferLoader.h"

#include "engine/audio/AudioNotifications.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/platform/host/OpenALExitGate.h"

namespace vane {

VSAsynchBufferLoader::VSAsynchBufferLoader(VSSoundEngine* engine) : _engine(engine) {
  _thread = std::thread(&VSAsynchBufferLoader::run, this);
}

VSAsynchBufferLoader::~VSAsynchBufferLoader() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _quit = true;
    _batches.clear();
  }
  _wake.notify_all();
  _thread.join();
}

void VSAsynchBufferLoader::enqueue(const std::vector<VSBufferLoadRequest>& requests) {
  Batch batch{requests};
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _batches.push_back(std::move(batch));
  }
  _wake.notify_all();
}

void VSAsynchBufferLoader::run() {
  for (;;) {
    Batch batch;
    {
      std::unique_lock<std::mutex> lock(_mutex);
      _wake.wait(lock, [this] { return _quit || !_batches.empty(); });
      if (_quit) return;
      batch = std::move(_batches.front());
      _batches.pop_front();
    }
    _engine->setAsynchLoadProgress(0.0f);
    const float step = batch.requests.empty() ? 0.0f : 1.0f / static_cast<float>(batch.requests.size());
    float progress = 0.0f;
    for (size_t i = 0; i < batch.requests.size(); ++i) {
      {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_quit) return;
      }
      // After the exit has begun the engine's uploads are refused; the rest
      // of the batch is not even read.
      if (host::OpenALExitGate::closed()) return idleUntilQuit();
      _engine->loadBuffer(batch.requests[i].soundId, batch.requests[i].filePath);
      progress += step;
      // The last step waits for the notification: whoever sees the batch
      // whole can count on its completion being on the main thread's queue.
      if (i + 1 < batch.requests.size()) _engine->setAsynchLoadProgress(progress);
    }
    // A batch the exit cut short is not reported whole.
    if (host::OpenALExitGate::closed()) return idleUntilQuit();
    postAudioNotificationFromThread(kVSN_AsynchLoadComplete);
    _engine->setAsynchLoadProgress(1.0f);
  }
}

void VSAsynchBufferLoader::idleUntilQuit() {
  // The thread stays, as a player's does, until the loader goes (if ever):
  // a program that exits leaves it to the process's end, waiting on nothing.
  std::unique_lock<std::mutex> lock(_mutex);
  _wake.wait(lock, [this] { return _quit; });
}

}  // namespace vane
