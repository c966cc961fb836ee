// Nodes that draw in their own way: atlas labels, nine-slice sprites, clipping layouts, colour layers, draw nodes.
#include <cstdint>
#include <cstdlib>

#include "SceneInterpreter.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Sprite.h"
#include "engine/text/LabelAtlas.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Scale9Sprite.h"

namespace vane {
namespace fuzzscene {

// Builds and changes nodes that draw in their own ways: atlas labels, nine-slice sprites, clipping
// layouts, colour layers, draw nodes, and sprites with their own program state and texture.
// makeDrawnNode chooses the kind from kind % 6, autoreleases the new node, places it on a grid and
// passes it through track. drawnNodeCall dispatches on b % 8: case 0 makes a node and may parent
// it, while every other case acts on the node that pickOf returns for a and does nothing when that
// is null. setProgramState serves both functions, taking a shared cached state or building a
// private one.
Node* Interpreter::makeDrawnNode(uint8_t kind, uint8_t c) {
  Node* node = nullptr;
  switch (kind % 6) {
    case 0: {
      auto* label = new Tracked<LabelAtlas>();
      // A failed init aborts the run instead of going on with a half-built node.
      if (!label->initWithString(kAtlasTexts[c % kAtlasTextCount], g_fix->red, 2, 2, '0')) std::abort();
      node = label;
      break;
    }
    case 1: {
      auto* nine = new Tracked<extension::Scale9Sprite>();
      if (!nine->initWithFile(g_fix->redPng, Rect(), Rect(2, 2, 4, 4))) std::abort();
      nine->setPreferredSize(Size(20, 12));
      node = nine;
      break;
    }
    case 2: {
      auto* layout = new Tracked<ui::Layout>();
      layout->init();
      layout->setContentSize(Size(24, 24));
      layout->setClippingType(c & 1 ? ui::Layout::ClippingType::SCISSOR : ui::Layout::ClippingType::STENCIL);
      layout->setClippingEnabled(true);
      layout->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
      node = layout;
      break;
    }
    case 3: {
      auto* layer = new Tracked<LayerColor>();
      layer->initWithColor(Color4B(0, 255, 0, 128), 16, 16);
      node = layer;
      break;
    }
    case 4: {
      auto* draw = new Tracked<DrawNode>();
      draw->init();
      const Vec2 square[4] = {Vec2(0, 0), Vec2(10, 0), Vec2(10, 10), Vec2(0, 10)};
      draw->drawPolygon(square, 4, Color4F(1, 1, 0, 1), 1, Color4F(0, 0, 1, 1));
      node = draw;
      break;
    }
    default: {  // a sprite with a program state and a texture of its own
      auto* sprite = new Tracked<Sprite>();
      sprite->initWithTexture(g_fix->red);
      sprite->setTexture(newTexture(c));
      // With c = 0, setProgramState takes the private-state path with the position-texture-colour
      // shader.
      setProgramState(sprite, 0);
      node = sprite;
      break;
    }
  }
  node->autorelease();
  // Bits 0-1 and 2-3 of c pick a 4 x 4 grid cell 16 apart; for example, c = 6 gives x = 8 + 16*2 =
  // 40 and y = 8 + 16*1 = 24.
  node->setPosition(Vec2(8.0f + 16.0f * (c & 3), 8.0f + 16.0f * ((c >> 2) & 3)));
  return track(node);
}

void Interpreter::setProgramState(Node* node, uint8_t c) {
  const char* name = c & 2 ? GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV
                           : GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
  // Odd c shares the state looked up by name; even c builds one that only this node uses.
  if (c & 1) {
    node->setGLProgramState(GLProgramState::getOrCreateWithProgramName(name));
    return;
  }
  auto* state = new GLProgramState();
  if (!state->init(GLProgramCache::getInstance()->getProgram(name))) std::abort();
  node->setGLProgramState(state);
  // This drops the reference taken by new, so only the node's own hold on the state remains.
  state->release();
}

void Interpreter::drawnNodeCall(uint8_t a, uint8_t b, uint8_t c) {
  switch (b % 8) {
    case 0: {
      Node* parent = pick(a);
      Node* node = makeDrawnNode(b >> 3, c);
      // Bit 7 of c leaves the node without a parent, and mayAdd can refuse it as well.
      if (!(c & 0x80) && mayAdd(parent, node)) parent->addChild(node);
      break;
    }
    case 1:  // grown or shrunk
      if (auto* label = pickOf<LabelAtlas>(a)) label->setString(kAtlasTexts[c % kAtlasTextCount]);
      break;
    case 2:
      if (auto* sprite = pickOf<Sprite>(a)) setProgramState(sprite, c);
      break;
    case 3:
      if (auto* sprite = pickOf<Sprite>(a)) sprite->setTexture(c & 1 ? newTexture(c) : c & 2 ? g_fix->blue : g_fix->red);
      break;
    case 4:
      if (auto* nine = pickOf<extension::Scale9Sprite>(a)) {
        // For example, c = 0x85 gives a preferred size of 9 x 9. Widths range over 4..35 and
        // heights over 4..67.
        if (c & 0x80) nine->setPreferredSize(Size(static_cast<float>(4 + (c & 0x1f)), static_cast<float>(4 + (c & 0x3f))));
        else nine->setCapInsets(Rect(static_cast<float>(c & 3), static_cast<float>((c >> 2) & 3),
                                     static_cast<float>((c >> 4) & 7), static_cast<float>((c >> 4) & 3)));
      }
      break;
    case 5:
      if (auto* layout = pickOf<ui::Layout>(a)) {
        // Each c takes exactly one of the four branches below.
        if (c % 4 == 0) layout->setClippingEnabled(!layout->isClippingEnabled());
        if (c % 4 == 1) {
          layout->setClippingType(layout->getClippingType() == ui::Layout::ClippingType::STENCIL
                                      ? ui::Layout::ClippingType::SCISSOR
                                      : ui::Layout::ClippingType::STENCIL);
        }
        // Zero sizes are reachable; for example, c = 2 gives 0 x 0.
        if (c % 4 == 2) layout->setContentSize(Size(static_cast<float>(c >> 2), static_cast<float>(c >> 3)));
        // The cast can only yield the enum's underlying values 0, 1 or 2.
        if (c % 4 == 3) layout->setBackGroundColorType(static_cast<ui::Layout::BackGroundColorType>((c >> 2) % 3));
      }
      break;
    case 6:
      if (auto* draw = pickOf<DrawNode>(a)) {
        draw->clear();
        // When s = 0, all three vertices sit at the origin.
        const float s = static_cast<float>(c % 32);
        const Vec2 triangle[3] = {Vec2(0, 0), Vec2(s, 0), Vec2(0, s)};
        draw->drawPolygon(triangle, 3, Color4F(1, 0, 1, 0.5f), 0, Color4F(0, 0, 0, 0));
      }
      break;
    default:
      if (auto* layer = pickOf<LayerColor>(a)) {
        // For example, c = 200 gives an 8 x 50 layer, and the opacity takes the raw value 200.
        layer->setContentSize(Size(static_cast<float>(c % 64), static_cast<float>(c / 4)));
        layer->setOpacity(c);
      }
      break;
  }
}

}  // namespace fuzzscene
}  // namespace vane
