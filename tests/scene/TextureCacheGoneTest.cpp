// The director's texture cache going away while the scene still asks for
// images: from inside an asynchronous completion, and before later loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/foundation/Director.h"
#include "engine/platform/host/ImageEncoder.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrameCache.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

class TextureCacheGoneTest : public test::WindowTest {
 protected:
  std::string writePng(const std::string& name) {
    const std::vector<uint8_t> rgba(4 * 4 * 4, 0xFF);
    const std::string path = scratch.at(name);
    std::string error;
    EXPECT_TRUE(host::ImageEncoder::writePng(path, 4, 4, rgba.data(), &error)) << error;
    return path;
  }
  test::ScratchDir scratch;
};

// A requester that lets the director's cache go from its own completion:
// the cache keeps its books after the call, and the requests still waiting
// go with it, unheard.
TEST_F(TextureCacheGoneTest, AnAsyncCompletionMayDestroyTheDirectorsCache) {
  Director* director = driver->director();
  const std::string png = writePng("a.png");
  int calls = 0;
  for (int i = 0; i < 3; ++i) {
    director->getTextureCache()->addImageAsync(png, [&](Texture2D* texture) {
      ++calls;
      EXPECT_NE(texture, nullptr);
      director->destroyTextureCache();
    });
  }
  // Bounded only against a hang: the decode of a 4x4 image takes far less.
  for (int i = 0; i < 5000 && calls == 0; ++i) {
    driver->tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(director->getTextureCache(), nullptr);
  for (int i = 0; i < 5; ++i) driver->tick();
  EXPECT_EQ(calls, 1);
}

// Once the cache is gone, what loads a file refuses with one line instead
// of reaching for the missing cache.
TEST_F(TextureCacheGoneTest, LoadsAfterTheCacheIsDestroyedAreRefusedWithOneLine) {
  const std::string png = writePng("b.png");
  Sprite* kept = Sprite::create(png);
  ASSERT_NE(kept, nullptr);
  Texture2D* keptTexture = kept->getTexture();
  driver->director()->destroyTextureCache();
  const struct {
    const char* name;
    std::function<bool()> refused;
  } cases[] = {
      {"Sprite::create(file)", [&] { return Sprite::create(png) == nullptr; }},
      {"Sprite::create(file, rect)", [&] { return Sprite::create(png, Rect(0, 0, 2, 2)) == nullptr; }},
      {"Sprite::setTexture(file)",
       [&] {
         kept->setTexture(png);
         return kept->getTexture() == keptTexture;
       }},
      {"SpriteBatchNode::create(file)", [&] { return SpriteBatchNode::create(png) == nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    const bool refused = c.refused();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(refused);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("no texture cache"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace vane
