// Bitmap-font files, from the bytes to the drawn frame: any bytes, in either
// form, must read (keeping what reads) or be refused without a crash or a
// read past the input, and whatever reads must answer its lookups. A font
// that reads is then used as a label uses it: its atlas is built, a text of
// its own letters (pairs for the kernings, line breaks for the line height)
// is laid out wrapped and aligned, and the label is drawn, so the sanitizers
// see the file's numbers in the layout and the quads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzStage.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/text/BMFontConfiguration.h"
#include "engine/text/FontAtlasRegistry.h"
#include "engine/text/FontFNT.h"
#include "engine/text/Label.h"

namespace {

vane::fuzz::Stage* g_stage = nullptr;

// Up to 24 of the font's letters in file order, a line break after every
// eighth, each letter twice in a row now and then so that kerned pairs meet.
std::string textOf(const vane::BMFontConfiguration& configuration) {
  std::u16string text;
  int letters = 0;
  for (const vane::BMFontDef& def : configuration.getFontDefinitions()) {
    if (letters == 24) break;
    const uint32_t id = def.charID;
    // Units a UTF-8 string can carry on its own.
    if (id == 0 || id > 0xFFFF || (id >= 0xD800 && id <= 0xDFFF)) continue;
    text += static_cast<char16_t>(id);
    if (letters % 3 == 1) text += static_cast<char16_t>(id);
    if (++letters % 8 == 0) text += u'\n';
  }
  std::string utf8;
  vane::utf16ToUtf8(text, utf8);
  return utf8;
}

void draw(const std::string& path, const std::string& text, size_t size) {
  auto* label = new vane::Label();
  label->autorelease();
  if (!label->setBMFontFilePath(path)) return;
  g_stage->scene()->addChild(label);
  label->setPosition(vane::Vec2(4, 120));
  label->setString(text + "\nAV\nA V A");
  g_stage->frames(1);
  // Wrapped and aligned: the paths that move letters after they are placed.
  label->setMaxLineWidth(static_cast<unsigned>(size % 97));
  label->setHorizontalAlignment(size % 2 ? vane::TextHAlignment::CENTER : vane::TextHAlignment::RIGHT);
  g_stage->frames(1);
  if (label->getLetterCount() < 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_stage = new vane::fuzz::Stage("bmfont");
  // The page names the seeds use.
  for (const char* page : {"page.png", "page_0.png", "a.png", "score_fnt.png"}) g_stage->writePng(page, 32);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vane::BMFontConfiguration* configuration =
      vane::BMFontConfiguration::createWithData(data, size, g_stage->dir() + "/fuzz.fnt");
  if (configuration) {
    configuration->retain();
    for (const vane::BMFontDef& def : configuration->getFontDefinitions()) {
      vane::BMFontDef found;
      if (!configuration->getFontDefinition(def.charID, found)) __builtin_trap();
      (void)configuration->getKerningAmount(def.charID, def.charID + 1);
    }
    if (!configuration->getCharacterSet()) __builtin_trap();
    if (configuration->getCharacterSet()->size() > configuration->getFontDefinitions().size()) __builtin_trap();
    const std::string text = textOf(*configuration);
    configuration->release();

    vane::FontFNT::purgeCachedData();
    draw(g_stage->write("fuzz.fnt", data, size), text, size);
    g_stage->clear();
    vane::FontFNT::purgeCachedData();
    if (vane::FontAtlasRegistry::getAtlasCount() != 0) __builtin_trap();
  }
  vane::ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  return 0;
}
