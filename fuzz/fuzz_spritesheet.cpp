// Sprite sheets, from the bytes to the drawn frame: the input is a sheet's
// property list next to a 64 x 64 image of the sheet's name; its frames (any
// format, rotated or trimmed, numbers as the file gives them) go into the
// frame cache, and sprites made from up to sixteen of them, one batched, are
// drawn. Whatever the sheet says must be refused or drawn without a crash,
// and removing the sheet's frames leaves the cache as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzStage.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

namespace {
vane::fuzz::Stage* g_stage = nullptr;
std::string g_image;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_stage = new vane::fuzz::Stage("spritesheet");
  g_image = g_stage->writePng("sheet.png", 64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string plist = g_stage->write("sheet.plist", data, size);
  vane::SpriteFrameCache* cache = vane::SpriteFrameCache::getInstance();
  const size_t before = cache->getSpriteFrameCount();
  cache->addSpriteFramesWithFile(plist);

  // The frame names as the file lists them.
  std::vector<std::string> names;
  const vane::ValueMap sheet = vane::FileUtils::getInstance()->getValueMapFromFile(plist);
  auto frames = sheet.find("frames");
  if (frames != sheet.end() && frames->second.getType() == vane::DataValue::Type::MAP) {
    for (const auto& entry : frames->second.asValueMap()) {
      if (names.size() == 16) break;
      names.push_back(entry.first);
    }
  }
  vane::SpriteBatchNode* batch = nullptr;
  float x = 8;
  for (const std::string& name : names) {
    vane::SpriteFrame* frame = cache->getSpriteFrameByName(name);
    if (!frame) continue;
    vane::Sprite* sprite = vane::Sprite::createWithSpriteFrame(frame);
    if (!sprite) continue;
    sprite->setPosition(vane::Vec2(x, 64));
    x += 8;
    if (!batch) {
      batch = vane::SpriteBatchNode::createWithTexture(frame->getTexture());
      if (batch) {
        g_stage->scene()->addChild(batch);
        batch->addChild(sprite);
        continue;
      }
    }
    if (batch && sprite->getTexture() == batch->getTexture()) {
      batch->addChild(sprite);
    } else {
      g_stage->scene()->addChild(sprite);
    }
  }
  g_stage->frames(1);
  g_stage->clear();
  cache->removeSpriteFramesFromFile(plist);
  if (cache->getSpriteFrameCount() > before) __builtin_trap();
  return 0;
}
