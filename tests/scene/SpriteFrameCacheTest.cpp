/*
 * Tests how the sprite frame cache loads sprite sheets in each of the four sheet formats, and how
 * frames, aliases and the record of loaded sheets behave across repeated add and remove calls.
 * Each sheet is built as a ValueMap by sheetWith and written to the fixture's scratch folder with
 * writeSheet. Where the test loads by file, the sheet gets a solid texture named after it. The
 * formatCases table writes one trimmed frame in every format, so each test can reuse it. The cache
 * is a singleton, and tests that load several sheets in turn destroy it between loads. The last
 * tests cover frame cloning, textures loaded by file name, and animations shown on sprites.
 */
#include "engine/scene/SpriteFrameCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "SpriteTestSupport.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/Animation.h"
#include "engine/scene/AnimationCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "support/TestData.h"

namespace vane {
namespace test {
namespace {

// Only the sizes of these textures matter to the tests, so every texture is filled with one opaque
// grey.
const Pixel kGrey = {{128, 128, 128, 255}};

// Builds a sheet with a single frame under the given name. When metadata is false the metadata
// block is left out, which is how format 0 sheets are written below.
ValueMap sheetWith(int format, const std::string& name, const ValueMap& frame, bool metadata = true) {
  ValueMap frames;
  frames[name] = DataValue(frame);
  ValueMap sheet;
  sheet["frames"] = DataValue(frames);
  if (metadata) {
    ValueMap meta;
    meta["format"] = DataValue(format);
    sheet["metadata"] = DataValue(meta);
  }
  return sheet;
}

// The expected rotation is kept per case because the same rotated flag is ignored in format 1 but
// honoured in format 2.
struct FormatCase {
  const char* label;
  int format;
  ValueMap frame;
  bool rotated;
};

// The same trimmed frame, written in each sheet format: rect (2, 3, 50, 40),
// offset (3, -2), untrimmed 64 x 64.
std::vector<FormatCase> formatCases() {
  // Format 0 uses plain integer fields. The negative originalWidth checks that the loaded size
  // still comes out as 64.
  ValueMap f0;
  f0["x"] = DataValue(2);
  f0["y"] = DataValue(3);
  f0["width"] = DataValue(50);
  f0["height"] = DataValue(40);
  f0["offsetX"] = DataValue(3);
  f0["offsetY"] = DataValue(-2);
  f0["originalWidth"] = DataValue(-64);  // the sign is dropped
  f0["originalHeight"] = DataValue(64);

  // Formats 1 and 2 use brace-string geometry, "{{x,y},{w,h}}" for the rect.
  ValueMap f1;
  f1["frame"] = DataValue("{{2,3},{50,40}}");
  f1["offset"] = DataValue("{3,-2}");
  f1["sourceSize"] = DataValue("{64,64}");
  f1["rotated"] = DataValue(true);  // format 1 knows no rotation

  ValueMap f2 = f1;

  // In format 3 the size comes from spriteSize, so textureRect's 99 x 77 must not leak into the
  // rect. The alias gives the frame a second lookup name.
  ValueMap f3;
  f3["spriteSize"] = DataValue("{50,40}");
  f3["spriteOffset"] = DataValue("{3,-2}");
  f3["spriteSourceSize"] = DataValue("{64,64}");
  f3["textureRect"] = DataValue("{{2,3},{99,77}}");  // only its origin counts
  f3["textureRotated"] = DataValue(true);
  f3["aliases"] = DataValue(ValueVector{DataValue("other_name")});

  return {{"format0", 0, f0, false}, {"format1", 1, f1, false}, {"format2", 2, f2, true}, {"format3", 3, f3, true}};
}

class SpriteFrameCacheTest : public SpriteFixture {};

// Every case must produce rect (2, 3, 50, 40), offset (3, -2) and an untrimmed size of 64 x 64.
// Only the expected rotation and the alias differ between cases.
TEST_F(SpriteFrameCacheTest, EveryFormatGivesTheSameFrame) {
  writeSolidImage("f0.png", 128, 64, kGrey);  // format 0 has no metadata: the sheet's own name
  for (const FormatCase& c : formatCases()) {
    SCOPED_TRACE(c.label);
    const std::string plist = writeSheet(std::string("f") + std::to_string(c.format) + ".plist",
                                         sheetWith(c.format, "a.png", c.frame, c.format != 0));
    // Each sheet from format 1 on finds its texture by the sheet's own name, f1.png to f3.png,
    // because the metadata names no texture file.
    if (c.format != 0) writeSolidImage("f" + std::to_string(c.format) + ".png", 128, 64, kGrey);
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile(plist);
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded(plist));
    SpriteFrame* frame = cache->getSpriteFrameByName("a.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->getRectInPixels().equals(Rect(2, 3, 50, 40)));
    // The rect in points equals the rect in pixels here, so the fixture runs with points and
    // pixels the same size.
    EXPECT_TRUE(frame->getRect().equals(Rect(2, 3, 50, 40)));
    EXPECT_TRUE(frame->getOffsetInPixels().equals(Vec2(3, -2)));
    EXPECT_TRUE(frame->getOriginalSizeInPixels().equals(Size(64, 64)));
    EXPECT_EQ(frame->isRotated(), c.rotated);
    ASSERT_NE(frame->getTexture(), nullptr);
    EXPECT_EQ(frame->getTexture()->getPixelsWide(), 128);
    // Only format 3 reads aliases. For the other formats the name is unknown and the lookup gives
    // nullptr.
    EXPECT_EQ(cache->getSpriteFrameByName("other_name"), c.format == 3 ? frame : nullptr);
    // Each case loads a frame named a.png. The first sheet to load a name keeps it, so without
    // this reset later cases would read format 0's frame.
    SpriteFrameCache::destroyInstance();
  }
}

// Format 0 drops the sign of the untrimmed size, the lowest integer's too
// (given as that integer, or as text that clamps to it).
TEST_F(SpriteFrameCacheTest, TheLowestIntegerSizeLosesItsSign) {
  // Starts from the format 0 frame and replaces only its untrimmed size.
  ValueMap f0 = formatCases()[0].frame;
  // Negating INT_MIN overflows an int, so this checks that the magnitude is still taken, as 2^31.
  f0["originalWidth"] = DataValue(std::numeric_limits<int>::min());
  f0["originalHeight"] = DataValue("-99999999999");
  Texture2D* texture = solidTexture("low.png", 8, 8, kGrey);
  // The texture is passed directly, so no image file is looked up by name.
  SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(sheetWith(0, "low.png", f0, false), texture);
  SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("low.png");
  ASSERT_NE(frame, nullptr);
  // 2147483648 is 2^31, the magnitude of INT_MIN, and a float can hold it exactly.
  EXPECT_EQ(frame->getOriginalSizeInPixels().width, 2147483648.0f);
  EXPECT_EQ(frame->getOriginalSizeInPixels().height, 2147483648.0f);
}

// Format 7 is not a known format, so even valid format 1 keys add nothing.
TEST_F(SpriteFrameCacheTest, AnUnknownFormatAddsNoFrame) {
  writeSolidImage("odd.png", 8, 8, kGrey);
  const std::string plist = writeSheet("odd.plist", sheetWith(7, "a.png", formatCases()[1].frame));
  SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plist);
  EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameCount(), 0u);
}

TEST_F(SpriteFrameCacheTest, LoadRemoveLoad) {
  writeSolidImage("s.png", 128, 64, kGrey);
  const ValueMap sheet = sheetWith(2, "a.png", formatCases()[2].frame);
  const std::string plist = writeSheet("s.plist", sheet);
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  cache->addSpriteFramesWithFile(plist);
  ASSERT_NE(cache->getSpriteFrameByName("a.png"), nullptr);

  // Frames taken out behind the sheet's back stay out while it counts as loaded.
  cache->removeSpriteFramesFromDictionary(sheet);
  // The file is still recorded as loaded, so this call adds nothing back.
  cache->addSpriteFramesWithFile(plist);
  EXPECT_EQ(cache->getSpriteFrameByName("a.png"), nullptr);

  // Removing by file clears the loaded record, which lets the next add load the frames again.
  cache->removeSpriteFramesFromFile(plist);
  EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(plist));
  cache->addSpriteFramesWithFile(plist);
  EXPECT_NE(cache->getSpriteFrameByName("a.png"), nullptr);
}

// Both sheets define shared.png with different rects: (2, 3, 50, 40) in one and (60, 0, 10, 10) in
// two.
TEST_F(SpriteFrameCacheTest, FirstSheetKeepsASharedNameAndRemovalGoesByName) {
  writeSolidImage("one.png", 128, 64, kGrey);
  writeSolidImage("two.png", 128, 64, kGrey);
  ValueMap other = formatCases()[2].frame;
  other["frame"] = DataValue("{{60,0},{10,10}}");
  const std::string one = writeSheet("one.plist", sheetWith(2, "shared.png", formatCases()[2].frame));
  const std::string two = writeSheet("two.plist", sheetWith(2, "shared.png", other));
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  cache->addSpriteFramesWithFile(one);
  cache->addSpriteFramesWithFile(two);
  ASSERT_NE(cache->getSpriteFrameByName("shared.png"), nullptr);
  // The rect is the first sheet's, so the second sheet did not overwrite the name.
  EXPECT_TRUE(cache->getSpriteFrameByName("shared.png")->getRectInPixels().equals(Rect(2, 3, 50, 40)));
  // Removal matches frame names, so removing two also drops the frame that one added.
  cache->removeSpriteFramesFromFile(two);
  EXPECT_EQ(cache->getSpriteFrameByName("shared.png"), nullptr);
  // One still counts as loaded. As LoadRemoveLoad shows, adding it again would not restore
  // shared.png.
  EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded(one));
}

TEST_F(SpriteFrameCacheTest, AliasOutlivesItsFrameButFindsNothing) {
  writeSolidImage("al.png", 128, 64, kGrey);
  const std::string plist = writeSheet("al.plist", sheetWith(3, "a.png", formatCases()[3].frame));
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  cache->addSpriteFramesWithFile(plist);
  // Both names give the same frame object.
  EXPECT_EQ(cache->getSpriteFrameByName("other_name"), cache->getSpriteFrameByName("a.png"));
  cache->removeSpriteFramesFromFile(plist);
  // Once its frame is gone, the alias gives nullptr, just like the unknown name below.
  EXPECT_EQ(cache->getSpriteFrameByName("other_name"), nullptr);
  EXPECT_EQ(cache->getSpriteFrameByName("nothing"), nullptr);
}

TEST_F(SpriteFrameCacheTest, MissingPiecesOfASheet) {
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  // A sheet whose texture is missing adds nothing and may be tried again.
  const std::string plist = writeSheet("late.plist", sheetWith(2, "a.png", formatCases()[2].frame));
  cache->addSpriteFramesWithFile(plist);
  EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(plist));
  EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
  writeSolidImage("late.png", 128, 64, kGrey);
  cache->addSpriteFramesWithFile(plist);
  EXPECT_NE(cache->getSpriteFrameByName("a.png"), nullptr);

  // A missing sheet with a texture counts as loaded, with no frames; removing it changes nothing.
  writeSolidImage("ghost.png", 8, 8, kGrey);
  const std::string ghost = scratch.at("ghost.plist");
  cache->addSpriteFramesWithFile(ghost);
  EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded(ghost));
  cache->removeSpriteFramesFromFile(ghost);
  EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded(ghost));
  // The one remaining frame is a.png from late.plist. The ghost sheet neither added a frame nor
  // removed one.
  EXPECT_EQ(cache->getSpriteFrameCount(), 1u);

  // The metadata's texture name is read next to the sheet.
  ValueMap named = sheetWith(2, "b.png", formatCases()[2].frame);
  // The metadata now names atlas.png instead of letting the texture be found by the sheet's name.
  named["metadata"].asValueMap()["textureFileName"] = DataValue("atlas.png");
  scratch.mkdir("pics");
  writeSolidImage("pics/atlas.png", 128, 64, kGrey);
  const std::string inFolder = writeSheet("named.plist", named);
  // The sheet is moved into pics, so the texture name must be resolved against the sheet's folder
  // and not the scratch root.
  std::filesystem::rename(inFolder, scratch.at("pics/named.plist"));
  cache->addSpriteFramesWithFile(scratch.at("pics/named.plist"));
  ASSERT_NE(cache->getSpriteFrameByName("b.png"), nullptr);
  // Getting the same pointer shows the frame uses the texture cache's entry for pics/atlas.png.
  EXPECT_EQ(cache->getSpriteFrameByName("b.png")->getTexture(), textures()->addImage(scratch.at("pics/atlas.png")));

  // A texture of the caller's is required.
  cache->addSpriteFramesWithFile(plist + ".other", nullptr);
  EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded(plist + ".other"));
}

// A sheet given no texture adds no frame, by file or by dictionary alike:
// frames without a texture would keep their names from the sheet's real
// load, which must still give frames of its texture.
TEST_F(SpriteFrameCacheTest, ASheetGivenNoTextureLeavesItsNamesFree) {
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  const ValueMap sheet = sheetWith(2, "n.png", formatCases()[2].frame);
  const std::string plist = writeSheet("null.plist", sheet);
  Texture2D* texture = solidTexture("null.png", 128, 64, kGrey);
  struct Case {
    const char* label;
    std::function<void(Texture2D*)> add;
  };
  const Case cases[] = {
      {"by file", [&](Texture2D* t) { cache->addSpriteFramesWithFile(plist, t); }},
      {"by dictionary", [&](Texture2D* t) { cache->addSpriteFramesWithDictionary(sheet, t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // If a call without a texture kept the name n.png, the call with the texture that follows
    // could not load its frame.
    c.add(nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("n.png"), nullptr);
    c.add(texture);
    SpriteFrame* frame = cache->getSpriteFrameByName("n.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getTexture(), texture);
    // Removes n.png so the next case starts with the name free.
    cache->removeSpriteFramesFromFile(plist);
  }
}

// Every sprite sheet the game ships loads with every one of its frames, each
// inside its texture.
TEST_F(SpriteFrameCacheTest, TheGameSheetsLoadWhole) {
  const std::filesystem::path resources = std::filesystem::path(sourceDir()) / "resources";
  // Checks a known sheet first, so that a wrong resources path fails here instead of the loop
  // checking nothing.
  ASSERT_TRUE(std::filesystem::exists(resources / "default/images/game.plist"));
  int sheets = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(resources)) {
    if (entry.path().extension() != ".plist") continue;
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(entry.path().string());
    auto frames = dictionary.find("frames");
    // A plist with no frames key is not a sprite sheet and is skipped.
    if (frames == dictionary.end()) continue;
    SCOPED_TRACE(entry.path().string());
    ++sheets;
    // Each sheet loads into an empty cache. The frame count then covers only that sheet, and names
    // loaded by earlier sheets cannot block its frames.
    SpriteFrameCache::destroyInstance();
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile(entry.path().string());
    ASSERT_TRUE(cache->isSpriteFramesWithFileLoaded(entry.path().string()));
    // The frame count equals the number of frames entries, so every entry loaded under a distinct
    // name.
    EXPECT_EQ(cache->getSpriteFrameCount(), frames->second.asValueMap().size());
    for (const auto& named : frames->second.asValueMap()) {
      SpriteFrame* frame = cache->getSpriteFrameByName(named.first);
      ASSERT_NE(frame, nullptr) << named.first;
      Texture2D* texture = frame->getTexture();
      ASSERT_NE(texture, nullptr);
      const Rect& r = frame->getRectInPixels();
      // A rotated frame stores its rect with width and height swapped relative to the area it
      // covers in the texture. Swapping them back gives its true extent for the bounds checks.
      const float w = frame->isRotated() ? r.size.height : r.size.width;
      const float h = frame->isRotated() ? r.size.width : r.size.height;
      EXPECT_GT(r.size.width, 0) << named.first;
      EXPECT_LE(r.origin.x + w, texture->getPixelsWide()) << named.first;
      EXPECT_LE(r.origin.y + h, texture->getPixelsHigh()) << named.first;
      EXPECT_NE(Sprite::createWithSpriteFrameName(named.first), nullptr) << named.first;
    }
  }
  // Guards against the directory walk finding only a few sheets.
  EXPECT_GT(sheets, 10);
}

TEST_F(SpriteFrameCacheTest, FramesCloneAndLoadTheirTextureByName) {
  const std::string png = writeSolidImage("lazy.png", 16, 8, kGrey);
  // This is given a file name, not a texture, so the frame loads its texture through the texture
  // cache.
  SpriteFrame* lazy = SpriteFrame::create(png, Rect(1, 2, 3, 4), true, Vec2(5, 6), Size(7, 8));
  Texture2D* texture = lazy->getTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->getPixelsWide(), 16);
  EXPECT_EQ(texture->getReferenceCount(), 1u);  // only the texture cache keeps it

  SpriteFrame* copy = lazy->clone();
  // The clone keeps the texture file name along with the geometry checked below.
  EXPECT_EQ(copy->getTextureFilename(), png);
  EXPECT_TRUE(copy->getRectInPixels().equals(Rect(1, 2, 3, 4)));
  EXPECT_TRUE(copy->isRotated());
  EXPECT_TRUE(copy->getOffset().equals(Vec2(5, 6)));
  EXPECT_TRUE(copy->getOriginalSize().equals(Size(7, 8)));

  // A frame may be created with no texture at all.
  SpriteFrame* bare = SpriteFrame::createWithTexture(nullptr, Rect(), false, Vec2(), Size());
  EXPECT_EQ(bare->getTexture(), nullptr);
}

TEST_F(SpriteFrameCacheTest, AnimationsShowTheirFramesOnSprites) {
  Texture2D* texture = solidTexture("anim.png", 32, 32, kGrey);
  Vector<SpriteFrame*> frames;
  frames.pushBack(SpriteFrame::createWithTexture(texture, Rect(0, 0, 8, 8), false, Vec2(), Size(8, 8)));
  frames.pushBack(SpriteFrame::createWithTexture(texture, Rect(8, 0, 16, 16), false, Vec2(), Size(16, 16)));
  Animation* walk = Animation::createWithSpriteFrames(frames, 0.1f);
  // The duration is 2 frames times 0.1 seconds, which is 0.2.
  EXPECT_FLOAT_EQ(walk->getDuration(), 0.2f);
  AnimationCache::getInstance()->addAnimation(walk, "walk");
  EXPECT_EQ(AnimationCache::getInstance()->getAnimation("walk"), walk);

  Sprite* sprite = Sprite::createWithTexture(texture);
  // Index 1 is the second frame, so the sprite's texture rect becomes (8, 0, 16, 16).
  sprite->setSpriteFrameFromAnimation("walk", 1);
  EXPECT_TRUE(sprite->getTextureRect().equals(Rect(8, 0, 16, 16)));
  EXPECT_TRUE(sprite->isFrameDisplayed(frames.at(1)));
  // Unknown names and indices leave the sprite as it is.
  sprite->setSpriteFrameFromAnimation("run", 0);
  // Index 2 is past the end of a two-frame animation, and -1 is below its start.
  sprite->setSpriteFrameFromAnimation("walk", 2);
  sprite->setSpriteFrameFromAnimation("walk", -1);
  EXPECT_TRUE(sprite->isFrameDisplayed(frames.at(1)));

  // The animation cache holds one reference to walk, and destroying the cache must release it.
  const unsigned held = walk->getReferenceCount();
  AnimationCache::destroyInstance();
  EXPECT_EQ(walk->getReferenceCount(), held - 1);
}

}  // namespace
}  // namespace test
}  // namespace vane
