// Character maps: the atlas node's grid and colour, atlas labels (one tile a
// byte), character-map fonts and the labels drawn from them.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/FileUtils.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasRegistry.h"
#include "engine/text/FontCharMap.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"
#include "FontFixtures.h"
#include "support/FrameDriver.h"
#include "support/GLTestContext.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

// Cell i of a row of `cells` cells w x h is the solid colour cellColour(i).
test::RGBA cellColour(int i) { return {static_cast<uint8_t>(20 * i + 10), static_cast<uint8_t>(250 - 20 * i), 40, 255}; }

// Builds an RGBA texture of `rows` rows of `cells` cells, each cell filled with cellColour of its
// index (row times cells plus column). With 10 cells 16 wide, x=37 lies in cell 2. The texture is
// returned autoreleased.
Texture2D* makeCells(int cells, int cellWidth, int height, int rows = 1) {
  const int width = cells * cellWidth;
  // The byte count is computed in size_t, so width times height times 4 does not overflow int.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * rows * 4);
  for (int y = 0; y < height * rows; ++y) {
    for (int x = 0; x < width; ++x) {
      const test::RGBA c = cellColour((y / height) * cells + x / cellWidth);
      std::copy(c.begin(), c.end(), pixels.begin() + (static_cast<size_t>(y) * width + x) * 4);
    }
  }
  auto* texture = new Texture2D();
  texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888, width,
                        height * rows, Size(width, height * rows));
  texture->autorelease();
  return texture;
}

// Each test draws on a 90 x 160 surface at 1/60 s per frame.
class CharMapTest : public ::testing::Test {
 protected:
  void SetUp() override { driver.reset(new test::FrameDriver(1.0f / 60, 90, 160)); }
  void TearDown() override {
    // The driver is ended first. After that no font atlas may stay registered, so every label and
    // font a test made must have let go of its atlas.
    driver.reset();
    EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 0u);
  }
  // Flips the row: y=0 reads the frame's last row (159), so y counts upward as the scene's
  // coordinates do. pixel(18, 26) reads row 133.
  test::RGBA pixel(int x, int y) {
    const std::vector<uint8_t> frame = driver->surface()->lastFrame();
    const size_t at = (static_cast<size_t>(159 - y) * 90 + x) * 4;
    return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
  }

  std::unique_ptr<test::FrameDriver> driver;
  test::ScratchDir dir;
};

TEST_F(CharMapTest, AtlasNodeGridAndPremultipliedColour) {
  // 256 / 16 gives 16 cells a row and 128 / 32 gives 4 a column.
  Texture2D* texture = makeCells(16, 16, 128);  // 256 x 128
  LabelAtlas* label = LabelAtlas::create("", texture, 16, 32, '0');
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getItemsPerRow(), 16);
  EXPECT_EQ(label->getItemsPerColumn(), 4);
  EXPECT_FALSE(label->isOpacityModifyRGB()) << "a plain texture";
  EXPECT_EQ(label->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);

  // With opacity 128 and modify-RGB on, red 255 is stored as 255 * 128 / 255 = 128.
  label->setOpacity(128);
  label->setOpacityModifyRGB(true);
  label->setColor(Color3B(255, 0, 0));
  EXPECT_EQ(label->Node::getColor(), Color3B(128, 0, 0)) << "the node keeps the premultiplied colour";
  EXPECT_EQ(label->getColor(), Color3B(255, 0, 0)) << "and answers the colour as set";
  label->setOpacityModifyRGB(false);
  EXPECT_EQ(label->Node::getColor(), Color3B(255, 0, 0));

  // The node's own program state answers for the atlas node.
  const Node* asNode = label;
  ASSERT_NE(asNode->getGLProgramState(), nullptr);
  EXPECT_EQ(asNode->getGLProgram(),
            GLProgramCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));

  // A null texture and a cell width of 0 are both refused.
  EXPECT_EQ(LabelAtlas::create("1", nullptr, 16, 32, '0'), nullptr);
  EXPECT_EQ(LabelAtlas::create("1", texture, 0, 32, '0'), nullptr) << "a cell below 1 is refused";
}

TEST_F(CharMapTest, AtlasLabelMapsBytesToCellsAndGrows) {
  Texture2D* texture = makeCells(10, 16, 32);  // 160 x 32: digits 0-9
  LabelAtlas* label = LabelAtlas::create("09", texture, 16, 32, '0');
  ASSERT_NE(label, nullptr);
  // Two cells of 16 x 32 side by side.
  EXPECT_EQ(label->getContentSize(), Size(32, 32));
  const PosColorTexQuad* quads = label->getTextureAtlas()->getQuadsConst();
  EXPECT_FLOAT_EQ(quads[0].tl.texCoords.u, 0.0f);
  // '9' - '0' = 9, so the tile starts at 9 * 16 / 160 = 0.9 and ends at 1.0.
  EXPECT_FLOAT_EQ(quads[1].tl.texCoords.u, 0.9f) << "the digit nine is the tenth cell";
  EXPECT_FLOAT_EQ(quads[1].br.texCoords.u, 1.0f);
  // The second quad starts one cell (16) to the right.
  EXPECT_FLOAT_EQ(quads[1].bl.vertices.x, 16.0f);
  EXPECT_FLOAT_EQ(quads[1].tr.vertices.y, 32.0f);

  label->setString("12345");
  EXPECT_GE(label->getTextureAtlas()->getCapacity(), 5);
  EXPECT_EQ(label->getQuadsToDraw(), 5);
  const ssize_t capacity = label->getTextureAtlas()->getCapacity();
  label->setString("7");
  // Capacity is kept once grown; only the number of quads drawn falls.
  EXPECT_EQ(label->getTextureAtlas()->getCapacity(), capacity) << "a shorter string keeps the capacity";
  EXPECT_EQ(label->getQuadsToDraw(), 1);
  EXPECT_EQ(label->getContentSize(), Size(16, 32));
  // The tag of a node never given one is -1.
  EXPECT_EQ(label->description(), "<LabelAtlas | Tag = -1, Label = '7'>");
}

TEST_F(CharMapTest, AtlasLabelDrawsItsCells) {
  Texture2D* texture = makeCells(10, 16, 32);
  LabelAtlas* label = LabelAtlas::create("90", texture, 16, 32, '0');
  ASSERT_NE(label, nullptr);
  label->setPosition(Vec2(10, 10));
  Scene* scene = Scene::create();
  scene->addChild(label);
  driver->show(scene);
  driver->runFrames(1);
  // The tiles start at x=10: '9' covers 10 to 26 and '0' covers 26 to 42, so x 18 and 34 fall
  // inside them and x 50 lies past both.
  EXPECT_EQ(pixel(18, 26), cellColour(9));
  EXPECT_EQ(pixel(34, 26), cellColour(0));
  EXPECT_EQ(pixel(50, 26), (test::RGBA{0, 0, 0, 255})) << "nothing past the two tiles";

  label->setColor(Color3B(0, 0, 0));
  driver->runFrames(1);
  // Black vertex colour times any tile colour gives black.
  EXPECT_EQ(pixel(18, 26), (test::RGBA{0, 0, 0, 255})) << "the vertex colour tints the tiles";
}

// A score shown by an atlas label and raised after the visit: the text grows
// past the atlas's capacity, which moves its quads before the render reads
// them. The frame under way draws from where the quads are now.
TEST_F(CharMapTest, AtlasLabelGrownAfterTheVisitIsDrawnFromItsNewQuads) {
  Texture2D* texture = makeCells(10, 16, 32);
  LabelAtlas* label = LabelAtlas::create("9", texture, 16, 32, '0');
  ASSERT_NE(label, nullptr);
  label->setPosition(Vec2(10, 10));
  Scene* scene = Scene::create();
  scene->addChild(label);
  driver->show(scene);
  // The capacity before the text is raised.
  const ssize_t capacity = label->getTextureAtlas()->getCapacity();

  bool raised = false;
  EventDispatcher* dispatcher = driver->director()->getEventDispatcher();
  EventListenerCustom* listener =
      dispatcher->addCustomEventListener(Director::EVENT_AFTER_VISIT, [&](EventCustom*) {
        if (raised) return;
        raised = true;
        // Ten characters, more than the one-character atlas holds, so its quads are reallocated.
        label->setString("9012345678");
      });
  driver->runFrames(1);
  // Removed before the lambda's captured locals go out of scope.
  dispatcher->removeEventListener(listener);
  ASSERT_TRUE(raised);
  EXPECT_GT(label->getTextureAtlas()->getCapacity(), capacity) << "the atlas grew";
  // The frame under way draws only the one tile that was visited, now read from the new quads.
  EXPECT_EQ(pixel(18, 26), cellColour(9)) << "the one tile visited";
  driver->runFrames(1);
  EXPECT_EQ(pixel(18, 26), cellColour(9));
  EXPECT_EQ(pixel(34, 26), cellColour(0)) << "the whole text from the next visit on";
}

TEST_F(CharMapTest, CharMapFontDefinesOneLetterPerCell) {
  Texture2D* texture = makeCells(10, 16, 32);
  // Ten cells 16 wide cut from a 160 x 32 texture, starting at '0'.
  FontCharMap* font = FontCharMap::create(texture, 16, 32, '0');
  ASSERT_NE(font, nullptr);
  FontAtlas* atlas = font->createFontAtlas();
  EXPECT_EQ(atlas->getLetterDefinitionCount(), 10u);
  EXPECT_EQ(atlas->getCommonLineHeight(), 32);
  FontLetterDefinition def;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'9', def));
  // The tenth cell starts at 9 * 16 = 144 pixels.
  EXPECT_EQ(def.U, 144);
  EXPECT_EQ(def.xAdvance, 16);
  // ':' would be an eleventh cell, past the image.
  EXPECT_FALSE(atlas->getLetterDefinitionForChar(u':', def));
  // The caller owns the atlas from createFontAtlas, and the TearDown check needs it released.
  atlas->release();

  int letters = 0;
  // The array is returned with new[] and owned by the caller; the unique_ptr<int[]> deletes it.
  std::unique_ptr<int[]> kernings(font->getHorizontalKerning(u"123", letters));
  EXPECT_EQ(letters, 3);
  EXPECT_EQ(kernings[2], 0);

  // Refusals: no texture, cells below 1, an image that does not exist.
  EXPECT_EQ(FontCharMap::create(nullptr, 16, 32, '0'), nullptr);
  EXPECT_EQ(FontCharMap::create(texture, 16, 0, '0'), nullptr);
  EXPECT_EQ(FontCharMap::create(dir.at("missing.png"), 16, 32, '0'), nullptr);
}

TEST_F(CharMapTest, LabelsFromTextureFileAndPropertyList) {
  // A white 160 x 32 image, and a list that cuts it into 16 x 32 cells from 48 ('0').
  test::writeSolidPng(dir.at("digits.png"), 160, 32, 0xFFFFFFFF);
  dir.write("digits.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>textureFilename</key><string>digits.png</string>"
            "<key>itemWidth</key><integer>16</integer><key>itemHeight</key><integer>32</integer>"
            "<key>firstChar</key><integer>48</integer></dict></plist>\n");
  Texture2D* texture = makeCells(10, 16, 32);

  auto* fromTexture = new Label();
  auto* fromFile = new Label();
  auto* fromPlist = new Label();
  ASSERT_TRUE(fromTexture->setCharMapFromTexture(texture, 16, 32, '0'));
  ASSERT_TRUE(fromFile->setCharMapFromFile(dir.at("digits.png"), 16, 32, '0'));
  ASSERT_TRUE(fromPlist->setCharMapFromPlist(dir.at("digits.plist")));
  for (Label* label : {fromTexture, fromFile, fromPlist}) {
    EXPECT_EQ(label->getLabelType(), Label::LabelType::CHARMAP);
    label->setString("2024");
    // Four characters of 16 pixels each.
    EXPECT_EQ(label->getContentSize(), Size(64, 32));
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 4);
  }
  // The same image cut into other cells is another font.
  auto* otherCut = new Label();
  // Cut 32 wide, the same image gives another atlas than the 16-wide cut.
  ASSERT_TRUE(otherCut->setCharMapFromFile(dir.at("digits.png"), 32, 32, '0'));
  otherCut->setString("2");
  EXPECT_EQ(otherCut->getContentSize(), Size(32, 32));
  EXPECT_NE(otherCut->getFontAtlas(), fromFile->getFontAtlas());

  auto* failed = new Label();
  EXPECT_FALSE(failed->setCharMapFromPlist(dir.at("missing.plist")));
  // A list that cannot be read leaves the label's type as it was.
  EXPECT_EQ(failed->getLabelType(), Label::LabelType::STRING_TEXTURE);
  for (Label* label : {fromTexture, fromFile, fromPlist, otherCut, failed}) label->release();
}

// A start character at the end of the int range: the codes count on as
// UTF-16 units (the first cell takes 0xFFFF, the next 0 and 1), from a list,
// an image file or a texture alike.
TEST_F(CharMapTest, StartCharacterAtTheEndOfTheIntRangeWrapsWithTheUnits) {
  // Three 8 x 8 cells starting at INT_MAX.
  test::writeSolidPng(dir.at("three.png"), 24, 8, 0xFFFFFFFF);
  dir.write("three.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>textureFilename</key><string>three.png</string>"
            "<key>itemWidth</key><integer>8</integer><key>itemHeight</key><integer>8</integer>"
            "<key>firstChar</key><integer>2147483647</integer></dict></plist>\n");
  Texture2D* texture = makeCells(3, 8, 8);
  struct Case {
    const char* source;
    std::function<bool(Label*)> set;
  } cases[] = {
      {"list", [&](Label* l) { return l->setCharMapFromPlist(dir.at("three.plist")); }},
      {"image file", [&](Label* l) { return l->setCharMapFromFile(dir.at("three.png"), 8, 8, INT_MAX); }},
      {"texture", [&](Label* l) { return l->setCharMapFromTexture(texture, 8, 8, INT_MAX); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto* label = new Label();
    ASSERT_TRUE(c.set(label));
    FontAtlas* atlas = label->getFontAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getLetterDefinitionCount(), 3u);
    // The three codes and where each cell starts in the image: 0, 8 and 16.
    const std::pair<char16_t, float> cells[] = {{0xFFFF, 0}, {0, 8}, {1, 16}};
    for (const auto& cell : cells) {
      FontLetterDefinition def;
      ASSERT_TRUE(atlas->getLetterDefinitionForChar(cell.first, def)) << int(cell.first);
      EXPECT_EQ(def.U, cell.second);
    }
    label->setString("\xEF\xBF\xBF\x01");  // U+FFFF, U+0001
    // Two cells of 8 pixels.
    EXPECT_EQ(label->getContentSize(), Size(16, 8));
    label->release();
  }
  // A cell as wide as an int holds no letter of the image; its advance in
  // pixels is still worked out without overflowing.
  auto* wide = new Label();
  // A cell width of INT_MAX fits no cell in the 24-pixel texture, yet it is accepted.
  ASSERT_TRUE(wide->setCharMapFromTexture(texture, INT_MAX, 8, '0'));
  EXPECT_EQ(wide->getFontAtlas()->getLetterDefinitionCount(), 0u);
  wide->setString("00");
  // The text is kept though none of it can be drawn.
  EXPECT_EQ(wide->getString(), "00");
  wide->release();
}

// A list's cell size is checked as a number before it becomes one: a
// negative or zero cell is refused with one line.
TEST_F(CharMapTest, ListCellSizesThatCannotBeCutAreRefused) {
  test::writeSolidPng(dir.at("cells.png"), 64, 32, 0xFFFFFFFF);
  struct Case {
    int width, height;
  } cases[] = {{-8, 32}, {16, -8}, {0, 32}, {-2147483647, -2147483647}};
  for (const Case& c : cases) {
    dir.write("cells.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>textureFilename</key><string>cells.png</string>"
              "<key>itemWidth</key><integer>" + std::to_string(c.width) +
                  "</integer><key>itemHeight</key><integer>" + std::to_string(c.height) +
                  "</integer><key>firstChar</key><integer>48</integer></dict></plist>\n");
    // The list is rewritten at the same path each pass, so cached entries are purged to make it
    // read afresh.
    FileUtils::getInstance()->purgeCachedEntries();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(FontCharMap::create(dir.at("cells.plist")), nullptr) << c.width << "x" << c.height;
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The refusal must leave a message containing "refused" on standard output.
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace vane
