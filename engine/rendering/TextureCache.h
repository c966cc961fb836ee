#pragma once
// The registry of loaded textures, keyed by the full path of their image file
// (or a caller's key for images made in memory). Loads synchronously, and
// asynchronously: one loader thread decodes files into images, and the main
// thread turns one decoded image per frame into a texture for its requester.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "engine/foundation/Ref.h"

namespace vane {

class Image;
class Scheduler;
class Texture2D;

struct AsyncTextureRequest {
  std::string fileName;  // full path
  std::function<void(Texture2D*)> callback;
  // Set when the texture of an earlier decode was gone before this request
  // was served: the loader decodes the file itself instead of sharing.
  bool decodeAgain = false;
};

struct AsyncTextureResult {
  AsyncTextureRequest* request = nullptr;  // owned
  Image* image = nullptr;  // owned; null when another result decodes the same file, or on failure
  bool failed = false;     // the file could not be decoded (also when another result found that)
};

class TextureCache : public Ref {
 public:
  // The result pump runs on `scheduler`, or on the director's (through the
  // director link) when null; with neither, results wait in the queue.
  explicit TextureCache(Scheduler* scheduler = nullptr);
  ~TextureCache() override;

  // The director's cache, read through the director's link (no director is
  // made); null, with one line saying `who` could not load `what`, once it has
  // been destroyed (destroyTextureCache, or the end) or before any director.
  static TextureCache* current(const char* who, const std::string& what);

  virtual std::string description() const;

  // Decodes and uploads now; null for an empty path, an undecodable file or a
  // failed upload (nothing is cached then).
  Texture2D* addImage(const std::string& path);
  // The texture under `key`, else a new one from `image` stored under it
  // (autoreleased for the caller); null when the upload fails.
  Texture2D* addImage(Image* image, const std::string& key);

  // Calls back with the texture on a later frame (at once when cached). A file
  // that cannot be decoded calls back with null. Every requester of a
  // decodable file gets its texture, also when the cache was purged between
  // two requests for it (the file is decoded again then).
  virtual void addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback);
  // Nobody is called for this path any more: queued requests are dropped and
  // queued or decoding results lose their callbacks.
  virtual void unbindImageAsync(const std::string& path);
  virtual void unbindAllImageAsync();

  Texture2D* getTextureForKey(const std::string& key) const;
  void removeTextureForKey(const std::string& key);
  void removeAllTextures();

  // Stops the loader thread; a later request, or the pump finding requests
  // still queued, starts a new one.
  void waitForQuit();

  std::string getCachedTextureInfo() const;

  // Requests handed in and not yet delivered.
  int getPendingAsyncCount() const { return _asyncRefCount; }
  // Results the loader has finished and the main thread not yet delivered.
  size_t getQueuedResultCount() const;
  bool isLoaderRunning() const { return _loadingThread != nullptr; }

  // The per-frame delivery of one decoded image (main thread).
  void addImageAsyncCallback(float dt);

 private:
  void loadImage();
  void startLoader();
  Scheduler* scheduler() const;
  std::string fullPath(const std::string& path) const;

  std::thread* _loadingThread = nullptr;
  std::deque<AsyncTextureRequest*> _requestQueue;   // guarded by _requestMutex
  std::deque<AsyncTextureResult*> _resultQueue;     // guarded by _resultMutex
  // The request the loader is decoding. Guarded by _requestMutex; the loader
  // clears it and queues its result in one step under both mutexes.
  AsyncTextureRequest* _inFlight = nullptr;
  mutable std::mutex _requestMutex;
  mutable std::mutex _resultMutex;
  std::condition_variable _sleepCondition;  // waited on under _requestMutex
  bool _needQuit = false;                   // guarded by _requestMutex
  int _asyncRefCount = 0;                   // main thread only
  bool _ending = false;                     // main thread only: the destructor has begun
  Scheduler* _scheduler;
  std::unordered_map<std::string, Texture2D*> _textures;  // main thread only
};

}  // namespace vane
