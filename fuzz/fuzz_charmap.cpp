// Character maps, from the bytes to the drawn frame: a property list (the
// input after an 8-byte head) names the image and cuts it into cells, and
// the head gives the cut of the image-file and atlas-label forms: cell width
// and height (int16 each, little-endian) and the start character (int32).
// Each form that is accepted draws a label of digits, letters and the
// bytes of the head; what is refused must be refused without a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzStage.h"
#include "engine/rendering/TextureCache.h"
#include "engine/text/FontAtlasRegistry.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"

namespace {

vane::fuzz::Stage* g_stage = nullptr;
std::string g_image;

int16_t read16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t read32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void show(vane::Node* node, float y) {
  node->setPosition(vane::Vec2(2, y));
  g_stage->scene()->addChild(node);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_stage = new vane::fuzz::Stage("charmap");
  g_image = g_stage->writePng("cells.png", 64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const int width = read16(data);
  const int height = read16(data + 2);
  const int start = read32(data + 4);
  const std::string text = std::string("0123456789:;\nAZaz ") + std::string(reinterpret_cast<const char*>(data), 8);

  const std::string plist = g_stage->write("map.plist", data + 8, size - 8);
  auto* fromList = new vane::Label();
  fromList->autorelease();
  if (fromList->setCharMapFromPlist(plist)) {
    fromList->setString(text);
    show(fromList, 100);
  }
  auto* fromFile = new vane::Label();
  fromFile->autorelease();
  if (fromFile->setCharMapFromFile(g_image, width, height, start)) {
    fromFile->setString(text);
    show(fromFile, 60);
  }
  vane::Texture2D* texture = vane::Director::getInstance()->getTextureCache()->addImage(g_image);
  if (!texture) __builtin_trap();
  if (vane::LabelAtlas* atlas = vane::LabelAtlas::create(text, texture, width, height, start)) {
    show(atlas, 20);
    g_stage->frames(1);
    atlas->setString(text + text);  // grows its quads
  }
  g_stage->frames(1);
  g_stage->clear();
  if (vane::FontAtlasRegistry::getAtlasCount() != 0) __builtin_trap();
  return 0;
}
