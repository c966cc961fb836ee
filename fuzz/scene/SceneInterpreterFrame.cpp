// The frame: its listeners, the animation, render textures and one frame's visits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "SceneInterpreter.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/Label.h"

namespace vane {
namespace fuzzscene {

// --- the frame: its listeners, render textures, nodes drawn between visit and render ---

void Interpreter::frameCall(uint8_t a, uint8_t b, uint8_t c, Body& body) {
  switch (b % 6) {
    case 0:
    case 1: {  // a listener of the frame: after the update, or between visit and render
      Node* node = pick(a);
      Script script = body();
      if (!node || isLetter(node)) break;
      fresh(node);
      auto run = callback(node, script);
      auto* listener = EventListenerCustom::create(
          b % 6 == 0 ? Director::EVENT_AFTER_UPDATE : Director::EVENT_AFTER_VISIT, [run](EventCustom*) { run(); });
      _director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
      break;
    }
    // The first frame after each of these has zero elapsed time: it
    // neither updates nor draws.
    case 2:
      if (c & 1) _director->pause();
      else _director->resume();
      break;
    case 3:
      _director->runWithScene(_scene);
      _stopped = false;
      break;
    case 4:
      _director->startAnimation();
      _stopped = false;
      break;
    default:
      // No frame is drawn until the animation starts again.
      _director->stopAnimation();
      _stopped = true;
      break;
  }
}

TrackedRenderTexture* Interpreter::makeRenderTexture(uint8_t c) {
  auto* rt = new TrackedRenderTexture();
  const int size = 8 * (1 + (c & 7));
  if (!rt->initWithWidthAndHeight(size, size, Texture2D::PixelFormat::RGBA8888, c & 8 ? GL_DEPTH24_STENCIL8_OES : 0)) {
    std::fprintf(stderr, "fuzz_scene: a %d x %d render texture cannot be made\n", size, size);
    std::abort();
  }
  rt->setAutoDraw(c & 0x10);
  rt->setClearFlags(GL_COLOR_BUFFER_BIT);
  rt->autorelease();
  rt->setPosition(Vec2(static_cast<float>(c & 0x30), static_cast<float>((c >> 2) & 0x30)));
  return track(rt);
}

// A texture of its own: whoever takes it holds its only reference.
Texture2D* Interpreter::newTexture(uint8_t shade) {
  uint8_t pixels[4 * 4 * 4];
  for (int i = 0; i < 16; ++i) {
    pixels[4 * i] = shade;
    pixels[4 * i + 1] = static_cast<uint8_t>(255 - shade);
    pixels[4 * i + 2] = 128;
    pixels[4 * i + 3] = 255;
  }
  auto* texture = new Texture2D();
  if (!texture->initWithData(pixels, sizeof pixels, Texture2D::PixelFormat::RGBA8888, 4, 4, Size(4, 4))) std::abort();
  texture->autorelease();
  return texture;
}

// Strokes drawn into `rt` by the call under way: its model stays known only
// when nothing but these strokes drew into it since it was last cleared, and
// no clean forgot the strokes counted before a frame drew them (the texture
// then holds whatever was there before them).
// A brush stamped `stamps` times in a pair draws once per stamp, as its
// last stamp left it (here the same place each time).
void Interpreter::strokeInto(TrackedRenderTexture* rt, int pairs, bool clearFirst, int stamps) {
  const bool known = clearFirst || (rt->strokes >= 0 && rt->begins == rt->beginsAtStroke &&
                                    (rt->cleansAtStroke == _cleans || rt->strokesDrawn));
  for (int i = 0; i < pairs; ++i) {
    if (i == 0 && clearFirst) rt->beginWithClear(0, 0, 0, 0);
    else rt->begin();
    for (int k = 0; k < stamps; ++k) g_fix->stroke->visit();
    rt->end();
  }
  // What a save callback records waits for the next frame's walk.
  const bool now = !_director->getRenderer()->isRendering();
  rt->strokes = known && now ? (clearFirst ? 0 : rt->strokes) + pairs * stamps : -1;
  rt->beginsAtStroke = rt->begins;
  rt->cleansAtStroke = _cleans;
  rt->strokesDrawn = false;
}

void Interpreter::renderTextureCall(uint8_t a, uint8_t b, uint8_t c, Body& body) {
  const int which = b % 8;
  if (which == 0) {  // made, under another node or let go at the frame's end
    Node* parent = pick(a);
    TrackedRenderTexture* rt = makeRenderTexture(c);
    if (!(c & 0x40) && mayAdd(parent, rt)) parent->addChild(rt);
    return;
  }
  Script script = which == 2 || which == 5 ? body() : nullptr;
  auto* rt = static_cast<TrackedRenderTexture*>(pickOf<Tracked<RenderTexture>>(a));
  if (!rt) return;
  switch (which) {
    case 1:
      strokeInto(rt, 1 + (c & 3), c & 4);
      break;
    case 2:  // begin, calls recorded into it (other textures nested), end
      if (c & 1) rt->beginWithClear(0, 0, 1, 1);
      else rt->begin();
      if (script) run(*script, _depth + 1, rt);
      rt->end();
      break;
    case 3: {  // a node visited now: into whatever texture is begun, else the window
      Node* node = pick(c);
      if (node) node->visit();
      break;
    }
    case 4:
      if (c % 3 == 0) rt->clearDepth(1);
      if (c % 3 == 1) rt->clearStencil(0);
      if (c % 3 == 2) {
        rt->beginWithClear(1, 0, 0, 1);
        rt->end();
      }
      break;
    case 5: {
      static const char* const kNames[] = {"fz-a.png", "fz-b.png", "fz-a.png", "fz-c.jpg"};
      auto save = std::make_shared<Save>();
      save->path = FileUtils::getInstance()->getWritablePath() + kNames[c & 3];
      auto run = callback(rt, script);
      auto done = [this, save, run](bool, const std::string& path) {
        check(save->told == 0, "a save is told twice");
        check(path == save->path, "a save is told another save's path");
        ++save->told;
        // The teardown's frame draws what is left; nothing new is asked then.
        if (!_tearingDown) run();
      };
      const bool recorded = rt->saveToFile(kNames[c & 3], Image::Format::PNG, true, done);
      if (recorded) _saves.push_back(save);
      break;
    }
    case 6: {  // its sprite's texture replaced, its last reference on the sprite
      Sprite* old = rt->getSprite();
      if (!old) break;
      Texture2D* other = c & 2 ? newTexture(c) : g_fix->blue;
      if (c & 1) {
        old->setTexture(other);
      } else {
        Sprite* sprite = Sprite::createWithTexture(other);
        sprite->setFlippedY(true);
        // The render texture may hold the old sprite's last reference (a
        // body took it out of the children): held, as a caller would.
        old->retain();
        rt->setSprite(sprite);
        rt->removeChild(old, true);
        old->release();
        rt->addChild(sprite);
      }
      break;
    }
    default:
      if (Image* image = rt->newImage(c & 1)) image->release();
      break;
  }
}

// --- one frame's visits: a node visited more than once, frames inside frames,
// begins without their ends, a window without size, GL names changed after the visit ---

void Interpreter::frameVisitCall(uint8_t a, uint8_t b, uint8_t c) {
  switch (b % 8) {
    case 0: {  // the scene captured into a render texture, then drawn by the frame too
      auto* rt = static_cast<TrackedRenderTexture*>(pickOf<Tracked<RenderTexture>>(a));
      if (!rt) break;
      rt->beginWithClear(0, 0, 0, 0);
      _scene->visit();
      rt->end();
      break;
    }
    case 1: {  // a brush stamped several times in each pair
      auto* rt = static_cast<TrackedRenderTexture*>(pickOf<Tracked<RenderTexture>>(a));
      if (rt) strokeInto(rt, 1 + (c & 1), c & 2, 2 + ((c >> 2) & 1));
      break;
    }
    case 2:  // a frame asked for now: refused from inside one
      if (c & 1) _director->getRenderer()->render();
      else _director->drawScene();
      break;
    case 3:  // the queue forgotten, strokes recorded into render textures with it
      if (!_director->getRenderer()->isRendering()) ++_cleans;
      _director->getRenderer()->clean();
      break;
    case 4: {  // a begin left without its end
      auto* rt = static_cast<TrackedRenderTexture*>(pickOf<Tracked<RenderTexture>>(a));
      if (!rt) break;
      if (c & 1) rt->beginWithClear(0, 0, 1, 1);
      else rt->begin();
      break;
    }
    case 5:  // the window left without size, or given its size back
      resizeView(c & 1);
      break;
    case 6: {  // a sprite's own texture filled again in place (a new GL name)
      Sprite* sprite = pickOf<Sprite>(a);
      Texture2D* texture = sprite ? sprite->getTexture() : nullptr;
      // Only the fuzzer's own 4 x 4 textures: fixtures and font pages stay.
      if (!texture || texture->getPixelsWide() != 4 || texture->getPixelsHigh() != 4) break;
      uint8_t pixels[4 * 4 * 4];
      for (size_t i = 0; i < sizeof pixels; ++i) pixels[i] = static_cast<uint8_t>(c + i);
      if (!texture->initWithData(pixels, sizeof pixels, Texture2D::PixelFormat::RGBA8888, 4, 4, Size(4, 4))) {
        std::abort();
      }
      break;
    }
    default: {  // a batch's sheet swapped; the atlas may hold the old one's last reference
      auto* batch = pickOf<SpriteBatchNode>(a);
      if (!batch || dynamic_cast<Label*>(batch)) break;
      batch->setTexture(c & 1 ? newTexture(c) : c & 2 ? g_fix->blue : g_fix->red);
      break;
    }
  }
}

void Interpreter::resizeView(bool empty) {
  if (empty == _viewEmpty) return;
  _viewEmpty = empty;
  VNEAGLView* eagl = _view->getEAGLView();
  eagl->setFrame(empty ? Rect(0, 0, 0, 0) : Rect(0, 0, kWindow, kWindow));
  // Given its size back, the view draws a frame at once (refused inside one).
  eagl->layoutSubviews();
}

}  // namespace fuzzscene
}  // namespace vane
