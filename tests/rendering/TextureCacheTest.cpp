#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"
#include "support/GLTestContext.h"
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

}  // namespace
}  // namespace vane
