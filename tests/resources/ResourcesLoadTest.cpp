// Every committed resource must load through the code the game will load it
// with: images through the engine's image loader, sheets through the
// property-list reader, fonts through the bitmap-font reader, sounds through
// libsndfile (the audio decoder).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/FileUtils.h"
#include "engine/rendering/Image.h"
#include "engine/text/BMFontConfiguration.h"
#include "support/TestData.h"

namespace vane {
namespace {

namespace fs = std::filesystem;

// Walks the resources directory under the test source tree and checks that each committed resource
// of a given kind opens through the loader the game uses for that kind: PNGs through Image, plist
// sheets through FileUtils' value-map reader, fonts through BMFontConfiguration, and WAV and MP3
// files through libsndfile. resourcesWithExtension gathers the paths that each test iterates over.
// Every test first checks a count, so an empty or moved directory fails instead of passing with
// nothing checked. Each failure streams the offending path, so the bad file is named.
std::vector<std::string> resourcesWithExtension(const std::string& extension) {
  std::vector<std::string> found;
  const fs::path root = fs::path(test::sourceDir()) / "resources";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // extension() keeps the leading dot and the comparison is exact, so a file ending in ".PNG" is
    // not collected.
    if (entry.is_regular_file() && entry.path().extension() == extension) found.push_back(entry.path().string());
  }
  return found;
}

TEST(Resources, EveryImageDecodesThroughTheEngine) {
  const auto images = resourcesWithExtension(".png");
  // A lower bound, so adding images never breaks the test, while removing most of them does.
  ASSERT_GT(images.size(), 50u);
  for (const std::string& path : images) {
    Image* image = new Image();
    EXPECT_TRUE(image->initWithImageFile(path)) << path;
    EXPECT_GT(image->getWidth(), 0) << path;
    EXPECT_GT(image->getHeight(), 0) << path;
    image->release();
  }
}

TEST(Resources, EverySheetHasFramesAndNamesItsTexture) {
  const auto sheets = resourcesWithExtension(".plist");
  ASSERT_GT(sheets.size(), 10u);
  for (const std::string& path : sheets) {
    const ValueMap sheet = FileUtils::getInstance()->getValueMapFromFile(path);
    ASSERT_TRUE(sheet.count("frames")) << path;
    EXPECT_FALSE(sheet.at("frames").asValueMap().empty()) << path;
    ASSERT_TRUE(sheet.count("metadata")) << path;
    // When the metadata has no textureFileName, the name is empty and the joined path is the
    // sheet's own directory, which is not a regular file, so the next check fails and prints an
    // empty name.
    const std::string texture = sheet.at("metadata").asValueMap().count("textureFileName")
                                    ? sheet.at("metadata").asValueMap().at("textureFileName").asString()
                                    : std::string();
    EXPECT_TRUE(fs::is_regular_file(fs::path(path).parent_path() / texture)) << path << " names " << texture;
  }
}

TEST(Resources, EveryFontReadsAndCoversTheDigits) {
  const auto fonts = resourcesWithExtension(".fnt");
  // An exact count: adding or removing a font fails here until this number changes with it.
  ASSERT_EQ(fonts.size(), 3u);
  for (const std::string& path : fonts) {
    BMFontConfiguration* config = BMFontConfiguration::create(path);
    ASSERT_NE(config, nullptr) << path;
    for (char digit = '0'; digit <= '9'; ++digit) {
      EXPECT_TRUE(config->getCharacterSet()->count(static_cast<uint32_t>(digit))) << path << " lacks " << digit;
    }
  }
  // Clears the font configuration cache once after the loop, so configurations created here do not
  // stay behind for later tests.
  BMFontConfiguration::purgeCache();
}

TEST(Resources, EverySoundDecodesWhole) {
  std::vector<std::string> sounds = resourcesWithExtension(".wav");
  for (const std::string& mp3 : resourcesWithExtension(".mp3")) sounds.push_back(mp3);
  ASSERT_GE(sounds.size(), 5u);
  for (const std::string& path : sounds) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // Given a null handle, sf_strerror reports why the last sf_open failed.
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    EXPECT_GT(info.frames, 0) << path;
    // sf_readf_float counts frames, and each frame holds one interleaved sample per channel, so a
    // 4096-frame read of stereo needs 8192 floats.
    std::vector<float> samples(4096 * static_cast<size_t>(info.channels));
    sf_count_t total = 0;
    // Reads until a call returns no frames; the sum must match the header's frame count, so a file
    // whose data stops short of its header fails.
    for (sf_count_t got; (got = sf_readf_float(file, samples.data(), 4096)) > 0;) total += got;
    EXPECT_EQ(total, info.frames) << path;
    sf_close(file);
  }
}

}  // namespace
}  // namespace vane
