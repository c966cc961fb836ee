// The top-level dispatch of a call (op % 32, docs/fuzz-scene.md) and the calls that take chosen numbers.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "SceneInterpreter.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Scheduler.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Widget.h"

namespace vane {
namespace fuzzscene {

void Interpreter::call(uint8_t op, uint8_t a, uint8_t b, uint8_t c, Body& body) {
  switch (op % 32) {
    case 0: {  // make a node and add it under another
      Node* parent = pick(b);
      Node* node = make(a, c);
      if (!(c & 0x20) && mayAdd(parent, node)) parent->addChild(node, (c >> 4) % 3 - 1);
      break;
    }
    case 1: {  // move a node under another
      Node* node = pick(a);
      Node* parent = pick(b);
      if (!mayMove(node) || !parent || isAncestorOrSelf(node, parent)) break;
      // Both stay while the node's onExit runs, whatever it removes.
      node->retain();
      parent->retain();
      if (node->getParent()) node->removeFromParentAndCleanup(c & 1);
      if (mayAdd(parent, node)) parent->addChild(node, (c >> 1) % 3 - 1);
      parent->release();
      node->release();
      break;
    }
    case 2: {
      Node* node = pick(a);
      if (mayMove(node)) node->removeFromParentAndCleanup(b & 1);
      break;
    }
    case 3: {
      Node* parent = pick(a);
      // On a label a tag from 0 up names a letter sprite: it leaves as a moved one does.
      if (parent) parent->removeChildByTag(b % 4 - 1, c & 1);
      break;
    }
    case 4: {
      Node* parent = pick(a);
      if (parent) parent->removeAllChildrenWithCleanup(b & 1);
      break;
    }
    case 5: {
      Node* node = pick(a);
      if (node && node->getParent()) node->getParent()->reorderChild(node, b % 5 - 2);
      break;
    }
    case 6: {
      Node* node = pick(a);
      // A letter sprite's tag is its label's key to it: not the caller's to change.
      if (node && node != _scene && !isLetter(node)) node->setTag(b % 4 - 1);
      break;
    }
    case 7: {
      Node* node = pick(a);
      if (node && node != _scene) node->cleanup();
      break;
    }
    case 8: {  // actions, some calling back
      Node* node = pick(a);
      Script script = (b & 3) >= 2 ? body() : nullptr;
      if (!node || isLetter(node)) break;
      fresh(node);
      Action* action = nullptr;
      const bool chosen = (c & 0x38) == 0x38;
      const float d = chosen ? number(b >> 2) : (c & 7) / 60.0f;
      switch (b & 3) {
        case 0:
          action = MoveBy::create(chosen ? d : d + 0.05f, Vec2(4, 4));
          break;
        case 1:
          action = RepeatForever::create(RotateBy::create(0.1f, 30));
          break;
        default: {
          auto* fn = CallFunc::create(callback(node, script));
          if ((c & 0x38) == 0x30) {
            // The body, then a guard, in a composite: a body that stops the
            // composite (its node's actions, by tag, a cleanup) runs no guard.
            auto top = std::make_shared<Action*>(nullptr);
            auto* guard = CallFunc::create([top] {
              check((*top)->getTarget() != nullptr, "a stopped composite ran a later child");
            });
            ActionInterval* shape = nullptr;
            switch ((b >> 2) & 3) {
              case 0: shape = Sequence::createWithTwoActions(fn, guard); break;
              case 1: shape = Spawn::createWithTwoActions(fn, guard); break;
              case 2: shape = EaseSineIn::create(Sequence::createWithTwoActions(fn, guard)); break;
              default:
                shape = Sequence::createWithTwoActions(DelayTime::create(d), Sequence::createWithTwoActions(fn, guard));
                break;
            }
            action = (b & 3) == 3 ? static_cast<Action*>(RepeatForever::create(shape)) : shape;
            *top = action;
            break;
          }
          auto* seq = Sequence::createWithTwoActions(DelayTime::create(d), fn);
          action = (b & 3) == 3 ? static_cast<Action*>(RepeatForever::create(seq)) : seq;
          break;
        }
      }
      action->setTag(c >> 6);
      node->runAction(action);
      break;
    }
    case 9: {
      Node* node = pick(a);
      if (!node) break;
      if (b & 1) node->stopAllActions();
      else node->stopActionByTag(c >> 6);
      break;
    }
    case 10: {  // a timer: one-shot or repeating, its body may re-arm or remove
      Node* node = pick(a);
      Script script = body();
      if (!node || isLetter(node)) break;
      schedule(node, b % kKeys, (b >> 2) & 1, (c & 0x38) == 0x38 ? number(b >> 3) : (c & 7) / 60.0f, script);
      break;
    }
    case 11: {
      Node* node = pick(a);
      if (!node || isLetter(node)) break;
      const int key = b % kKeys;
      _director->getScheduler()->unscheduleCallback(kKeyNames[key], node);
      if (Books* books = booksOf(node)) books->expectScheduled[key] = false;
      break;
    }
    case 12: {  // a listener on a node
      Node* node = pick(a);
      Script script = body();
      if (!node || isLetter(node)) break;
      fresh(node);
      addListener(node, b, script);
      break;
    }
    case 13: {
      Node* node = pick(a);
      if (node) _director->getEventDispatcher()->removeEventListenersForTarget(node, b & 1);
      break;
    }
    // Touches come from the platform's run loop, never from inside a callback.
    case 14:
      if (_depth == 0) touch(a, b, c % 4);
      break;
    case 15:
      if (_depth == 0) {
        touch(a, b, 0);
        touch(a, b, 2);
      }
      break;
    case 16:
      _director->getEventDispatcher()->dispatchCustomEvent("fz");
      break;
    case 17:
      if (auto* label = dynamic_cast<Label*>(pick(a))) label->setString(kTexts[b % 8]);
      break;
    case 18:
      if (auto* label = dynamic_cast<Label*>(pick(a))) applyFont(label, b);
      break;
    case 19:
      if (auto* label = dynamic_cast<Label*>(pick(a))) {
        if (Sprite* letter = label->getLetter(b % 8)) {
          if (!isLetter(letter) && _letters.size() < 8) {
            letter->retain();
            _letters.insert(letter);
          }
        }
      }
      break;
    case 20: {
      Node* node = pick(a);
      Script script = body();
      if (Books* books = node ? fresh(node) : nullptr) (b & 1 ? books->onExit : books->onEnter) = script;
      break;
    }
    case 21: {  // touch callbacks of widgets and menu items
      Node* node = pick(a);
      Script script = body();
      if (auto* widget = dynamic_cast<ui::Widget*>(node)) {
        const int phase = b % 4;
        auto run = callback(widget, script);
        widget->addTouchEventListener([run, phase](Ref*, ui::Widget::TouchEventType type) {
          if (static_cast<int>(type) == phase) run();
        });
      } else if (auto* item = dynamic_cast<MenuItem*>(node)) {
        auto run = callback(item, script);
        item->setCallback([run](Ref*) { run(); });
      }
      break;
    }
    case 22:
      // Frames run from the top only: no callback drives the main loop.
      if (_depth == 0) runFrames(1 + a % 3);
      break;
    case 23: {
      Node* node = pick(a);
      if (!node || node == _scene) break;
      if (b % 3 == 0) node->setVisible(!node->isVisible());
      if (b % 3 == 1) node->pause();
      // resume wakes the listeners whether or not the node is in the scene:
      // the caller's to ask only of a running node.
      if (b % 3 == 2 && node->isRunning()) node->resume();
      break;
    }
    case 24: {  // a sprite with something below it, into a batch; from 128 up, a class's own state
      if (op >= 128) {
        stateCall(a, b, c, body);
        break;
      }
      Node* batch = pick(a);
      Node* below = pick(b);
      if (!batch || !below || isAncestorOrSelf(below, batch) || below->getParent() || below == _scene) break;
      Node* sprite = make(1, c);
      sprite->addChild(below);
      if (mayAdd(batch, sprite)) batch->addChild(sprite);
      break;
    }
    case 25:
      // Two families share the slot: the tree's second books below 128,
      // a frame's visits above.
      if (op < 128) {
        bookCall(a, b, c, body);
      } else {
        frameVisitCall(a, b, c);
      }
      break;
    case 26:
      // The frame loop's calls share the slot, from 218 up.
      if (op < 218) {
        frameCall(a, b, c, body);
      } else {
        loopCall(a, b, c, body);
      }
      break;
    case 27:
      renderTextureCall(a, b, c, body);
      break;
    case 28:
      // Two families share the slot: drawn nodes below 128, hooks that
      // change the tree above.
      if (op < 128) {
        drawnNodeCall(a, b, c);
      } else {
        hookCall(a, b, c, body);
      }
      break;
    case 29: {  // a node's numbers
      Node* node = pick(a);
      if (!node || node == _scene) break;
      const float v = number(c), w = number(b >> 3);
      switch (b & 7) {
        case 0:
          node->setPosition(Vec2(v, w));
          break;
        case 1:
          node->setScale(v);
          break;
        case 2:
          node->setScaleX(v);
          node->setScaleY(w);
          break;
        case 3:
          node->setRotation(v);
          break;
        case 4:
          node->setContentSize(Size(v, w));
          break;
        case 5:
          node->setAnchorPoint(Vec2(v, w));
          break;
        case 6:
          node->setSkewX(v);
          break;
        default:
          if (auto* label = dynamic_cast<Label*>(node)) labelNumbers(label, c, b >> 3);
          else node->setRotationSkewY(w);
          break;
      }
      break;
    }
    case 30: {  // time: the time scale, durations, intervals
      Node* node = pick(a);
      const float v = number(c), w = number(b >> 4);
      if ((b & 3) == 0) {
        _director->getScheduler()->setTimeScale(v);
        break;
      }
      if (!node || isLetter(node)) break;
      if ((b & 3) == 1) {
        schedule(node, (b >> 2) % kKeys, (b >> 4) & 1, v, nullptr);
        break;
      }
      fresh(node);
      FiniteTimeAction* step = nullptr;
      switch ((b >> 2) % 7) {
        case 0:
          step = MoveBy::create(v, Vec2(w, w));
          break;
        case 1:
          step = RotateBy::create(v, w);
          break;
        case 2:
          step = ScaleTo::create(v, w);
          break;
        case 3:
          step = c & 1 ? static_cast<FiniteTimeAction*>(FadeIn::create(v)) : FadeOut::create(v);
          break;
        case 4:
          step = MoveTo::create(v, Vec2(w, v));
          break;
        case 5:
          step = DelayTime::create(v);
          break;
        default:
          step = Sequence::createWithTwoActions(MoveBy::create(v, Vec2(1, 1)), MoveBy::create(w, Vec2(-1, -1)));
          break;
      }
      node->runAction((b & 3) == 3 ? static_cast<Action*>(RepeatForever::create(
                                         static_cast<ActionInterval*>(step)))
                                   : step);
      break;
    }
    case 31:
      textureNumbers(pick(a), b, c);
      break;
    default: {
      Node* node = pick(a);
      if (node && node != _scene) {
        node->setPosition(Vec2(numberOr(b, static_cast<float>(b % kWindow)), numberOr(c, static_cast<float>(c % kWindow))));
      }
      break;
    }
  }
}

// A device-text box of chosen sides, but none that a texture may have and
// that takes long to fill.
Size Interpreter::box(float v, float w) {
  const int largest = Configuration::getInstance()->getMaxTextureSize();
  const auto slow = [largest](float side) { return std::fabs(side) > 256 && std::fabs(side) <= largest; };
  return Size(slow(v) ? 8 : v, slow(w) ? 8 : w);
}

// A label's font size, effects and device-text definition from chosen numbers.
void Interpreter::labelNumbers(Label* label, uint8_t c, uint8_t d) {
  const float v = number(c), w = number(d);
  switch (c % 4) {
    case 0:
      label->setSystemFontSize(v);
      break;
    case 1:
      label->enableShadow(Color4B(0, 0, 0, 128), Size(v, w), intNumber(d));
      break;
    case 2:
      label->enableOutline(Color4B(255, 0, 0, 255), intNumber(c));
      break;
    default: {
      FontDefinition definition;
      definition.fontName = "Sans";
      definition.fontSize = intNumber(d);
      definition.dimensions = box(v, w);
      definition.shadow.shadowEnabled = true;
      definition.shadow.shadowOpacity = w;
      definition.shadow.shadowBlur = v;
      definition.shadow.shadowOffset = Size(w, v);
      definition.stroke.strokeEnabled = (d & 1) != 0;
      definition.stroke.strokeSize = v;
      label->setFontDefinition(definition);
      break;
    }
  }
}

// Render textures, textures and device text of chosen sizes, and a
// clipping layout at chosen numbers. Sides a texture may have but that
// take long to fill are left out: the refusals are what is fuzzed.
void Interpreter::textureNumbers(Node* parent, uint8_t b, uint8_t c) {
  const float v = number(c), w = number(b >> 2);
  const int largest = Configuration::getInstance()->getMaxTextureSize();
  const auto slow = [largest](int side) { return side > 256 && side <= largest; };
  switch (b & 3) {
    case 0: {
      const int width = intNumber(c), height = intNumber(b >> 2);
      if (slow(width) || slow(height)) break;
      RenderTexture::create(width, height);
      break;
    }
    case 1: {
      const int width = intNumber(c), height = intNumber(b >> 2);
      if (slow(width) || slow(height)) break;
      static const std::vector<uint8_t> pixels(4 * 256 * 256, 0x7F);
      auto* texture = new Texture2D();
      texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), Texture2D::PixelFormat::RGBA8888,
                            width, height, Size(v, w));
      texture->release();
      break;
    }
    case 2: {
      FontDefinition definition;
      definition.fontName = "Sans";
      definition.fontSize = intNumber(b >> 2);
      definition.dimensions = box(v, w);
      definition.stroke.strokeEnabled = (c & 1) != 0;
      definition.stroke.strokeSize = w;
      auto* texture = new Texture2D();
      texture->initWithString("Ab", definition);
      texture->release();
      break;
    }
    default: {
      auto* layout = new Tracked<ui::Layout>();
      layout->init();
      layout->autorelease();
      track(layout);
      layout->setClippingType(ui::Layout::ClippingType::SCISSOR);
      layout->setClippingEnabled(true);
      layout->setPosition(Vec2(v, w));
      layout->setContentSize(Size(number(c >> 3), number(b)));
      layout->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
      if (mayAdd(parent, layout)) parent->addChild(layout);
      break;
    }
  }
}

}  // namespace fuzzscene
}  // namespace vane
