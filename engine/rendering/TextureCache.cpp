#include "engine/rendering/TextureCache.h"

#include <cstdio>

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/DeferredRelease.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Texture2D.h"

#include "engine/foundation/FileUtils.h"

namespace vane {

namespace {

const SelSchedule kPump = static_cast<SelSchedule>(&TextureCache::addImageAsyncCallback);

// A callback taken from a request is destroyed only when the public call
// that took it ends, with no lock held: its captures may call back into the
// cache as they go.
void dropCallback(std::function<void(Texture2D*)>& callback) {
  if (!callback) return;
  DeferredRelease::destroy(std::move(callback));
  callback = nullptr;
}

}  // namespace

TextureCache* TextureCache::current(const char* who, const std::string& what) {
  TextureCache* cache = DirectorLink::get().getTextureCache();
  if (!cache) vane::log("%s: no texture cache (it was destroyed); \"%s\" not loaded", who, what.c_str());
  return cache;
}

TextureCache::TextureCache(Scheduler* scheduler) : _scheduler(scheduler) {
  _textures.max_load_factor(1.0f);
}

TextureCache::~TextureCache() {
  waitForQuit();
  if (_asyncRefCount > 0) {
    if (Scheduler* s = scheduler()) s->unscheduleSelector(kPump, this);
  }
  _asyncRefCount = 0;
  // The queues leave the books before anything in them goes: a dropped
  // callback's captures may call this cache as they go (an unbind finds
  // nothing queued, a new request is refused).
  _ending = true;
  std::deque<AsyncTextureRequest*> requests;
  std::deque<AsyncTextureResult*> results;
  {
    std::scoped_lock lock(_requestMutex, _resultMutex);
    requests.swap(_requestQueue);
    results.swap(_resultQueue);
  }
  std::unordered_map<std::string, Texture2D*> textures;
  textures.swap(_textures);
  for (AsyncTextureRequest* request : requests) delete request;
  for (AsyncTextureResult* result : results) {
    safeRelease(result->image);
    delete result->request;
    delete result;
  }
  for (auto& entry : textures) entry.second->release();
}

Scheduler* TextureCache::scheduler() const {
  if (_scheduler) return _scheduler;
  return DirectorLink::get().getScheduler();
}

std::string TextureCache::fullPath(const std::string& path) const {
  return FileUtils::getInstance()->fullPathForFilename(path);
}

std::string TextureCache::description() const {
  char text[64];
  std::snprintf(text, sizeof text, "<TextureCache | Number of textures = %d>", static_cast<int>(_textures.size()));
  return text;
}

Texture2D* TextureCache::addImage(const std::string& path) {
  const std::string full = fullPath(path);
  if (full.empty()) return nullptr;
  auto it = _textures.find(full);
  if (it != _textures.end()) return it->second;

  Image* image = new Image();
  Texture2D* texture = nullptr;
  if (image->initWithImageFile(full)) {
    texture = new Texture2D();
    if (texture->initWithImage(image)) {
      _textures.emplace(full, texture);
    } else {
      texture->release();
      texture = nullptr;
    }
  }
  image->release();
  return texture;
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
  auto it = _textures.find(key);
  if (it != _textures.end()) return it->second;
  if (!image) return nullptr;
  auto* texture = new Texture2D();
  if (!texture->initWithImage(image)) {
    texture->release();
    return nullptr;
  }
  _textures.emplace(key, texture);
  texture->retain();
  texture->autorelease();
  return texture;
}

void TextureCache::addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback) {
  if (_ending) {
    vane::log("texture cache: \"%s\" not loaded, the cache is being destroyed", path.c_str());
    return;
  }
  const std::string full = fullPath(path);
  auto it = _textures.find(full);
  if (it != _textures.end()) {
    // The caller may have passed a function that the call replaces.
    callAsCopy(callback, it->second);
    return;
  }
  if (!FileUtils::getInstance()->isAbsolutePath(full)) {
    // Found nowhere. The loader never looks a name up (the file service is
    // the main thread's): the name is refused here, and its caller hears
    // of it at once, as of a file that did not decode.
    vane::log("texture cache: could not load %s: it is not among the resources", path.c_str());
    callAsCopy(callback, static_cast<Texture2D*>(nullptr));
    return;
  }
  startLoader();
  if (_asyncRefCount == 0) {
    if (Scheduler* s = scheduler()) s->scheduleSelectorForever(kPump, this, 0.0f, false);
  }
  ++_asyncRefCount;
  auto* request = new AsyncTextureRequest{full, callback};
  {
    std::lock_guard<std::mutex> lock(_requestMutex);
    _requestQueue.push_back(request);
  }
  _sleepCondition.notify_one();
}

void TextureCache::startLoader() {
  if (_loadingThread) return;
  {
    std::lock_guard<std::mutex> lock(_requestMutex);
    _needQuit = false;
  }
  _loadingThread = new std::thread(&TextureCache::loadImage, this);
}

void TextureCache::loadImage() {
  for (;;) {
    AsyncTextureRequest* request = nullptr;
    {
      std::unique_lock<std::mutex> lock(_requestMutex);
      // The predicate is checked under the same mutex the producers take: no wake-up is lost.
      _sleepCondition.wait(lock, [this] { return _needQuit || !_requestQueue.empty(); });
      if (_needQuit) break;
      request = _requestQueue.front();
      _requestQueue.pop_front();
      _inFlight = request;
    }

    auto* result = new AsyncTextureResult();
    result->request = request;
    bool decodedElsewhere = false;
    if (!request->decodeAgain) {
      std::lock_guard<std::mutex> lock(_resultMutex);
      for (AsyncTextureResult* queued : _resultQueue) {
        if (queued->request->fileName == request->fileName) {
          decodedElsewhere = true;
          result->failed = queued->failed;
          break;
        }
      }
    }
    if (!decodedElsewhere) {
      Image* image = new Image();
      if (image->initWithImageFileThreadSafe(request->fileName)) {
        result->image = image;
      } else {
        image->release();
        result->failed = true;
      }
    }
    {
      // One step under both locks: the request leaves the in-flight slot as
      // it joins the result queue. Apart, the main thread could deliver and
      // delete it in between and then write through the stale slot (an
      // unbind), or find it in neither place and miss it.
      std::scoped_lock lock(_requestMutex, _resultMutex);
      _resultQueue.push_back(result);
      _inFlight = nullptr;
    }
  }
}

void TextureCache::addImageAsyncCallback(float /*dt*/) {
  // The requester's callback may let go of the cache (or destroy the
  // director's); the books below are still kept after it.
  RefHold self(this);
  AsyncTextureResult* result = nullptr;
  {
    std::lock_guard<std::mutex> lock(_resultMutex);
    if (!_resultQueue.empty()) {
      result = _resultQueue.front();
      _resultQueue.pop_front();
    }
  }
  if (!result) {
    // Requests still queued when the loader was stopped (waitForQuit) get a
    // new one; their requesters would otherwise wait for ever.
    if (!_loadingThread) {
      bool waiting = false;
      {
        std::lock_guard<std::mutex> lock(_requestMutex);
        waiting = !_requestQueue.empty();
      }
      if (waiting) startLoader();
    }
    return;
  }
  AsyncTextureRequest* request = result->request;
  Texture2D* texture = nullptr;
  auto it = _textures.find(request->fileName);
  if (it != _textures.end()) {
    texture = it->second;
  } else if (!result->image && !result->failed) {
    // This result counted on an earlier request's decode of the same file,
    // and that texture has been removed since (a purge): decode the file
    // again for this requester, next in line. It stays pending meanwhile.
    delete result;
    request->decodeAgain = true;
    startLoader();
    {
      std::lock_guard<std::mutex> lock(_requestMutex);
      _requestQueue.push_front(request);
    }
    _sleepCondition.notify_one();
    return;
  } else if (result->image) {
    texture = new Texture2D();
    if (texture->initWithImage(result->image)) {
      _textures.emplace(request->fileName, texture);
      texture->retain();
      texture->autorelease();
    } else {
      texture->release();
      texture = nullptr;
    }
  }
  if (!texture && (result->failed || result->image)) {
    vane::log("texture cache: could not load %s", request->fileName.c_str());
  }
  // The callback may drop the cache's requests.
  callAsCopy(request->callback, texture);

  safeRelease(result->image);
  delete request;
  delete result;
  if (--_asyncRefCount == 0) {
    if (Scheduler* s = scheduler()) s->unscheduleSelector(kPump, this);
  }
}

void TextureCache::unbindImageAsync(const std::string& path) {
  DeferredRelease::Guard deferring;
  const std::string full = fullPath(path);
  int dropped = 0;
  {
    std::lock_guard<std::mutex> lock(_requestMutex);
    for (auto it = _requestQueue.begin(); it != _requestQueue.end();) {
      if ((*it)->fileName == full) {
        dropCallback((*it)->callback);
        delete *it;
        it = _requestQueue.erase(it);
        ++dropped;
      } else {
        ++it;
      }
    }
    // Only the main thread touches callbacks, so clearing this one is safe.
    if (_inFlight && _inFlight->fileName == full) dropCallback(_inFlight->callback);
  }
  {
    std::lock_guard<std::mutex> lock(_resultMutex);
    for (AsyncTextureResult* result : _resultQueue) {
      if (result->request->fileName == full) dropCallback(result->request->callback);
    }
  }
  if (dropped > 0) {
    _asyncRefCount -= dropped;
    if (_asyncRefCount == 0) {
      if (Scheduler* s = scheduler()) s->unscheduleSelector(kPump, this);
    }
  }
}

void TextureCache::unbindAllImageAsync() {
  DeferredRelease::Guard deferring;
  {
    std::lock_guard<std::mutex> lock(_requestMutex);
    for (AsyncTextureRequest* request : _requestQueue) dropCallback(request->callback);
    if (_inFlight) dropCallback(_inFlight->callback);
  }
  std::lock_guard<std::mutex> lock(_resultMutex);
  for (AsyncTextureResult* result : _resultQueue) dropCallback(result->request->callback);
}

size_t TextureCache::getQueuedResultCount() const {
  std::lock_guard<std::mutex> lock(_resultMutex);
  return _resultQueue.size();
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
  auto it = _textures.find(key);
  if (it == _textures.end()) it = _textures.find(fullPath(key));
  return it == _textures.end() ? nullptr : it->second;
}

void TextureCache::removeTextureForKey(const std::string& key) {
  auto it = _textures.find(key);
  if (it == _textures.end()) it = _textures.find(fullPath(key));
  if (it == _textures.end()) return;
  it->second->release();
  _textures.erase(it);
}

void TextureCache::removeAllTextures() {
  for (auto& entry : _textures) entry.second->release();
  _textures.clear();
}

void TextureCache::waitForQuit() {
  if (!_loadingThread) return;
  {
    std::lock_guard<std::mutex> lock(_requestMutex);
    _needQuit = true;
  }
  _sleepCondition.notify_one();
  _loadingThread->join();
  delete _loadingThread;
  _loadingThread = nullptr;
}

std::string TextureCache::getCachedTextureInfo() const {
  std::string info;
  char line[512];
  unsigned long long totalBytes = 0;
  for (const auto& entry : _textures) {
    const Texture2D* texture = entry.second;
    const unsigned long long bytes =
        static_cast<unsigned long long>(texture->getBitsPerPixel()) * texture->getPixelsWide() * texture->getPixelsHigh() / 8;
    totalBytes += bytes;
    std::snprintf(line, sizeof line, "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n", entry.first.c_str(),
                  static_cast<unsigned long>(texture->getReferenceCount()), static_cast<unsigned long>(texture->getName()),
                  static_cast<unsigned long>(texture->getPixelsWide()), static_cast<unsigned long>(texture->getPixelsHigh()),
                  static_cast<long>(texture->getBitsPerPixel()), static_cast<unsigned long>(bytes / 1024));
    info += line;
  }
  std::snprintf(line, sizeof line, "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                static_cast<long>(_textures.size()), static_cast<unsigned long>(totalBytes / 1024),
                totalBytes / (1024.0 * 1024.0));
  info += line;
  return info;
}

}  // namespace vane
