// Bitmap-font labels: creation, content sizes, lazy rebuilds, letters as
// quads, letter sprites, and the pixels of a drawn label.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FontFixtures.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/text/BMFontConfiguration.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasRegistry.h"
#include "engine/text/FontFNT.h"
#include "engine/text/Label.h"
#include "support/FrameDriver.h"
#include "support/GLTestContext.h"
#include "support/ScratchDir.h"
#include "support/TestData.h"

namespace vane {
namespace {

class LabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.reset(new test::FrameDriver(1.0f / 60, 90, 160));
    test::writeSolidPng(dir.at("page.png"), 32, 32, 0xFFFFFFFF);
    // A and B are solid 10 x 16 blocks; the space has no image.
    fnt = dir.write("font.fnt",
                    "common lineHeight=20\n"
                    "page id=0 file=\"page.png\"\n"
                    "char id=65 x=0 y=0 width=10 height=16 xoffset=1 yoffset=2 xadvance=12\n"
                    "char id=66 x=12 y=0 width=10 height=16 xoffset=1 yoffset=2 xadvance=12\n"
                    "char id=32 x=24 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6\n"
                    "kerning first=65 second=66 amount=-2\n");
  }
  void TearDown() override {
    driver.reset();
    FontFNT::purgeCachedData();
    EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 0u) << "every label gave its atlas back";
  }
  // The pixel at (x, y) counted from the bottom-left of the 90 x 160 view.
  test::RGBA pixel(int x, int y) {
    const std::vector<uint8_t> frame = driver->surface()->lastFrame();
    const size_t at = (static_cast<size_t>(159 - y) * 90 + x) * 4;
    return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
  }

  test::ScratchDir dir;
  std::string fnt;
  std::unique_ptr<test::FrameDriver> driver;
};

TEST_F(LabelTest, ContentSizeFollowsTheText) {
  Label* label = Label::createWithBMFont(fnt, "AB");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getLabelType(), Label::LabelType::BMFONT);
  // B moves left by the kerning: 12 - 2 + 12 = 22 advance, and B's image ends within it.
  EXPECT_EQ(label->getContentSize(), Size(22, 20));
  EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 2);
  EXPECT_EQ(label->getLetterInfos()[1].position, Vec2(11, 18));

  label->setString("A\nA B");
  EXPECT_TRUE(label->isContentDirty());
  EXPECT_EQ(label->getContentSize(), Size(30, 40));
  EXPECT_FALSE(label->isContentDirty());
  EXPECT_EQ(label->getStringNumLines(), 2);
  EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 4);  // the break takes no quad; the space takes one
  EXPECT_EQ(label->getString(), "A\nA B");
}

TEST_F(LabelTest, EmptyTextDrawsNothingAndKeepsTheLastSize) {
  Label* empty = Label::createWithBMFont(fnt, "");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getContentSize(), Size(0, 0));
  EXPECT_EQ(empty->getTextureAtlas()->getTotalQuads(), 0);

  Label* label = Label::createWithBMFont(fnt, "AA");
  const Size before = label->getContentSize();
  label->setString("");
  EXPECT_EQ(label->getContentSize(), before);
}

TEST_F(LabelTest, WrapsAndAlignsThroughTheLayout) {
  Label* label = Label::createWithBMFont(fnt, "AA AA", TextHAlignment::RIGHT, 30);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getStringNumLines(), 2);
  EXPECT_EQ(label->getContentSize().height, 40);
}

TEST_F(LabelTest, UnloadableFontGivesNoLabel) {
  EXPECT_EQ(Label::createWithBMFont(dir.at("absent.fnt"), "A"), nullptr);
  std::string noPage = dir.write("nopage.fnt", "common lineHeight=20\npage id=0 file=\"none.png\"\nchar id=65\n");
  EXPECT_EQ(Label::createWithBMFont(noPage, "A"), nullptr);
  EXPECT_EQ(BMFontConfiguration::getCacheSize(), 0u);
}

TEST_F(LabelTest, LabelsShareTheirAtlasAndGiveItBack) {
  Label* a = Label::createWithBMFont(fnt, "A");
  Label* b = Label::createWithBMFont(fnt, "B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->getFontAtlas(), b->getFontAtlas());
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 1u);
  Label* shifted = Label::createWithBMFont(fnt, "A", TextHAlignment::LEFT, 0, Vec2(1, 0));
  EXPECT_NE(shifted->getFontAtlas(), a->getFontAtlas());
  // Another source that is not available resets the label and gives the atlas back.
  EXPECT_FALSE(shifted->setTTFConfig(TTFConfig("fonts/a.ttf", 20)));
  EXPECT_EQ(shifted->getFontAtlas(), nullptr);
  EXPECT_EQ(shifted->getLabelType(), Label::LabelType::STRING_TEXTURE);
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 1u);
}

TEST_F(LabelTest, RefusesChildrenThroughEveryOverload) {
  Label* label = Label::createWithBMFont(fnt, "AB");
  label->getContentSize();
  const size_t children = label->getChildrenCount();
  const ssize_t quads = label->getTextureAtlas()->getTotalQuads();
  // A sprite would join the letters' batch books; a plain node would end
  // the process on the batch's sprites-only check.
  label->addChild(Sprite::create());
  label->addChild(Sprite::create(), 1);
  label->addChild(Sprite::create(), 1, std::string("named"));
  label->addChild(Node::create());
  label->addChild(Node::create(), 2);
  label->addChild(Sprite::create(), 1, 7);
  EXPECT_EQ(label->getChildrenCount(), children);
  EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), quads);
  EXPECT_TRUE(label->getDescendants().empty());
}

TEST_F(LabelTest, RemovingAllChildrenLaysTheTextOutAgain) {
  Label* label = Label::createWithBMFont(fnt, "AB");
  Sprite* b = label->getLetter(1);
  ASSERT_NE(b, nullptr);
  label->removeAllChildrenWithCleanup(true);
  EXPECT_EQ(label->getChildrenCount(), 0u);
  // The letters' quads went with the children; they come back, and a letter
  // sprite asked for again sits on its own quad.
  label->getContentSize();
  EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 2);
  Sprite* again = label->getLetter(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getAtlasIndex(), label->getLetterInfos()[1].atlasIndex);
  EXPECT_LT(again->getAtlasIndex(), label->getTextureAtlas()->getTotalQuads());
}

// A letter sprite's exit callback, run while the label lays its text out or
// drops its font (an unloadable one given), that changes the text or lets the label go (removes it from
// its only holder): the public call finishes on a label still alive, and a
// text set meanwhile is the one laid out next.
TEST_F(LabelTest, ALettersExitCallbackMayChangeTheTextOrLetTheLabelGo) {
  enum class Hook { kSetsText, kLetsGo };
  enum class Call { kSizeAfterNewText, kNoFont, kLetterAfterNewText, kLinesAfterNewText };
  for (Hook hook : {Hook::kSetsText, Hook::kLetsGo}) {
    for (Call call : {Call::kSizeAfterNewText, Call::kNoFont, Call::kLetterAfterNewText, Call::kLinesAfterNewText}) {
      SCOPED_TRACE(std::string(hook == Hook::kSetsText ? "sets text" : "lets go") + ", call " +
                   std::to_string(static_cast<int>(call)));
      Scene* scene = Scene::create();
      driver->show(scene);
      Label* label = Label::createWithBMFont(fnt, "ABA");
      ASSERT_NE(label, nullptr);
      scene->addChild(label);
      Sprite* last = label->getLetter(2);
      ASSERT_NE(last, nullptr);
      auto ran = std::make_shared<bool>(false);  // once: the letter may leave again later
      last->setOnExitCallback([ran, label, hook] {
        if (*ran) return;
        *ran = true;
        if (hook == Hook::kSetsText) label->setString("B");
        else label->removeFromParent();
      });
      if (hook == Hook::kSetsText) label->retain();
      ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the scene holds it alone
      switch (call) {
        case Call::kSizeAfterNewText:
          label->setString("AB");
          label->getContentSize();
          break;
        case Call::kNoFont:
          // Unloadable: the label drops its font and every letter.
          label->setBMFontFilePath(dir.at("absent.fnt"));
          break;
        case Call::kLetterAfterNewText:
          label->setString("AB");
          label->getLetter(0);
          break;
        case Call::kLinesAfterNewText:
          label->setString("AB");
          label->getStringNumLines();
          break;
      }
      EXPECT_TRUE(*ran);
      if (hook == Hook::kLetsGo) {
        EXPECT_EQ(scene->getChildrenCount(), 0u);
        continue;
      }
      EXPECT_EQ(label->getString(), "B");
      if (call == Call::kNoFont) {
        label->release();
        continue;
      }
      label->getContentSize();
      EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 1) << "the text set meanwhile is laid out";
      EXPECT_EQ(label->getLetterCount(), 1);
      label->release();
    }
  }
}

// A dropped letter's exit callback changes the font while the label lays its
// text out: the layout of the old font goes no further (its letters are not
// written as quads of the new font, or with no font at all), and the new
// font lays the text out anew.
TEST_F(LabelTest, ALettersExitCallbackThatChangesTheFontEndsTheOldLayout) {
  const std::string wide = dir.write("wide.fnt",
                                     "common lineHeight=20\n"
                                     "page id=0 file=\"page.png\"\n"
                                     "char id=65 x=0 y=0 width=14 height=16 xoffset=0 yoffset=2 xadvance=16\n"
                                     "char id=66 x=14 y=0 width=14 height=16 xoffset=0 yoffset=2 xadvance=16\n");
  enum class Hook { kDropsTheFont, kOtherFont };
  for (Hook hook : {Hook::kDropsTheFont, Hook::kOtherFont}) {
    SCOPED_TRACE(hook == Hook::kDropsTheFont ? "drops the font" : "other font");
    Scene* scene = Scene::create();
    driver->show(scene);
    Label* label = Label::createWithBMFont(fnt, "ABA");
    ASSERT_NE(label, nullptr);
    scene->addChild(label);
    Sprite* last = label->getLetter(2);
    ASSERT_NE(last, nullptr);
    auto ran = std::make_shared<bool>(false);
    last->setOnExitCallback([ran, label, hook, wide] {
      if (*ran) return;
      *ran = true;
      if (hook == Hook::kDropsTheFont) label->setCharMapFromTexture(nullptr, 10, 16, 'A');
      else label->setBMFontFilePath(wide);
    });
    label->setString("AB");
    label->getContentSize();
    EXPECT_TRUE(*ran);
    if (hook == Hook::kDropsTheFont) {
      EXPECT_EQ(label->getFontAtlas(), nullptr);
      EXPECT_EQ(label->getLetter(0), nullptr);
    } else {
      label->getContentSize();  // the new font's layout, asked for meanwhile
      EXPECT_EQ(label->getLetterCount(), 2);
      EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 2);
      EXPECT_FLOAT_EQ(label->getContentSize().width, 32) << "laid out with the new font";
    }
    driver->runFrames(1);
    scene->removeAllChildren();
  }
}

TEST_F(LabelTest, LetterSpritesFollowTheText) {
  Label* label = Label::createWithBMFont(fnt, "AB");
  Sprite* b = label->getLetter(1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(label->getLetter(1), b);
  EXPECT_EQ(b->getPosition(), Vec2(11 + 5, 18 - 8));
  EXPECT_EQ(label->getLetter(2), nullptr);
  EXPECT_EQ(label->getLetter(-1), nullptr);

  // Letter 1 becomes the A of the second line and takes the first quad.
  label->setString("\nAB");
  label->getContentSize();
  ASSERT_EQ(label->getLetter(1), b);
  EXPECT_EQ(b->getPosition(), Vec2(1 + 5, 18 - 8));
  EXPECT_EQ(b->getAtlasIndex(), 0);
  EXPECT_EQ(label->getLetterInfos()[1].atlasIndex, 0);

  // A letter index past the new text takes its sprite away.
  label->setString("A");
  label->getContentSize();
  EXPECT_EQ(label->getChildByTag(1), nullptr);
}

// Letter sprites asked for in any order: the kept ones end on their own
// letter's slot, and a letter asked for later finds its slot too.
TEST_F(LabelTest, LetterSpritesKeepTheirSlotsWhateverTheOrderAskedIn) {
  Scene* scene = Scene::create();
  Label* label = Label::createWithBMFont(fnt, "ABAB");
  label->setAnchorPoint(Vec2(0, 0));
  label->setPosition(Vec2(10, 10));
  scene->addChild(label);
  Sprite* last = label->getLetter(3);
  ASSERT_NE(last, nullptr);
  ASSERT_NE(label->getLetter(0), nullptr);
  // The first letter goes (a line break takes its place); the others stay on line 2.
  label->setString("\nBAB");
  driver->show(scene);
  driver->runFrames(1);
  EXPECT_EQ(label->getChildByTag(0), nullptr);
  ASSERT_EQ(label->getLetter(3), last);
  EXPECT_EQ(last->getAtlasIndex(), label->getLetterInfos()[3].atlasIndex);
  // B, A, B cover x 11..21, 23..33 and 33..43, y 12..28.
  const test::RGBA white{255, 255, 255, 255};
  EXPECT_EQ(pixel(16, 20), white);
  EXPECT_EQ(pixel(28, 20), white) << "the middle letter is drawn";
  EXPECT_EQ(pixel(38, 20), white);

  // Each sprite colours its own letter only.
  Sprite* middle = label->getLetter(2);
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(middle->getAtlasIndex(), label->getLetterInfos()[2].atlasIndex);
  middle->setColor(Color3B(255, 0, 0));
  last->setColor(Color3B(0, 255, 0));
  driver->runFrames(1);
  EXPECT_EQ(pixel(16, 20), white);
  EXPECT_EQ(pixel(28, 20), (test::RGBA{255, 0, 0, 255}));
  EXPECT_EQ(pixel(38, 20), (test::RGBA{0, 255, 0, 255}));
}

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The alphabet at 200 px: letters on several pages. Null when the font does not load.
Label* alphabetOnPages() {
  auto* label = new Label();
  label->autorelease();
  if (!label->setTTFConfig(TTFConfig(kSans, 200))) return nullptr;
  label->setString(kAlphabet);
  return label;
}

// The effects that change a TTF label's font (outline, glow) may drop
// letters: a letter's exit callback that lets the label go must not be
// followed by writes to it, whichever effect was asked for.
TEST_F(LabelTest, AnEffectWhoseLettersExitCallbackLetsTheLabelGo) {
  const struct {
    const char* name;
    std::function<void(Label*)> call;
  } cases[] = {
      {"outline", [](Label* label) { label->enableOutline(Color4B(255, 0, 0, 255), 2); }},
      {"glow", [](Label* label) { label->enableGlow(Color4B(255, 0, 0, 255)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene* scene = Scene::create();
    driver->show(scene);
    auto* label = new Label();
    label->autorelease();
    // Several pages: the new font starts with fewer, and the letters of the
    // pages it drops leave with them.
    ASSERT_TRUE(label->setTTFConfig(TTFConfig(kSans, 200)));
    label->setString(kAlphabet);
    scene->addChild(label);
    Sprite* letter = label->getLetter(25);
    ASSERT_NE(letter, nullptr);
    auto ran = std::make_shared<bool>(false);
    letter->setOnExitCallback([ran, label] {
      if (*ran) return;
      *ran = true;
      label->removeFromParent();
    });
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the scene holds it alone
    c.call(label);
    EXPECT_TRUE(*ran);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
  }
}

// Every page's slots: each sprite on a slot of its own inside the atlas, each
// letter sprite on its letter's, and one quad per letter of the page besides
// those of the sprites below letter sprites.
void expectLetterBooks(Label* label) {
  ASSERT_FALSE(label->isContentDirty());
  const std::vector<SpriteBatchNode*>& pages = label->getBatchNodes();
  const auto& letters = label->getLetterInfos();
  for (size_t page = 0; page < pages.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    SpriteBatchNode* batch = pages[page];
    const ssize_t total = batch->getTextureAtlas()->getTotalQuads();
    ssize_t expected = 0;
    for (int i = 0; i < label->getLetterCount(); ++i) {
      if (letters[i].def.validDefinition && letters[i].def.textureID == static_cast<int>(page)) ++expected;
    }
    std::set<ssize_t> slots;
    for (Sprite* sprite : batch->getDescendants()) {
      const ssize_t slot = sprite->getAtlasIndex();
      EXPECT_TRUE(slot >= 0 && slot < total) << "slot " << slot << " of " << total;
      EXPECT_TRUE(slots.insert(slot).second) << "slot " << slot << " twice";
      EXPECT_EQ(sprite->getBatchNode(), batch);
      if (sprite->getParent() == batch && sprite->getTag() >= 0) {
        EXPECT_EQ(slot, letters[sprite->getTag()].atlasIndex) << "letter " << sprite->getTag();
      } else {
        ++expected;
      }
    }
    EXPECT_EQ(total, expected);
  }
}

// A letter sprite taken out of its page is the caller's: the label draws that
// letter from its page again. A sprite put below a letter sprite gets a slot
// after the letters'. Either way every letter stays on its own slot, through
// later letter sprites and text changes, on the first page and on later ones.
TEST_F(LabelTest, LetterSpritesLeavingOrTakingChildrenKeepThePagesTrue) {
  enum class Change { IntoScene, Removed, TakesChild };
  const struct {
    const char* name;
    bool trueType;  // the alphabet at 200 px over several pages, else "ABAB" in the bitmap font
    Change change;
  } cases[] = {
      {"a letter moves to the scene", false, Change::IntoScene},
      {"a letter leaves its label", false, Change::Removed},
      {"a letter takes a sprite child", false, Change::TakesChild},
      {"a later page's letter moves to the scene", true, Change::IntoScene},
      {"a later page's letter takes a sprite child", true, Change::TakesChild},
  };
  const test::RGBA white{255, 255, 255, 255};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene* scene = Scene::create();
    Label* label = c.trueType ? alphabetOnPages() : Label::createWithBMFont(fnt, "ABAB");
    ASSERT_NE(label, nullptr);
    label->setAnchorPoint(Vec2(0, 0));
    label->setPosition(Vec2(10, 10));
    scene->addChild(label);
    driver->show(scene);
    // The letter changed, and one after it on the same page with a sprite too.
    int first = 0;
    if (c.trueType) {
      while (first < label->getLetterCount() && label->getLetterInfos()[first].def.textureID != 1) ++first;
      ASSERT_LT(first + 1, label->getLetterCount());
    }
    Sprite* later = label->getLetter(first + 1);
    Sprite* letter = label->getLetter(first);
    ASSERT_NE(later, nullptr);
    ASSERT_NE(letter, nullptr);
    Sprite* child = nullptr;
    switch (c.change) {
      case Change::IntoScene:
        letter->retain();
        letter->removeFromParent();
        letter->setPosition(Vec2(70, 130));
        scene->addChild(letter);
        letter->release();
        break;
      case Change::Removed:
        letter->removeFromParent();
        letter = nullptr;
        break;
      case Change::TakesChild:
        child = Sprite::createWithTexture(letter->getTexture(), Rect(0, 0, 4, 4));
        child->setPosition(Vec2(5, 40));
        letter->addChild(child);
        break;
    }
    driver->runFrames(1);
    expectLetterBooks(label);
    if (!c.trueType) {
      // A, B, A, B cover x 11..21, 23..33, 35..45 and 47..57, y 12..28.
      for (int x : {16, 28, 40, 52}) EXPECT_EQ(pixel(x, 20), white) << "the letter at x " << x;
      if (c.change == Change::IntoScene) {
        EXPECT_EQ(pixel(70, 130), white) << "the moved letter";
      }
      if (c.change == Change::TakesChild) {
        EXPECT_EQ(pixel(16, 52), white) << "the child";
      }
    }
    if (c.change != Change::TakesChild) {
      Sprite* again = label->getLetter(first);
      ASSERT_NE(again, nullptr);
      EXPECT_NE(again, letter) << "the label forgot the sprite it gave away";
    }
    // Every letter's sprite, then another text.
    for (int i = 0; i < label->getLetterCount(); ++i) label->getLetter(i);
    driver->runFrames(1);
    expectLetterBooks(label);
    label->setString(c.trueType ? std::string(kAlphabet.rbegin(), kAlphabet.rend()) : "BABA");
    driver->runFrames(1);
    expectLetterBooks(label);
  }
}


// The label's page list and its page children agree.
void expectPageListMatchesChildren(Label* label) {
  const std::vector<SpriteBatchNode*>& pages = label->getBatchNodes();
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages[0], label);
  std::vector<Node*> children;
  for (Node* child : label->getChildren()) {
    if (dynamic_cast<SpriteBatchNode*>(child)) children.push_back(child);
  }
  EXPECT_EQ(children, std::vector<Node*>(pages.begin() + 1, pages.end()));
}

// ... and every page batch draws from the current atlas's page of the same number.
void expectPagesFollowTheAtlas(Label* label) {
  expectPageListMatchesChildren(label);
  const std::vector<SpriteBatchNode*>& pages = label->getBatchNodes();
  FontAtlas* atlas = label->getFontAtlas();
  if (!atlas) {
    EXPECT_EQ(pages.size(), 1u);
    return;
  }
  EXPECT_LE(pages.size(), static_cast<size_t>(atlas->getPageCount()));
  for (size_t page = 0; page < pages.size(); ++page) {
    EXPECT_EQ(pages[page]->getTexture(), atlas->getTexture(static_cast<int>(page))) << "page " << page;
  }
}

// A page batch removed from outside leaves the label's books with it; the
// label makes the page again when it next lays out.
TEST_F(LabelTest, ARemovedPageBatchIsForgotten) {
  Scene* scene = Scene::create();
  auto* label = new Label();
  ASSERT_TRUE(label->setTTFConfig(TTFConfig(kSans, 200)));
  label->setString(kAlphabet);
  label->getContentSize();
  const size_t pages = label->getBatchNodes().size();
  ASSERT_GE(pages, 3u) << "the alphabet at 200 px takes several pages";
  const ssize_t quads = label->getTextureAtlas()->getTotalQuads();

  label->removeChildByTag(-1, true);  // the first page batch
  expectPageListMatchesChildren(label);
  EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), quads) << "page 0's letters stay";

  scene->addChild(label);
  driver->show(scene);
  driver->runFrames(1);
  EXPECT_EQ(label->getBatchNodes().size(), pages);
  expectPagesFollowTheAtlas(label);
  ssize_t total = 0;
  for (SpriteBatchNode* batch : label->getBatchNodes()) total += batch->getTextureAtlas()->getTotalQuads();
  EXPECT_EQ(total, static_cast<ssize_t>(kAlphabet.size()));
  label->release();
}

// A font that fails to load resets the label, and its pages leave with the
// children; a page the game still holds (a letter's parent) forgets the label,
// so taking a letter out of it after the label is gone touches nothing freed.
TEST_F(LabelTest, APageHeldPastItsLabelsResetForgetsTheLabel) {
  const struct {
    const char* name;
    bool (*fail)(Label*);
  } cases[] = {
      {"a TrueType font", [](Label* l) { return l->setTTFConfig(TTFConfig("/nonexistent/font.ttf", 20)); }},
      {"a bitmap font", [](Label* l) { return l->setBMFontFilePath("/nonexistent/font.fnt"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* label = new Label();
    ASSERT_TRUE(label->setTTFConfig(TTFConfig(kSans, 200)));
    label->setString(kAlphabet);
    label->getContentSize();
    ASSERT_GE(label->getBatchNodes().size(), 3u);
    Sprite* letter = label->getLetter(25);
    ASSERT_NE(letter, nullptr);
    Node* page = letter->getParent();
    ASSERT_NE(page, label);
    page->retain();
    EXPECT_FALSE(c.fail(label));
    EXPECT_EQ(label->getBatchNodes().size(), 1u);
    label->release();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    page->removeChild(letter, true);
    EXPECT_EQ(page->getChildrenCount(), 0u);
    page->release();
  }
}

// An empty text leaves nothing of the last one: no letters to hand out, no
// quads, no letter sprites; a page batch removed meanwhile leaves the others
// on their own pages.
TEST_F(LabelTest, AnEmptyTextLeavesNothingOfTheLastOne) {
  auto* label = new Label();
  ASSERT_TRUE(label->setTTFConfig(TTFConfig(kSans, 200)));
  label->setString(kAlphabet);
  label->getContentSize();
  ASSERT_GE(label->getBatchNodes().size(), 3u);
  ASSERT_NE(label->getLetter(0), nullptr);
  ASSERT_NE(label->getLetter(25), nullptr);

  label->setString("");
  label->getContentSize();
  EXPECT_EQ(label->getLetterCount(), 0);
  EXPECT_EQ(label->getLetter(0), nullptr);
  for (SpriteBatchNode* batch : label->getBatchNodes()) {
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    for (Node* child : batch->getChildren()) EXPECT_LT(child->getTag(), 0) << "a letter sprite stayed";
  }

  label->removeChildByTag(-1, true);  // the first page batch
  label->getContentSize();
  expectPagesFollowTheAtlas(label);
  label->release();
}

// Every page follows a new font; a system font leaves no page batches behind,
// and the old font's pages are let go.
TEST_F(LabelTest, EveryPageFollowsTheFont) {
  Scene* scene = Scene::create();
  auto* label = new Label();
  scene->addChild(label);
  driver->show(scene);
  ASSERT_TRUE(label->setTTFConfig(TTFConfig(kSans, 200)));
  label->setString(kAlphabet);
  driver->runFrames(1);
  ASSERT_GE(label->getBatchNodes().size(), 2u);
  Texture2D* oldPage = label->getBatchNodes()[1]->getTexture();
  oldPage->retain();

  const struct {
    const char* name;
    std::function<void()> change;
  } steps[] = {
      {"another TrueType face", [&] { ASSERT_TRUE(label->setTTFConfig(TTFConfig(kMono, 200))); }},
      {"a bitmap font", [&] { ASSERT_TRUE(label->setBMFontFilePath(fnt)); }},
      {"TrueType again", [&] { ASSERT_TRUE(label->setTTFConfig(TTFConfig(kSans, 200))); }},
      {"a system font", [&] { label->setSystemFontName("DejaVu Sans"); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    driver->runFrames(1);
    expectPagesFollowTheAtlas(label);
  }
  EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
  EXPECT_EQ(oldPage->getReferenceCount(), 1u) << "no page batch keeps the first font's page";
  oldPage->release();
  label->release();
}

TEST_F(LabelTest, EffectsOnABitmapLabel) {
  Label* label = Label::createWithBMFont(fnt, "A");
  FontAtlas* atlas = label->getFontAtlas();
  label->enableOutline(Color4B(1, 2, 3, 4), 0);
  EXPECT_EQ(label->getEffectColor(), Color4B(1, 2, 3, 4));
  EXPECT_EQ(label->getLabelEffect(), LabelEffect::NORMAL);
  label->enableOutline(Color4B::RED, 2);
  EXPECT_EQ(label->getLabelEffect(), LabelEffect::OUTLINE);
  label->disableEffect();
  EXPECT_EQ(label->getLabelEffect(), LabelEffect::NORMAL);
  EXPECT_EQ(label->getFontAtlas(), atlas);
  label->enableGlow(Color4B::GREEN);  // TrueType labels only
  EXPECT_EQ(label->getLabelEffect(), LabelEffect::NORMAL);
  EXPECT_NE(label->description().find("Label = 'A'"), std::string::npos);
  // Children cannot be added to a label.
  label->addChild(Sprite::create(), 0, 7);
  EXPECT_EQ(label->getChildrenCount(), 0u);
}

// A sprite under a letter whose transform hook takes other letters out of
// the label while the label draws (its own pass or its shadow's): the draw
// goes on over the letters still there, none freed under it.
class LetterTakerSprite : public Sprite {
 public:
  static LetterTakerSprite* make(Texture2D* texture) {
    auto* sprite = new LetterTakerSprite();
    if (!sprite->initWithTexture(texture, Rect(0, 0, 4, 4))) {
      delete sprite;
      return nullptr;
    }
    sprite->autorelease();
    return sprite;
  }
  void updateTransform() override {
    if (hook) {
      auto body = hook;
      hook = nullptr;
      body();
    }
    Sprite::updateTransform();
  }
  std::function<void()> hook;
};

TEST_F(LabelTest, ALettersChildTakingLettersOutWhileTheLabelDraws) {
  enum class Kind { kText, kShadow, kPages };
  const struct {
    const char* name;
    Kind kind;
  } cases[] = {
      {"the text pass drops two later letters", Kind::kText},
      {"the shadow pass drops two later letters", Kind::kShadow},
      {"a later page's letter drops its neighbour and the last page", Kind::kPages},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene* scene = Scene::create();
    Label* label = c.kind == Kind::kPages ? alphabetOnPages() : Label::createWithBMFont(fnt, "ABAB");
    ASSERT_NE(label, nullptr);
    if (c.kind == Kind::kShadow) label->enableShadow(Color4B::BLACK, Size(2, -2), 0);
    label->setAnchorPoint(Vec2(0, 0));
    label->setPosition(Vec2(10, 10));
    scene->addChild(label);
    driver->show(scene);
    int first = 0;
    if (c.kind == Kind::kPages) {
      while (first < label->getLetterCount() && label->getLetterInfos()[first].def.textureID != 1) ++first;
      ASSERT_LT(first + 2, label->getLetterCount());
      ASSERT_GE(label->getBatchNodes().size(), 3u);
    }
    Sprite* letter = label->getLetter(first);
    Sprite* next = label->getLetter(first + 1);
    Sprite* after = label->getLetter(first + 2);
    ASSERT_NE(letter, nullptr);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(after, nullptr);
    LetterTakerSprite* taker = LetterTakerSprite::make(letter->getTexture());
    ASSERT_NE(taker, nullptr);
    letter->addChild(taker);
    driver->runFrames(1);  // the letters are the label's alone
    SpriteBatchNode* lastPage = c.kind == Kind::kPages ? label->getBatchNodes().back() : nullptr;
    ASSERT_NE(lastPage, next->getParent());
    taker->hook = [label, next, after, lastPage] {
      after->removeFromParent();
      next->removeFromParent();
      if (lastPage) label->removeChild(lastPage, true);
    };
    driver->runFrames(2);
    EXPECT_EQ(taker->hook, nullptr) << "the hook ran";
    scene->removeAllChildren();
  }
}

// A sprite under a letter whose dirty or transform hook changes the label
// while the label lays its text out and gives those sprites their slots: the
// layout goes on over the sprites and pages still there, none freed under it,
// and whatever the hook changed ends with every slot true.
TEST_F(LabelTest, ALettersChildChangingTheLabelWhileItLaysOut) {
  const struct {
    const char* name;
    std::function<void(Label*, Sprite* sibling, Sprite* laterLetter)> hook;
  } cases[] = {
      {"drops the next sprite below the letter", [](Label*, Sprite* sibling, Sprite*) { sibling->removeFromParent(); }},
      {"drops a later letter", [](Label*, Sprite*, Sprite* later) { later->removeFromParent(); }},
      {"lays another text out",
       [](Label* label, Sprite*, Sprite*) {
         label->setString("BB");
         label->getContentSize();
       }},
      {"lays the text out in a wider font",
       [this](Label* label, Sprite*, Sprite*) {
         const std::string wide = dir.write("wide.fnt",
                                            "common lineHeight=20\n"
                                            "page id=0 file=\"page.png\"\n"
                                            "char id=65 x=0 y=0 width=14 height=16 xoffset=0 yoffset=2 xadvance=16\n"
                                            "char id=66 x=14 y=0 width=14 height=16 xoffset=0 yoffset=2 xadvance=16\n");
         label->setBMFontFilePath(wide);
         label->getContentSize();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene* scene = Scene::create();
    Label* label = Label::createWithBMFont(fnt, "ABAB");
    ASSERT_NE(label, nullptr);
    scene->addChild(label);
    driver->show(scene);
    Sprite* letter = label->getLetter(0);
    Sprite* later = label->getLetter(3);
    ASSERT_NE(letter, nullptr);
    ASSERT_NE(later, nullptr);
    LetterTakerSprite* taker = LetterTakerSprite::make(letter->getTexture());
    Sprite* sibling = Sprite::createWithTexture(letter->getTexture(), Rect(0, 0, 4, 4));
    letter->addChild(taker);
    letter->addChild(sibling);
    driver->runFrames(1);  // the sprites are the label's alone
    taker->retain();
    auto hook = c.hook;
    taker->hook = [hook, label, sibling, later] { hook(label, sibling, later); };
    label->setString("BABA");
    label->getContentSize();
    EXPECT_EQ(taker->hook, nullptr) << "the hook ran";
    taker->release();
    label->getContentSize();
    expectLetterBooks(label);
    driver->runFrames(1);
    expectLetterBooks(label);
    scene->removeAllChildren();
  }
}

TEST_F(LabelTest, DrawsItsLettersWhereTheLayoutPutsThem) {
  Scene* scene = Scene::create();
  Label* label = Label::createWithBMFont(fnt, "A B");
  ASSERT_NE(label, nullptr);
  label->setAnchorPoint(Vec2(0, 0));
  label->setPosition(Vec2(10, 10));
  scene->addChild(label);
  driver->show(scene);
  driver->runFrames(1);
  // A covers x 11..21 and y 12..28 (top of the line at 30, offset Y 2).
  EXPECT_EQ(pixel(15, 20), (test::RGBA{255, 255, 255, 255}));
  EXPECT_EQ(pixel(15, 29)[0], 0);  // above the letter
  EXPECT_EQ(pixel(22, 20)[0], 0);  // between A and the space
  EXPECT_EQ(pixel(32, 20), (test::RGBA{255, 255, 255, 255}));  // B after 12 + 6 of advance
  EXPECT_EQ(pixel(60, 20)[0], 0);

  label->setColor(Color3B(255, 0, 0));
  label->setString("B");
  driver->runFrames(1);
  EXPECT_EQ(pixel(15, 20), (test::RGBA{255, 0, 0, 255}));
  EXPECT_EQ(pixel(32, 20)[0], 0);
}

TEST_F(LabelTest, GameFontsMakeScoreLabels) {
  for (const char* name : {"score_fnt.fnt", "result_score_current.fnt", "result_score_best.fnt"}) {
    Label* label = Label::createWithBMFont(test::sourceDir() + "/resources/default/fonts/" + name, "1234567890");
    ASSERT_NE(label, nullptr) << name;
    EXPECT_GT(label->getContentSize().width, 0);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 10);
  }
}

TEST_F(LabelTest, GameFontsByNameThroughTheSearchPaths) {
  // The game names its fonts bare and finds them through the font folder.
  FileUtils* files = FileUtils::getInstance();
  const std::vector<std::string> saved = files->getSearchPaths();
  files->addSearchPath(test::sourceDir() + "/resources/default/fonts");
  Label* score = Label::createWithBMFont("score_fnt.fnt", "2048");
  ASSERT_NE(score, nullptr);
  score->setScale(0.5f);
  // Content sizes are unscaled: four digits of 65 pixels on one 93-pixel line.
  EXPECT_EQ(score->getContentSize().height, 93);
  EXPECT_EQ(score->getContentSize().width, 4 * 65);
  EXPECT_EQ(score->getTextureAtlas()->getTotalQuads(), 4);
  score->setString("0");
  EXPECT_EQ(score->getContentSize().width, 65);
  files->setSearchPaths(saved);
}

}  // namespace
}  // namespace vane
