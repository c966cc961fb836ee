#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"
#include "support/GLTestContext.h"
#include "support/ScratchDir.h"
#include "support/TestData.h"

namespace vane {
namespace {

// A cache pumped by a scheduler of its own, one frame per `frame()`.
class CacheFixture : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    Configuration::getInstance()->gatherGPUInfo();
    scheduler = new Scheduler();
    cache = new TextureCache(scheduler);
  }
  void TearDown() override {
    cache->waitForQuit();
    cache->release();
    scheduler->release();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  }
  void frame() { scheduler->update(1.0f / 60); }
  // Frames until `done` or about five seconds.
  bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  bool pumpIsScheduled() const {
    return scheduler->isScheduled(static_cast<SelSchedule>(&TextureCache::addImageAsyncCallback), cache);
  }
  static std::string png(const char* name) { return test::testDataPath(std::string("png/") + name); }

  Scheduler* scheduler = nullptr;
  TextureCache* cache = nullptr;
};

class TextureCacheTest : public CacheFixture {};

TEST_F(TextureCacheTest, SynchronousLoadsAreCachedByFullPath) {
  VANE_REQUIRE_TESTDATA();
  Texture2D* t = cache->addImage(png("basn6a08.png"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getPixelsWide(), 32);
  EXPECT_TRUE(t->hasPremultipliedAlpha());
  EXPECT_EQ(cache->addImage(png("basn6a08.png")), t);
  EXPECT_EQ(cache->getTextureForKey(png("basn6a08.png")), t);
  EXPECT_EQ(t->getReferenceCount(), 1u);  // the map's only

  EXPECT_EQ(cache->addImage(png("xcrn0g04.png")), nullptr);  // corrupt: nothing cached
  EXPECT_EQ(cache->addImage(""), nullptr);
  EXPECT_EQ(cache->getTextureForKey(png("xcrn0g04.png")), nullptr);

  cache->removeTextureForKey("absent");
  EXPECT_EQ(cache->getTextureForKey(png("basn6a08.png")), t);
  cache->removeTextureForKey(png("basn6a08.png"));
  EXPECT_EQ(cache->getTextureForKey(png("basn6a08.png")), nullptr);
  EXPECT_EQ(cache->description(), "<TextureCache | Number of textures = 0>");
}

TEST_F(TextureCacheTest, ImagesInMemoryAndTheDebugInfo) {
  std::vector<unsigned char> pixels(512 * 512 * 4, 9);
  Image* image = new Image();
  ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 512, 512, 8));
  Texture2D* t = cache->addImage(image, "/memory");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getReferenceCount(), 2u);  // the map's and the caller's autoreleased one
  EXPECT_EQ(cache->addImage(nullptr, "/memory"), t);
  const std::string info = cache->getCachedTextureInfo();
  EXPECT_NE(info.find("\"/memory\" rc=2 id="), std::string::npos) << info;
  EXPECT_NE(info.find("512 x 512 @ 32 bpp => 1024 KB"), std::string::npos) << info;
  EXPECT_NE(info.find("TextureCache dumpDebugInfo: 1 textures, for 1024 KB (1.00 MB)"), std::string::npos) << info;
  image->release();
  cache->removeAllTextures();
  EXPECT_EQ(cache->getTextureForKey("/memory"), nullptr);
}

// Asynchronous loads: these run the loader thread, so they also run under ThreadSanitizer.
class TextureCacheThreads : public CacheFixture {};

TEST_F(TextureCacheThreads, CachedFileCallsBackAtOnceWithoutAThread) {
  VANE_REQUIRE_TESTDATA();
  Texture2D* t = cache->addImage(png("basn2c08.png"));
  Texture2D* got = nullptr;
  cache->addImageAsync(png("basn2c08.png"), [&](Texture2D* texture) { got = texture; });
  EXPECT_EQ(got, t);
  EXPECT_FALSE(cache->isLoaderRunning());
  EXPECT_FALSE(pumpIsScheduled());
}

TEST_F(TextureCacheThreads, RequestsAreDeliveredOnePerFrameInOrderAndDecodedOnce) {
  VANE_REQUIRE_TESTDATA();
  const char* names[] = {"basn0g08.png", "basn2c08.png", "basn2c08.png", "basn6a08.png", "basn4a08.png"};
  std::vector<std::pair<int, Texture2D*>> delivered;
  for (int i = 0; i < 5; ++i) {
    cache->addImageAsync(png(names[i]), [&, i](Texture2D* t) { delivered.emplace_back(i, t); });
  }
  EXPECT_TRUE(cache->isLoaderRunning());
  EXPECT_TRUE(pumpIsScheduled());
  EXPECT_EQ(cache->getPendingAsyncCount(), 5);
  ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 5; }));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(delivered[i].first, i);
    ASSERT_NE(delivered[i].second, nullptr);
    EXPECT_EQ(cache->getTextureForKey(png(names[i])), delivered[i].second);
  }
  EXPECT_EQ(delivered[1].second, delivered[2].second);  // the same file, one texture
  EXPECT_EQ(cache->getPendingAsyncCount(), 0);
  EXPECT_FALSE(pumpIsScheduled());

  // The next request schedules the pump again.
  bool called = false;
  cache->addImageAsync(png("basn3p08.png"), [&](Texture2D* t) { called = t != nullptr; });
  EXPECT_TRUE(pumpIsScheduled());
  ASSERT_TRUE(pumpUntil([&] { return called; }));
}

TEST_F(TextureCacheThreads, FailedDecodesCallBackWithNothing) {
  VANE_REQUIRE_TESTDATA();
  int calls = 0;
  Texture2D* got = reinterpret_cast<Texture2D*>(1);
  cache->addImageAsync(png("xcsn0g01.png"), [&](Texture2D* t) { ++calls, got = t; });
  cache->addImageAsync(png("does-not-exist.png"), [&](Texture2D* t) { ++calls, got = t; });
  ASSERT_TRUE(pumpUntil([&] { return calls == 2; }));
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(cache->getPendingAsyncCount(), 0);
  EXPECT_FALSE(pumpIsScheduled());
  EXPECT_EQ(cache->getTextureForKey(png("xcsn0g01.png")), nullptr);
}

TEST_F(TextureCacheThreads, UnboundPathsCallNobody) {
  VANE_REQUIRE_TESTDATA();
  bool unboundCalled = false, otherCalled = false;
  cache->addImageAsync(png("basn0g04.png"), [&](Texture2D*) { unboundCalled = true; });
  cache->addImageAsync(png("basn0g04.png"), [&](Texture2D*) { unboundCalled = true; });
  cache->addImageAsync(png("basn2c16.png"), [&](Texture2D*) { otherCalled = true; });
  cache->unbindImageAsync(png("basn0g04.png"));
  ASSERT_TRUE(pumpUntil([&] { return cache->getPendingAsyncCount() == 0; }));
  EXPECT_TRUE(otherCalled);
  EXPECT_FALSE(unboundCalled);
  EXPECT_FALSE(pumpIsScheduled());

  // Once decoded and queued, an unbound result still fills the cache.
  bool called = false;
  cache->addImageAsync(png("basn0g02.png"), [&](Texture2D*) { called = true; });
  for (int i = 0; i < 2000 && cache->getTextureForKey(png("basn0g02.png")) == nullptr; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cache->unbindAllImageAsync();
    if (i > 50) frame();
  }
  ASSERT_TRUE(pumpUntil([&] { return cache->getPendingAsyncCount() == 0; }));
  EXPECT_FALSE(called);
  EXPECT_NE(cache->getTextureForKey(png("basn0g02.png")), nullptr);
}

// A name found nowhere is refused on the main thread: its callback hears of
// it at once, and the loader, which never looks a name up, is not handed it.
// Meanwhile the main thread's own lookups fill and purge the full-path cache
// (the thread checker sees any loader that reads it).
TEST_F(TextureCacheThreads, NamesFoundNowhereAreRefusedOnTheMainThread) {
  VANE_REQUIRE_TESTDATA();
  test::ScratchDir dir;
  dir.write("found.png", test::slurp(png("basn0g08.png")));
  FileUtils* files = FileUtils::getInstance();
  const std::vector<std::string> searchPaths = files->getSearchPaths();
  files->addSearchPath(dir.path());
  Texture2D* found = nullptr;
  cache->addImageAsync("found.png", [&](Texture2D* t) { found = t; });
  int refused = 0;
  for (int i = 0; i < 200; ++i) {
    cache->addImageAsync("nowhere-" + std::to_string(i % 7) + ".png", [&](Texture2D* t) { refused += t == nullptr; });
    files->purgeCachedEntries();
    EXPECT_EQ(files->fullPathForFilename("found.png"), dir.at("found.png"));
  }
  EXPECT_EQ(refused, 200);
  EXPECT_EQ(cache->getPendingAsyncCount(), 1);
  EXPECT_TRUE(pumpUntil([&] { return found != nullptr; }));
  EXPECT_EQ(cache->getTextureForKey(dir.at("found.png")), found);
  files->setSearchPaths(searchPaths);
}

TEST_F(TextureCacheThreads, LoaderStartsAndStopsRepeatedly) {
  VANE_REQUIRE_TESTDATA();
  for (int cycle = 0; cycle < 20; ++cycle) {
    int delivered = 0;
    cache->addImageAsync(png(cycle % 2 ? "basn2c08.png" : "basn0g08.png"), [&](Texture2D* t) { delivered += t != nullptr; });
    if (cycle % 3 == 0) cache->waitForQuit();  // quit with the request possibly still queued
    ASSERT_TRUE(pumpUntil([&] {
      if (!cache->isLoaderRunning() && cache->getPendingAsyncCount() > 0) {
        // A stopped loader starts again with the next request.
        cache->addImageAsync(png("basn0g16.png"), nullptr);
      }
      return cache->getPendingAsyncCount() == 0;
    })) << "cycle " << cycle;
    EXPECT_EQ(delivered, 1);
    cache->waitForQuit();
    EXPECT_FALSE(cache->isLoaderRunning());
    cache->removeAllTextures();
  }
  cache->waitForQuit();  // twice is harmless
}

TEST_F(TextureCacheThreads, ManyConcurrentRequests) {
  VANE_REQUIRE_TESTDATA();
  const char* names[] = {"basn0g01.png", "basn0g02.png", "basn2c16.png", "basn3p04.png", "basn6a16.png", "basi4a08.png"};
  std::vector<Texture2D*> got(60, nullptr);
  int calls = 0;
  for (int i = 0; i < 60; ++i) {
    cache->addImageAsync(png(names[i % 6]), [&, i](Texture2D* t) { got[i] = t, ++calls; });
    if (i % 7 == 0) frame();
  }
  ASSERT_TRUE(pumpUntil([&] { return calls == 60; }));
  for (int i = 0; i < 60; ++i) {
    ASSERT_NE(got[i], nullptr) << i;
    EXPECT_EQ(got[i], got[i % 6]) << i;
  }
}

TEST_F(TextureCacheThreads, DestroyingTheCacheStopsItsLoader) {
  VANE_REQUIRE_TESTDATA();
  int calls = 0;
  for (int i = 0; i < 10; ++i) cache->addImageAsync(png("basn6a08.png"), [&](Texture2D*) { ++calls; });
  TextureCache* gone = cache;
  cache->release();  // pending requests and results are dropped with it
  cache = new TextureCache(scheduler);
  EXPECT_FALSE(scheduler->isScheduled(static_cast<SelSchedule>(&TextureCache::addImageAsyncCallback), gone));
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(calls, 0);
}

// Keeps the cache's lines about files it could not load out of the output,
// unless the case fails: then everything captured is shown, failures included.
class QuietStdout {
 public:
  QuietStdout() { testing::internal::CaptureStdout(); }
  ~QuietStdout() {
    const std::string out = testing::internal::GetCapturedStdout();
    if (testing::Test::HasFailure()) std::fputs(out.c_str(), stdout);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;
};

// PNG files of the test's own, so that these cases need no shared test files.
class TextureCacheThreadsOwnFiles : public CacheFixture {
 protected:
  std::string writePng(const std::string& name, int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + width);
    Image* image = new Image();
    EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8));
    const std::string path = dir.at(name);
    EXPECT_TRUE(image->saveToFile(path, false)) << path;
    image->release();
    return path;
  }
  // Frames as the director runs them: the pump, then the pool emptied.
  void directorFrame() {
    frame();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  }
  // Runs `step` until `done`; false after two minutes, which only a hang
  // takes (seconds are plenty under the sanitizers on a busy machine).
  static bool within2Minutes(const std::function<bool()>& done, const std::function<void()>& step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      step();
    }
    return true;
  }
  test::ScratchDir dir;
};

// The loader hands a finished request from its in-flight slot to the result
// queue while the main thread delivers (and deletes) results and unbinds
// (which clears the callback of the request in flight). Missing files fail
// fast, so the hand-over happens thousands of times, and a long request queue
// keeps each unbind holding the request mutex while the loader waits for it
// right after queuing a result. A request freed by the main thread while
// still in the slot is written through by the next unbind (the sanitizers
// see that).
TEST_F(TextureCacheThreadsOwnFiles, UnbindsNeverReachARequestAlreadyDelivered) {
  constexpr int kRounds = 100;
  constexpr int kPerRound = 400;
  std::vector<std::string> missing;
  for (int i = 0; i < kPerRound; ++i) missing.push_back(dir.at("missing-" + std::to_string(i) + ".png"));
  int calls = 0;
  QuietStdout quiet;  // each failed file is logged once
  for (int round = 0; round < kRounds; ++round) {
    for (const std::string& path : missing) cache->addImageAsync(path, [&](Texture2D*) { ++calls; });
    size_t frames = 0;
    ASSERT_TRUE(within2Minutes([&] { return cache->getPendingAsyncCount() == 0; },
                               [&] {
                                 frame();
                                 cache->unbindAllImageAsync();
                                 // The last name: a walk of the whole queue that drops one request.
                                 cache->unbindImageAsync(missing[missing.size() - 1 - frames++ % missing.size()]);
                               }))
        << "round " << round;
  }
  // The first unbind of a round reaches every request of it: at most the
  // result delivered just before it calls back.
  EXPECT_LE(calls, kRounds);
  EXPECT_FALSE(pumpIsScheduled());
}

// The same as the cache itself goes: the requests and results it still
// holds are dropped with it, and their captures may ask it to unbind (or to
// load) as they go. They find nothing queued, and a new request is refused.
TEST_F(TextureCacheThreadsOwnFiles, CallbacksDroppedWithTheCacheMayCallItAsTheyGo) {
  struct CallsWhenGone {
    CallsWhenGone(TextureCache* cache, std::string path, int* gone) : cache(cache), path(std::move(path)), gone(gone) {}
    TextureCache* cache;
    std::string path;
    int* gone;
    ~CallsWhenGone() {
      ++*gone;
      cache->unbindImageAsync(path);
      cache->unbindAllImageAsync();
      cache->addImageAsync(path, [](Texture2D*) {});
    }
  };
  QuietStdout quiet;
  const std::string a = dir.at("missing-a.png");
  int gone = 0;
  int calls = 0;
  constexpr int kRequests = 40;
  for (int i = 0; i < kRequests; ++i) {
    auto capture = std::make_shared<CallsWhenGone>(cache, a, &gone);
    cache->addImageAsync(a, [capture, &calls](Texture2D*) { ++calls; });
  }
  // Some results queued, the rest still requested.
  ASSERT_TRUE(within2Minutes([&] { return cache->getQueuedResultCount() > 0; },
                             [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }));
  TextureCache* dying = cache;
  cache = new TextureCache(scheduler);
  dying->release();
  EXPECT_EQ(gone, kRequests);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(scheduler->isScheduled(static_cast<SelSchedule>(&TextureCache::addImageAsyncCallback), dying));
}

// The second request for a file shares the first one's decode and counts on
// its texture being cached when its own turn comes. Purged in between, the
// file is decoded again: both requesters get a texture.
// A requester's callback holds something that, as it goes, asks the cache
// again (a screen unbinding its other paths from its destructor). Unbinding
// destroys the callbacks it takes only once it is done and holds no lock.
TEST_F(TextureCacheThreadsOwnFiles, CallbacksDroppedByAnUnbindMayCallTheCacheAsTheyGo) {
  struct UnbindsWhenGone {
    UnbindsWhenGone(TextureCache* cache, std::string path, int* gone) : cache(cache), path(std::move(path)), gone(gone) {}
    TextureCache* cache;
    std::string path;
    int* gone;
    ~UnbindsWhenGone() {
      ++*gone;
      cache->unbindImageAsync(path);
    }
  };
  QuietStdout quiet;
  const std::string a = dir.at("missing-a.png");
  const std::string b = dir.at("missing-b.png");
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "unbind all" : "unbind one path");
    int gone = 0;
    int calls = 0;
    constexpr int kRequests = 40;
    for (int i = 0; i < kRequests; ++i) {
      auto capture = std::make_shared<UnbindsWhenGone>(cache, b, &gone);
      cache->addImageAsync(a, [capture, &calls](Texture2D*) { ++calls; });
      cache->addImageAsync(b, [&calls](Texture2D*) { ++calls; });
    }
    // The loader has taken a few at most; the rest are still queued.
    if (all) cache->unbindAllImageAsync();
    else cache->unbindImageAsync(a);
    EXPECT_EQ(gone, kRequests);
    ASSERT_TRUE(within2Minutes([&] { return cache->getPendingAsyncCount() == 0; }, [&] { directorFrame(); }));
    EXPECT_EQ(calls, 0) << "b's requests were unbound by a's callbacks as they went";
  }
}

TEST_F(TextureCacheThreadsOwnFiles, APurgeBetweenTwoRequestsForOneFileStillServesBoth) {
  const std::string path = writePng("twice.png", 24, 12);
  const struct {
    const char* what;
    std::function<void(TextureCache*)> purge;
  } purges[] = {
      {"all textures", [](TextureCache* c) { c->removeAllTextures(); }},
      {"that texture", [&](TextureCache* c) { c->removeTextureForKey(path); }},
  };
  for (const auto& p : purges) {
    SCOPED_TRACE(p.what);
    std::vector<Texture2D*> got;
    cache->addImageAsync(path, [&](Texture2D* t) { got.push_back(t); });
    cache->addImageAsync(path, [&](Texture2D* t) { got.push_back(t); });
    // Both results queued before the first is delivered: the second carries
    // no image of its own.
    ASSERT_TRUE(within2Minutes([&] { return cache->getQueuedResultCount() == 2; },
                               [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }));
    ASSERT_TRUE(within2Minutes([&] { return !got.empty(); }, [&] { frame(); }));
    ASSERT_EQ(got.size(), 1u);
    ASSERT_NE(got[0], nullptr);
    p.purge(cache);
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    ASSERT_TRUE(within2Minutes([&] { return got.size() == 2; }, [&] {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    ASSERT_NE(got[1], nullptr);
    EXPECT_EQ(got[1]->getPixelsWide(), 24);
    EXPECT_EQ(cache->getTextureForKey(path), got[1]);
    EXPECT_EQ(cache->getPendingAsyncCount(), 0);
    EXPECT_FALSE(pumpIsScheduled());
    cache->removeAllTextures();
  }
}

// Requests, deliveries, unbinds, purges and loader stops from the main
// thread in random order while the loader decodes, with the books checked
// after every step: a requester is called at most once, never after it was
// unbound, with the texture the cache holds for its file at that moment
// (null exactly for files that cannot be decoded); the pump is scheduled
// exactly while requests are pending; and once drained, every requester that
// stayed bound has been called. Runs under the thread checker too.
TEST_F(TextureCacheThreadsOwnFiles, RequestsDeliveriesUnbindsAndPurgesWhileTheLoaderDecodes) {
  struct File {
    std::string path;
    int width;  // 0: cannot be decoded
  };
  std::vector<File> files = {{writePng("a.png", 16, 16), 16},   {writePng("b.png", 96, 64), 96},
                             {writePng("c.png", 160, 120), 160}, {writePng("d.png", 8, 40), 8},
                             {dir.at("missing.png"), 0},         {dir.write("corrupt.png", "\x89PNG\r\n\x1a\nnot really"), 0}};
  struct Request {
    size_t file;
    bool bound = true;
    int calls = 0;
  };
  QuietStdout quiet;  // failed files are logged
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    std::vector<std::unique_ptr<Request>> requests;
    auto unbindOutstanding = [&](const std::function<bool(const Request&)>& which) {
      for (auto& r : requests) {
        if (r->calls == 0 && which(*r)) r->bound = false;
      }
    };
    for (int step = 0; step < 700; ++step) {
      const size_t op = pick(20);
      if (op < 9) {
        auto request = std::make_unique<Request>();
        request->file = pick(files.size());
        Request* r = request.get();
        requests.push_back(std::move(request));
        cache->addImageAsync(files[r->file].path, [this, r, &files](Texture2D* t) {
          EXPECT_TRUE(r->bound) << "an unbound requester was called";
          EXPECT_EQ(++r->calls, 1);
          const File& f = files[r->file];
          EXPECT_EQ(t, cache->getTextureForKey(f.path));
          if (f.width == 0) {
            EXPECT_EQ(t, nullptr) << f.path;
          } else if (t == nullptr) {
            ADD_FAILURE() << "no texture for " << f.path;
          } else {
            EXPECT_EQ(t->getPixelsWide(), f.width) << f.path;
          }
        });
      } else if (op < 15) {
        directorFrame();
      } else if (op == 15) {
        const size_t file = pick(files.size());
        cache->unbindImageAsync(files[file].path);
        unbindOutstanding([&](const Request& r) { return r.file == file; });
      } else if (op == 16) {
        cache->unbindAllImageAsync();
        unbindOutstanding([](const Request&) { return true; });
      } else if (op == 17) {
        cache->removeAllTextures();
      } else if (op == 18) {
        cache->removeTextureForKey(files[pick(files.size())].path);
      } else if (pick(4) == 0) {
        cache->waitForQuit();  // with requests possibly queued; the next request starts a new loader
      }
      if (pick(3) == 0) std::this_thread::sleep_for(std::chrono::microseconds(pick(300)));
      ASSERT_EQ(pumpIsScheduled(), cache->getPendingAsyncCount() > 0) << "step " << step;
      int outstanding = 0;
      for (auto& r : requests) outstanding += r->bound && r->calls == 0;
      ASSERT_GE(cache->getPendingAsyncCount(), outstanding) << "step " << step;
    }
    ASSERT_TRUE(within2Minutes([&] { return cache->getPendingAsyncCount() == 0; }, [&] {
      if (!cache->isLoaderRunning()) {
        cache->addImageAsync(files[4].path, nullptr);  // a stopped loader starts with the next request (never cached)
      }
      directorFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    EXPECT_FALSE(pumpIsScheduled());
    for (size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i]->calls, requests[i]->bound ? 1 : 0) << "request " << i;
    }
    cache->waitForQuit();
    cache->removeAllTextures();
  }
}

// A requester's callback lets go of the last reference to the cache while
// other requests are still pending: the cache goes once the delivery is
// done, its pump with it, and the frames after call nobody.
TEST_F(TextureCacheThreadsOwnFiles, ACallbackReleasingTheCacheWithRequestsPending) {
  const std::string a = writePng("a.png", 16, 16);
  const std::string b = writePng("b.png", 16, 16);
  int calls = 0;
  TextureCache* kept = cache;
  cache = new TextureCache(scheduler);  // the fixture's, for its tear-down
  kept->addImageAsync(a, [&](Texture2D*) {
    ++calls;
    kept->release();
  });
  kept->addImageAsync(b, [&](Texture2D*) { ++calls; });
  ASSERT_TRUE(within2Minutes([&] { return calls > 0; }, [&] {
    directorFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  for (int i = 0; i < 20; ++i) directorFrame();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(scheduler->isScheduled(static_cast<SelSchedule>(&TextureCache::addImageAsyncCallback), kept));
}

// The director's end drops the file service (the next director makes a new
// one) while a cache of the game's own still decodes: the loader reads the
// file by the full path the main thread found, never through that service.
TEST_F(TextureCacheThreadsOwnFiles, TheFileServiceMayGoWhileTheLoaderDecodes) {
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i) files.push_back(writePng("f" + std::to_string(i) + ".png", 128, 128));
  int delivered = 0;
  int textures = 0;
  for (int round = 0; round < 4; ++round) {
    for (const std::string& file : files) {
      cache->addImageAsync(file, [&](Texture2D* texture) {
        ++delivered;
        if (texture) ++textures;
      });
    }
    FileUtils::destroyInstance();
    FileUtils::getInstance();
    ASSERT_TRUE(within2Minutes([&] { return cache->getPendingAsyncCount() == 0; }, [&] {
      directorFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    cache->removeAllTextures();
  }
  EXPECT_EQ(delivered, 4 * static_cast<int>(files.size()));
  EXPECT_EQ(textures, delivered);
}

}  // namespace
}  // namespace vane
