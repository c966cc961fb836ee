// A class's own state, set and read back: positions, skews and transforms of
// any node, names, user objects, cascades, sprite frames and animations,
// layers' switches, colour and gradient layers, menus and their items,
// protected children, render textures' clear values, draw nodes, atlas nodes
// and the parts of composite actions. Each call checks what the class says
// against what was asked of it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "SceneInterpreter.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventAcceleration.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventKeyboard.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Animation.h"
#include "engine/scene/AnimationCache.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"

namespace vane {
namespace fuzzscene {

namespace {

// Equal as a setter keeps a value: both not numbers, or within the node's own tolerance.
bool near(float got, float want) {
  // A wanted NaN is matched only by NaN, and a wanted infinity only by the same infinity, since
  // subtracting two infinities gives NaN. Any other value gets a relative tolerance of 1e-4 times
  // the larger of 1 and the wanted magnitude. For example, wanting 0.5 allows 0.0001, and wanting
  // 2000 allows 0.2.
  if (std::isnan(want)) return std::isnan(got);
  if (std::isinf(want)) return got == want;
  return std::fabs(got - want) <= 1e-4f * std::max(1.0f, std::fabs(want));
}

// Each component is compared separately, so a swapped or half-kept vector fails.
bool nearVec(const Vec2& got, const Vec2& want) { return near(got.x, want.x) && near(got.y, want.y); }

// These names are shared by every name operation in case 4, so nodes named at different times can
// still be found and removed by the same name.
const char* const kNames[] = {"fz.a", "fz.b", "fz.c"};

// A frame of the red sheet (the batches' texture), its rect chosen by `c`.
SpriteFrame* redFrame(uint8_t c) {
  // The low two bits of c give x and the next two give y, each from 0 to 3. For example, c = 13
  // gives a 4x4 rect at (1, 3). Higher bits of c do not change the frame.
  const float x = static_cast<float>(c & 3), y = static_cast<float>((c >> 2) & 3);
  return SpriteFrame::createWithTexture(g_fix->red, Rect(x, y, 4, 4), false, Vec2::ZERO, Size(4, 4));
}

// A sprite the caller may give a frame: not a letter (its label owns its
// rect) and, in a batch, only frames of the batch's own sheet.
bool mayFrame(Sprite* sprite, bool isLetter, Texture2D* texture) {
  // A missing sprite, a letter, and any sprite whose parent is a Label are all refused.
  if (!sprite || isLetter || dynamic_cast<Label*>(sprite->getParent())) return false;
  // A sprite outside a batch takes any frame. A sprite inside a batch takes a frame only when the
  // frame's texture is the batch's own texture.
  return !sprite->getBatchNode() || texture == sprite->getBatchNode()->getTexture();
}

}  // namespace

// A layer whose handlers run bodies: a touch, a key or a tilt may end or
// replace anything the fuzzer holds.
class HookedLayer : public Tracked<Layer> {
 public:
  // These are filled by case 10 of stateCall. An empty script makes layerHook run nothing.
  Script onTouch;
  Script onKey;
  Script onTilt;
  // Each override records the hook and then calls the base handler, so the layer's usual handling
  // still happens. Here the base handler's result decides whether the touch is claimed.
  bool onTouchBegan(Touch* touch, Event* event) override {
    noteLayerHook(this, onTouch);
    return Tracked<Layer>::onTouchBegan(touch, event);
  }
  void onTouchesBegan(const std::vector<Touch*>& touches, Event* event) override {
    noteLayerHook(this, onTouch);
    Tracked<Layer>::onTouchesBegan(touches, event);
  }
  void onKeyPressed(KeyCode key, Event* event) override {
    noteLayerHook(this, onKey);
    Tracked<Layer>::onKeyPressed(key, event);
  }
  void onAcceleration(Acceleration* acceleration, Event* event) override {
    noteLayerHook(this, onTilt);
    Tracked<Layer>::onAcceleration(acceleration, event);
  }
};

void Interpreter::layerHook(Node* layer, const Script& script) {
  // The copy keeps the script alive after the field it came from is reassigned.
  Script keep = script;  // the body may replace itself
  // The body runs one level deeper than the caller and gets the layer as its node. That raised
  // depth is what keeps nested bodies from dispatching further events in case 10.
  if (keep) run(*keep, _depth + 1, layer);
}

// A layer's switches agree with the dispatcher: a switch on is a listener of
// the layer's own, of the kind and with the swallowing the layer says.
void Interpreter::checkLayer(Layer* layer) {
  EventDispatcher* dispatcher = _director->getEventDispatcher();
  // This is a snapshot of the listeners registered with this layer as their target, taken before
  // the switches are read.
  const std::vector<EventListener*> listeners = dispatcher->getListenersForTarget(layer);
  // Added during a dispatch, a listener waits for the dispatch to end.
  const bool settled = dispatcher->getDispatchDepth() == 0;
  // While any dispatch is running, every listener counts as held, because the target list is only
  // checked once the dispatcher is settled.
  auto holds = [&](EventListener* l) {
    return !settled || std::find(listeners.begin(), listeners.end(), l) != listeners.end();
  };
  if (layer->isTouchEnabled()) {
    EventListener* touch = layer->getTouchListener();
    check(touch && holds(touch), "a layer's touch switch is on without its listener");
    // The listener's type must follow the layer's touch mode: one-by-one or all-at-once.
    const bool oneByOne = layer->getTouchMode() == Layer::ONE_BY_ONE;
    check(touch->getType() ==
              (oneByOne ? EventListener::Type::TOUCH_ONE_BY_ONE : EventListener::Type::TOUCH_ALL_AT_ONCE),
          "a layer's touch listener is of another mode than the layer's");
    if (oneByOne) {
      // The cast is sound only because the type check above has already required a one-by-one
      // listener in this branch.
      check(static_cast<EventListenerTouchOneByOne*>(touch)->isSwallowTouches() == layer->isSwallowsTouches(),
            "a layer's touch listener swallows other than the layer says");
    }
  }
  // Outside a dispatch, the keypad switch needs at least one keyboard listener among the layer's
  // listeners. Which listener it is does not matter.
  if (layer->isKeypadEnabled() && settled) {
    bool keyboard = false;
    for (EventListener* l : listeners) keyboard |= l->getType() == EventListener::Type::KEYBOARD;
    check(keyboard, "a layer's keypad switch is on without a keyboard listener");
  }
  if (auto* menu = dynamic_cast<Menu*>(layer)) {
    MenuItem* selected = menu->getSelectedItem();
    // A menu that is waiting may not keep a selected item, and a selected item must still be a
    // child of the menu.
    if (menu->getState() == Menu::State::WAITING) check(selected == nullptr, "a waiting menu keeps a selected item");
    if (selected) check(selected->getParent() == menu, "a menu's selected item is not its child");
    // A menu not in the running scene must be back in the waiting state.
    if (!menu->isRunning()) check(menu->getState() == Menu::State::WAITING, "a menu out of the scene tracks a touch");
    // Only a finger on it, or a caller's own selected(), lights an item.
    for (Node* child : menu->getChildren()) {
      auto* item = dynamic_cast<MenuItem*>(child);
      // The menu's own selected item is left out. Any other lit item must have been lit by case
      // 13, which records it in _litByHand.
      if (item && item->isSelected() && item != selected) {
        check(_litByHand.count(item) != 0, "a menu item stays lit with no finger on it");
      }
    }
  }
}

// a picks the node, b % 20 picks the case, and c carries that case's parameters. Bits of b above
// the case choice are reused as further choices.
void Interpreter::stateCall(uint8_t a, uint8_t b, uint8_t c, Body& body) {
  // Because b runs up to 255, the results 18 and 19 also reach the composite-action default. For
  // example, b = 38 gives 18.
  switch (b % 20) {
    case 0: {  // positions, by each setter, read back by each getter
      Node* node = pick(a);
      if (!node) break;
      // w comes from b's high bits, so it can differ from v even though b % 20 is fixed. For
      // example, b = 40 keeps case 0 and gives number(5).
      const float v = number(c), w = number(b >> 3);
      // The top three bits of c pick the setter. Only the value 7 reaches the global Z order.
      switch ((c >> 5) & 7) {
        case 0: node->setPositionX(v); check(near(node->getPositionX(), v), "setPositionX is not read back"); break;
        case 1: node->setPositionY(v); check(near(node->getPositionY(), v), "setPositionY is not read back"); break;
        case 2: {
          node->setPosition(v, w);
          float x = 0, y = 0;
          node->getPosition(&x, &y);
          check(near(x, v) && near(y, w), "setPosition(x, y) is not read back");
          break;
        }
        case 3:
          node->setPositionZ(v);
          // A Z set alone must show up both by its own getter and as the z of the 3D position.
          check(near(node->getPositionZ(), v) && near(node->getPosition3D().z, v), "setPositionZ is not read back");
          break;
        case 4:
          node->setPositionZAlias(v);
          check(near(node->getPositionZAlias(), v), "setPositionZAlias is not read back");
          break;
        case 5: {
          // Giving x a different value from y and z lets a swapped component show up in the
          // read-back.
          node->setPosition3D(Vec3(w, v, v));
          const Vec3 p = node->getPosition3D();
          check(near(p.x, w) && near(p.y, v) && near(p.z, v), "setPosition3D is not read back");
          break;
        }
        case 6:
          node->setNormalizedPosition(Vec2(v, w));
          check(nearVec(node->getNormalizedPosition(), Vec2(v, w)), "a normalized position is not read back");
          break;
        default:
          node->setGlobalZOrder(v);
          check(near(node->getGlobalZOrder(), v), "a global Z order is not read back");
          break;
      }
      break;
    }
    case 1: {  // skews and rotations
      Node* node = pick(a);
      if (!node) break;
      const float v = number(c);
      // Bits 5 and 6 of c pick the kind of skew or rotation. The value 3 uses bit 5 of b to choose
      // between the X and Y aliases.
      switch ((c >> 5) & 3) {
        case 0: node->setSkewX(v); check(near(node->getSkewX(), v), "a skew X is not read back"); break;
        case 1: node->setSkewY(v); check(near(node->getSkewY(), v), "a skew Y is not read back"); break;
        case 2: {
          // Only x and z are given the value, so only x and z are compared. The y component is
          // left at zero.
          node->setRotation3D(Vec3(v, 0, v));
          const Vec3 r = node->getRotation3D();
          check(near(r.x, v) && near(r.z, v), "a 3D rotation is not read back");
          break;
        }
        default:
          if (b & 0x20) {
            node->setRotationSkewXAlias(v);
            check(near(node->getRotationSkewXAlias(), v), "a rotation skew X is not read back");
          } else {
            node->setRotationSkewYAlias(v);
            check(near(node->getRotationSkewYAlias(), v), "a rotation skew Y is not read back");
          }
          break;
      }
      break;
    }
    case 2: {  // transforms: each way there and back again
      Node* node = pick(a);
      if (!node) break;
      // With c odd, one entry of the node's own transform is shifted by 2 before it is set, so the
      // kept transform differs from the one the node computed.
      if (c & 1) {
        // A transform given by the caller is the one the node keeps.
        Mat4 given = node->getNodeToParentTransform();
        given.m[12] += 2;
        node->setNodeToParentTransform(given);
        check(node->getNodeToParentTransform() == given, "a transform set is not the node's");
      }
      // These four transforms are read after any set above, so the inverse checks cover a
      // transform the caller gave as well.
      const Mat4 toWorld = node->getNodeToWorldTransform();
      const Mat4 toNode = node->getWorldToNodeTransform();
      const Mat4 toParent = node->getNodeToParentTransform();
      const Mat4 fromParent = node->getParentToNodeTransform();
      (void)node->getParentToNodeAffineTransformAlias();
      (void)node->getNodeToParentAffineTransformAlias();
      (void)node->getNodeToWorldAffineTransformAlias();
      (void)node->getWorldToNodeAffineTransformAlias();
      // Well-conditioned and finite: a point taken there and back is where it was.
      bool sane = true;
      // Only flat transforms: a turn out of the plane takes a point off it.
      for (int i : {2, 3, 6, 7, 8, 9, 11}) sane &= toWorld.m[i] == 0 && toParent.m[i] == 0;
      // Every entry must be finite and below 1e4, and the determinant must lie between 1e-2 and
      // 1e4. Outside these bounds, round-off could exceed the tolerances used below.
      for (float m : toWorld.m) sane &= std::isfinite(m) && std::fabs(m) < 1e4f;
      const float det = toWorld.determinant();
      sane &= std::isfinite(det) && std::fabs(det) > 1e-2f && std::fabs(det) < 1e4f;
      for (float m : toParent.m) sane &= std::isfinite(m) && std::fabs(m) < 1e4f;
      const float pdet = toParent.determinant();
      sane &= std::isfinite(pdet) && std::fabs(pdet) > 1e-2f && std::fabs(pdet) < 1e4f;
      if (sane) {
        // The test point comes from c: x is c % 32 and y is c / 32. For example, c = 200 gives (8,
        // 6).
        const Vec2 p(static_cast<float>(c % 32), static_cast<float>(c / 32));
        const Vec2 back = node->convertToNodeSpace(node->convertToWorldSpace(p));
        check(std::fabs(back.x - p.x) < 0.05f && std::fabs(back.y - p.y) < 0.05f,
              "a point taken to the world and back moves");
        // A transform times its inverse must be the identity, for both the parent transform and
        // the world transform.
        const Mat4 one = toParent * fromParent;
        const Mat4 both = toWorld * toNode;
        for (int i = 0; i < 16; ++i) {
          // In a 4x4 matrix of 16 entries, the indices with i % 5 == 0 are 0, 5, 10 and 15, which
          // are the diagonal. Every other entry must be near zero.
          const float want = (i % 5 == 0) ? 1.0f : 0.0f;
          check(std::fabs(one.m[i] - want) < 1e-2f, "a node's transform and its inverse are not inverse");
          check(std::fabs(both.m[i] - want) < 1e-2f, "a node's world transform and its inverse are not inverse");
        }
      }
      break;
    }
    case 3: {  // what the caller hangs on a node
      Node* node = pick(a);
      if (!node) break;
      if (c & 1) {
        // An odd c only clears the user object and ends the case. The set and hold checks below
        // then do not run.
        node->setUserObject(nullptr);
        check(node->getUserObject() == nullptr, "a user object cleared stays");
        break;
      }
      // Something of its own: a node holding itself would never go.
      Ref* object = redFrame(c);
      // The count is read first so the check can prove that setUserObject added exactly one
      // reference.
      const unsigned before = object->getReferenceCount();
      node->setUserObject(object);
      const Node* constNode = node;
      check(node->getUserObject() == object && constNode->getUserObject() == object, "a user object is not kept");
      check(object->getReferenceCount() == before + 1, "a user object is not held once");
      // Only the pointer's identity is compared. The data behind it is never read through the
      // node.
      node->setUserData(&g_fix);
      check(node->getUserData() == &g_fix && constNode->getUserData() == &g_fix, "user data is not kept");
      break;
    }
    case 4: {  // names: set, found, removed
      Node* node = pick(a);
      Node* parent = pick(c);
      // Bits 5 and up of b pick one of the three names.
      const std::string name = kNames[(b >> 5) % 3];
      // The scene and letters keep their names. Any other picked node is renamed, even when no
      // parent is found.
      if (node && node != _scene && !isLetter(node)) node->setName(name);
      if (!parent) break;
      // A child found by name must carry that name and be a direct child of the parent it was
      // asked of.
      if (Node* found = parent->getChildByName(name)) {
        check(found->getName() == name && found->getParent() == parent, "a child found by name is not it");
      }
      if (c & 0x40) {
        parent->enumerateChildren("//" + name, [&](Node* n) {
          check(n->getName() == name, "a recursive name search finds another name");
          return false;
        });
      }
      // Labels are never used as the parent for removal. The top bit of c turns this part on.
      if (c & 0x80 && !dynamic_cast<Label*>(parent)) {
        Node* first = parent->getChildByName(name);
        if (first) {
          // The first match is retained and kept in _held, so it stays alive after removal and its
          // parent can still be read.
          first->retain();
          _held.push_back(first);
        }
        // The first of that name goes (unless a body run on its exit puts it back).
        const int calls = _calls;
        // The low bit of c is passed as the removal's cleanup flag.
        parent->removeChildByName(name, c & 1);
        check(!first || first->getParent() != parent || _calls != calls, "a child removed by name is still there");
      }
      break;
    }
    case 5: {  // cascades, colour multiplied by opacity, Z orders
      Node* node = pick(a);
      if (!node) break;
      switch ((c >> 5) & 3) {
        case 0:
          node->setCascadeOpacityEnabled(c & 1);
          if (!(c & 1)) {
            for (Node* child : allChildren(node)) {
              // Only nodes whose exact type is Tracked<Node> or Tracked<Sprite> are checked.
              // typeid does not match subclasses, so descendants with their own colour or opacity
              // handling are left out.
              if (typeid(*child) == typeid(Tracked<Node>) || typeid(*child) == typeid(Tracked<Sprite>)) {
                check(child->getDisplayedOpacity() == child->getOpacity(),
                      "a child keeps its parent's opacity after the parent stops cascading it");
              }
            }
          }
          break;
        case 1:
          node->setCascadeColorEnabled(c & 1);
          if (!(c & 1)) {
            for (Node* child : allChildren(node)) {
              if (typeid(*child) == typeid(Tracked<Node>) || typeid(*child) == typeid(Tracked<Sprite>)) {
                check(child->getDisplayedColor() == child->getColor(),
                      "a child keeps its parent's colour after the parent stops cascading it");
              }
            }
          }
          break;
        case 2: {
          node->setOpacityModifyRGB(c & 1);
          // Only sprites and atlas nodes must read the flag back, and labels are excluded even
          // though they match those types. A menu must always report false.
          const bool keeps = dynamic_cast<Sprite*>(node) || dynamic_cast<AtlasNode*>(node);
          if (keeps && !dynamic_cast<Label*>(node)) {
            check(node->isOpacityModifyRGB() == static_cast<bool>(c & 1), "opacity-modifies-colour is not read back");
          }
          if (dynamic_cast<Menu*>(node)) check(!node->isOpacityModifyRGB(), "a menu says it modifies colour");
          break;
        }
        default:
          if (node->getParent()) {
            // The Z order is c % 5 - 2, which ranges from -2 to 2. For example, c = 7 gives 0. The
            // arithmetic is done in int, so negative values come out right. Only nodes with a
            // parent are reordered.
            node->setLocalZOrderAlias(c % 5 - 2);
            check(node->getLocalZOrderAlias() == c % 5 - 2, "a local Z order is not read back");
            (void)node->getOrderOfArrival();
          }
          break;
      }
      break;
    }
    case 6: {  // the managers a node names, and its actions by tag
      Node* node = pick(a);
      if (!node) break;
      const Node* constNode = node;
      // Every picked node must name the director's dispatcher, scheduler and action manager,
      // through both the const and non-const getters.
      check(node->getEventDispatcher() == _director->getEventDispatcher(), "a node names another dispatcher");
      check(node->getScheduler() == _director->getScheduler() && constNode->getScheduler() == _director->getScheduler(),
            "a node names another scheduler");
      check(constNode->getActionManager() == _director->getActionManager(), "a node names another action manager");
      // The node is given back the same dispatcher, so its managers are unchanged afterwards.
      node->setEventDispatcher(_director->getEventDispatcher());
      // The tag is taken from the top two bits of c, so it is 0 to 3. A match must carry that tag
      // and have this node as its original target.
      if (Action* action = node->getActionByTag(c >> 6)) {
        check(action->getTag() == c >> 6 && action->getOriginalTarget() == node, "an action found by tag is not it");
      }
      break;
    }
    case 7: {  // a sprite shown a frame
      Sprite* sprite = pickOf<Sprite>(a);
      SpriteFrame* frame = nullptr;
      // Bits 4 and 5 of c pick the frame: a new red frame, one from the red file, the cache's
      // shared "fz.red" frame, or a clone of the sprite's current frame.
      switch ((c >> 4) & 3) {
        case 0: frame = redFrame(c); break;
        case 1:
          // The rect's x comes from c & 3 and the rotated flag from c & 8. The offset is (1, 0)
          // and the original size 6x6.
          frame = SpriteFrame::create(g_fix->redPng, Rect(c & 3, 0, 4, 4), c & 8, Vec2(1, 0), Size(6, 6));
          break;
        case 2: frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("fz.red"); break;
        default:
          if (sprite) frame = sprite->getSpriteFrame()->clone();
          break;
      }
      if (!frame) break;
      // The cache's frame is shared by every input: only others are changed.
      if ((c & 0x40) && ((c >> 4) & 3) != 2) {
        // Points and pixels agree (a content scale of 1).
        frame->setRectInPixels(Rect(0, 0, 2 + (c & 3), 4));
        check(frame->getRect().equals(frame->getRectInPixels()), "a frame's rect is not its rect in pixels");
        frame->setOffsetInPixels(Vec2(c & 1, 0));
        check(frame->getOffset().equals(frame->getOffsetInPixels()), "a frame's offset is not its offset in pixels");
        frame->setOriginalSizeInPixels(Size(8, 8));
        frame->setOriginalSize(Size(8, 8));
        check(frame->getOriginalSize().equals(frame->getOriginalSizeInPixels()),
              "a frame's size is not its size in pixels");
        frame->setRotated(c & 2);
        frame->setRect(Rect(1, 1, 3, 3));
        frame->setOffset(Vec2::ZERO);
      }
      (void)frame->getTextureFilename();
      // A sprite in a batch is only framed when the frame's texture is the batch's own texture.
      // This is why the frame is built before that test.
      if (!mayFrame(sprite, sprite && isLetter(sprite), frame->getTexture())) break;
      // c & 4 chooses the setter and c & 8 the getter, so every pairing of the two setters with
      // the two getters is reached.
      if (c & 4) sprite->setSpriteFrameAlias(frame);
      else sprite->setSpriteFrame(frame);
      // A sprite given a frame must show it, and must take its rect and rotation from it.
      check(sprite->isFrameDisplayed(frame), "a sprite does not show the frame it was given");
      check(sprite->getTextureRect().equals(frame->getRect()) && sprite->isTextureRectRotated() == frame->isRotated(),
            "a sprite's rect is not its frame's");
      SpriteFrame* shown = (c & 8) ? sprite->getSpriteFrameAlias() : sprite->getSpriteFrameAlias2();
      check(sprite->isFrameDisplayed(shown), "a sprite's own frame is not what it shows");
      (void)sprite->getOffsetPosition();
      (void)sprite->isInsideBounds();
      break;
    }
    case 8: {  // sprites made from files, frames and frame names
      Node* parent = pick(a);
      // The sprite is made with new and then initialised, so each init path can be checked for
      // success. It is autoreleased and tracked whether or not its init succeeded.
      auto* sprite = new Tracked<Sprite>();
      bool made = false;
      switch ((c >> 4) & 3) {
        // The rect width is 4 plus c & 3, so from 4 to 7.
        case 0: made = sprite->initWithFile(g_fix->redPng, Rect(0, 0, 4 + (c & 3), 4)); break;
        // An odd c asks for "fz.red", which these checks require the cache to hold. An even c asks
        // for "fz.none", which they require it to lack.
        case 1: made = sprite->initWithSpriteFrameName(c & 1 ? "fz.red" : "fz.none"); break;
        case 2: {
          // This second sprite is made only to check the create path keeps the rect it was given.
          // It is never added.
          Sprite* other = Sprite::create(g_fix->redPng, Rect(1, 1, 3, 3));
          check(other && other->getTextureRect().equals(Rect(1, 1, 3, 3)), "a sprite from a file has another rect");
          made = sprite->initWithTexture(g_fix->red);
          break;
        }
        default: {
          Sprite* other = Sprite::createWithSpriteFrameName(c & 1 ? "fz.red" : "fz.none");
          check((other != nullptr) == static_cast<bool>(c & 1), "a sprite is made from a frame name the cache lacks");
          made = sprite->initWithTexture(g_fix->blue);
          break;
        }
      }
      // A failed init by name must match an even c. The sprite then falls back to the red texture
      // so it is still usable.
      if (((c >> 4) & 3) == 1) {
        check(made == static_cast<bool>(c & 1), "a sprite takes a frame name the cache lacks");
        if (!made) made = sprite->initWithTexture(g_fix->red);
      }
      sprite->autorelease();
      track(sprite);
      // Nothing here flips in X, so X must read false. Y follows c & 4.
      sprite->setFlippedY(c & 4);
      check(!sprite->isFlippedX() && sprite->isFlippedY() == static_cast<bool>(c & 4),
            "a sprite's flips are not read back");
      // Only a sprite whose init succeeded is added, and only where mayAdd allows it.
      if (made && mayAdd(parent, sprite)) parent->addChild(sprite);
      break;
    }
    case 9: {  // animations by name, a sprite shown one of their frames
      AnimationCache* cache = AnimationCache::getInstance();
      if (c & 1) {
        Vector<SpriteFrame*> frames;
        // 1 + (c >> 5) frames are made, so from 1 to 8. Their rects come from c, c + 1 and so on,
        // and the uint8_t cast wraps these values.
        for (int i = 0; i < 1 + (c >> 5); ++i) frames.pushBack(redFrame(static_cast<uint8_t>(c + i)));
        // The loops given here are 1 or 3. They are overwritten with 2 below, and the check
        // expects 2.
        Animation* animation = Animation::createWithSpriteFrames(frames, 0.1f, 1 + (c & 2));
        animation->getFrame(0)->setDelayUnits(2);
        animation->addSpriteFrame(redFrame(3));
        animation->setDelayPerUnit(0.05f);
        animation->setLoops(2);
        // One more frame than given is expected, because of the frame added below. Asking for the
        // index just past the end must return null.
        check(animation->getFrames().size() == frames.size() + 1 && animation->getLoops() == 2 &&
                  animation->getFrame(frames.size() + 1) == nullptr,
              "an animation's frames are not those given");
        check(animation->getFrame(0)->getDelayUnits() == 2 && animation->getDelayPerUnit() == 0.05f,
              "an animation's delays are not those given");
        // The duration must equal the total delay units times 0.05. For example, 5 units last 0.25
        // seconds.
        check(near(animation->getDuration(), animation->getTotalDelayUnits() * 0.05f),
              "an animation lasts other than its units");
        // Adding again under "fz.anim" must make the new animation the one found.
        cache->addAnimation(animation, "fz.anim");
        check(cache->getAnimation("fz.anim") == animation, "an animation added is not found");
      } else if (c & 2) {
        cache->removeAnimation("fz.anim");
        check(cache->getAnimation("fz.anim") == nullptr, "an animation removed is still found");
      }
      Sprite* sprite = pickOf<Sprite>(a);
      // Frames from the animation cut the red sheet, so the red texture is the one a batch must
      // match.
      if (!mayFrame(sprite, sprite && isLetter(sprite), g_fix->red)) break;
      // The index is (c >> 4) % 5 - 1, which ranges from -1 to 3. For example, c = 0x50 gives -1.
      // Out-of-range indices and the name "fz.none" are asked for as well.
      const ssize_t index = static_cast<ssize_t>(c >> 4) % 5 - 1;
      sprite->setSpriteFrameFromAnimation(c & 4 ? "fz.anim" : "fz.none", index);
      Animation* animation = cache->getAnimation("fz.anim");
      // The shown frame is checked only when the real name was used, the animation exists and the
      // index names an existing frame.
      if ((c & 4) && animation && index >= 0 && animation->getFrame(static_cast<size_t>(index))) {
        check(sprite->isFrameDisplayed(animation->getFrame(static_cast<size_t>(index))->getSpriteFrame()),
              "a sprite does not show the animation's frame it was given");
      }
      break;
    }
    case 10: {  // layers: their switches, and handlers running bodies
      // Bits 4 to 6 of c pick the action. The value 0 makes a new layer, 1 to 4 flip a switch, and
      // 5 to 7 set a hook from a body.
      const uint8_t what = (c >> 4) % 8;
      if (what == 0) {
        auto* layer = new HookedLayer();
        layer->init();
        layer->setContentSize(Size(32, 32));
        layer->autorelease();
        track(layer);
        Node* parent = pick(a);
        // A new layer is added only when c is even. An odd c leaves it tracked but unattached.
        if (!(c & 1) && mayAdd(parent, layer)) parent->addChild(layer);
        break;
      }
      auto* layer = pickOf<Layer>(a);
      if (!layer) {
        // When there is no layer, cases 5 to 7 still take their body, just as they would with one.
        if (what >= 5) body();
        break;
      }
      auto* hooked = dynamic_cast<HookedLayer*>(layer);
      switch (what) {
        case 1: layer->setTouchEnabled(c & 1); break;
        case 2: layer->setTouchMode(c & 1 ? Layer::ONE_BY_ONE : Layer::ALL_AT_ONCE); break;
        case 3: layer->setSwallowsTouches(c & 1); break;
        case 4: layer->setKeypadEnabled(c & 1); break;
        case 5: {
          Script script = body();
          // Only a HookedLayer keeps the script. A plain layer still gets its switch turned on.
          if (hooked) hooked->onTouch = script;
          layer->setTouchEnabled(true);
          break;
        }
        case 6: {
          Script script = body();
          if (hooked) hooked->onKey = script;
          layer->setKeyboardEnabled(true);
          // The event is dispatched only at depth 0. Hooks run bodies one level deeper, so a
          // hook's body never dispatches again.
          if (_depth == 0) {
            EventKeyboard press(EventKeyboard::KeyCode::KEY_BACK, true);
            _director->getEventDispatcher()->dispatchEvent(&press);
          }
          break;
        }
        default: {
          Script script = body();
          if (hooked) hooked->onTilt = script;
          // An even c turns the accelerometer on, and an odd c turns it off. The interval is set
          // either way.
          layer->setAccelerometerEnabled(!(c & 1));
          layer->setAccelerometerInterval(1 / 30.0);
          if (_depth == 0) {
            Acceleration acceleration;
            // Only x is set before the tilt is dispatched to the event dispatcher.
            acceleration.x = 0.5;
            EventAcceleration tilt(acceleration);
            _director->getEventDispatcher()->dispatchEvent(&tilt);
          }
          break;
        }
      }
      // Every layer reaching here, whatever switch was changed, is checked against the
      // dispatcher's listeners.
      checkLayer(layer);
      break;
    }
    case 11: {  // colour and gradient layers
      if (c & 1) {
        auto* gradient = new Tracked<LayerGradient>();
        // The start colour is opaque red. The end colour is blue with alpha c. The vector's x is 1
        // when c & 2 is set, and its y is -1.
        gradient->initWithColor(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, c), Vec2(c & 2 ? 1 : 0, -1));
        gradient->autorelease();
        track(gradient);
        gradient->setContentSize(Size(16, 16));
        // These opacities replace those given at init. The checks below expect 200 and c.
        gradient->setStartOpacity(200);
        gradient->setEndOpacity(c);
        gradient->setCompressedInterpolation(c & 4);
        check(gradient->getStartOpacity() == 200 && gradient->getEndOpacity() == c &&
                  gradient->isCompressedInterpolation() == static_cast<bool>(c & 4),
              "a gradient's opacities are not read back");
        // Only the RGB parts are compared. The alphas are read through the opacity getters
        // instead.
        check(gradient->getStartColor() == Color3B(255, 0, 0) && gradient->getEndColor() == Color3B(0, 0, 255),
              "a gradient's colours are not read back");
        check(gradient->getVector().equals(Vec2(c & 2 ? 1 : 0, -1)), "a gradient's vector is not read back");
        Node* parent = pick(a);
        if (mayAdd(parent, gradient)) parent->addChild(gradient);
        // A gradient made through create is checked for its end colour and then left unused.
        LayerGradient* plain = LayerGradient::create(Color4B(1, 2, 3, 4), Color4B(5, 6, 7, 8), Vec2(0, 1));
        check(plain && plain->getEndColor() == Color3B(5, 6, 7), "a gradient made is not the one asked for");
        break;
      }
      auto* layer = pickOf<LayerColor>(a);
      if (!layer) break;
      layer->setBlendFunc(c & 2 ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_PREMULTIPLIED);
      check(layer->getBlendFunc() == (c & 2 ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_PREMULTIPLIED),
            "a colour layer's blend is not read back");
      // The width is c >> 3, from 0 to 31, and the height is 8. For example, c = 0x50 gives a 10
      // by 8 content size.
      const Size size(static_cast<float>(c >> 3), 8);
      layer->setContentSize(size);
      // The corners are the content's: (0, 0), (w, 0), (0, h), (w, h).
      const Vec2 corners[4] = {Vec2(0, 0), Vec2(size.width, 0), Vec2(0, size.height), Vec2(size.width, size.height)};
      for (int i = 0; i < 4; ++i) {
        check(layer->getCornerPosition(i).equals(corners[i]), "a colour layer's corner is not its size's");
      }
      if (!dynamic_cast<LayerGradient*>(layer)) {
        // For a plain colour layer, every corner's alpha must be the displayed opacity divided by
        // 255. Gradients are skipped because their corners differ.
        const Color4F& corner = layer->getCornerColor(c % 4);
        check(near(corner.a, layer->getDisplayedOpacity() / 255.0f), "a colour layer's corner has another opacity");
      }
      // Out of 0-3 is refused, never read past the corners.
      (void)layer->getCornerColor(4 + c);
      (void)layer->getCornerPosition(-1);
      (void)layer->getTransformedCorner(c % 6);
      break;
    }
    case 12: {  // menus: enabled, their state, a finger dragged across
      auto* menu = pickOf<Menu>(a);
      if (!menu) break;
      // The enabled switch must read back as set.
      menu->setEnabled(c & 1);
      check(menu->isEnabled() == static_cast<bool>(c & 1), "a menu's enabled switch is not read back");
      // The menu is asked to modify colour, but checkLayer's menu branch and case 5 require a menu
      // to still report false.
      menu->setOpacityModifyRGB(true);
      // The drag runs only at top depth, only when c & 2 is set, and only on a menu with at least
      // one child.
      if (_depth == 0 && (c & 2) && !menu->getChildren().empty()) {
        // Begin on an item, move off it and back, then end or cancel.
        Node* item = menu->getChildren().at(c % menu->getChildren().size());
        // The touch aims at the centre of the child's content, in world coordinates.
        const Vec2 at = item->convertToWorldSpace(Vec2(item->getContentSize().width / 2, item->getContentSize().height / 2));
        if (!std::isfinite(at.x) || !std::isfinite(at.y)) break;
        // Window pixels, y down; an even y keeps the one touch id.
        const auto x = static_cast<uint8_t>(std::fmin(std::fmax(at.x, 0.0f), kWindow - 1.0f));
        const auto y = static_cast<uint8_t>(static_cast<int>(std::fmin(std::fmax(kWindow - at.y, 0.0f), kWindow - 1.0f)) & ~1);
        touch(x, y, 0);
        // The middle move goes to the mirrored x, away from the item, and the next move comes back
        // to it.
        touch(static_cast<uint8_t>(kWindow - 1 - x), y, 1);
        touch(x, y, 1);
        // An even bit 2 of c ends the touch, and an odd one cancels it.
        touch(x, y, c & 4 ? 3 : 2);
      }
      checkLayer(menu);
      break;
    }
    case 13: {  // menu items: selection, rect, images from frames
      // An odd c builds a new image item with one state given a red frame. An even c toggles the
      // selection of an existing item instead.
      if (c & 1) {
        auto* item = new Tracked<MenuItemImage>();
        item->init();
        item->autorelease();
        track(item);
        SpriteFrame* frame = redFrame(c);
        // Bits 1 and 2 of c pick the state. The values 2 and 3 both set the disabled image.
        switch ((c >> 1) & 3) {
          case 0: item->setNormalSpriteFrame(frame); break;
          case 1: item->setSelectedSpriteFrame(frame); break;
          default: item->setDisabledSpriteFrame(frame); break;
        }
        Node* image = ((c >> 1) & 3) == 0   ? item->getNormalImage()
                      : ((c >> 1) & 3) == 1 ? item->getSelectedImage()
                                            : item->getDisabledImage();
        auto* sprite = dynamic_cast<Sprite*>(image);
        check(sprite && sprite->isFrameDisplayed(frame), "a menu item's image does not show its frame");
        Node* parent = pick(a);
        if (mayAdd(parent, item)) parent->addChild(item);
        break;
      }
      auto* item = pickOf<MenuItem>(a);
      if (!item) break;
      // Lighting by hand is recorded in _litByHand, which is what lets checkLayer accept a lit
      // item that is not the menu's selection.
      if (c & 2) {
        item->selected();
        _litByHand.insert(item);
      } else {
        item->unselected();
        _litByHand.erase(item);
      }
      check(item->isSelected() == static_cast<bool>(c & 2), "a menu item's selection is not read back");
      const Rect rect = item->rect();
      // A NaN width in the rect is accepted. Any other width must equal the item's content width.
      check(std::isnan(rect.size.width) || near(rect.size.width, item->getContentSize().width),
            "a menu item's rect is not its size");
      break;
    }
    case 14: {  // protected children: added, reordered, removed
      auto* owner = pickOf<ProtectedNode>(a);
      if (!owner) {
        // When no protected node is picked, a fresh one is made to check that it starts without
        // protected children.
        ProtectedNode* spare = ProtectedNode::create();
        check(spare && spare->getProtectedChildren().empty(), "a protected node is made with children");
        break;
      }
      // (c >> 4) % 6 picks the operation. The value 5 and the bit patterns that map past it set
      // the cascade switches.
      switch ((c >> 4) % 6) {
        case 0: {
          Node* child = pick(c);
          // The Z order is c % 3 - 1, so from -1 to 1. The child is added only if mayAddProtected
          // allows it.
          if (mayAddProtected(owner, child)) owner->addProtectedChild(child, c % 3 - 1);
          break;
        }
        // The tag is c % 4 - 1, from -1 to 2, and c & 8 is the cleanup flag.
        case 1: owner->removeProtectedChildByTag(c % 4 - 1, c & 8); break;
        case 2: owner->removeAllProtectedChildren(); break;
        case 3:
          if (!owner->getProtectedChildren().empty()) {
            Node* child = owner->getProtectedChildren().at(c % owner->getProtectedChildren().size());
            // The reordered child's local Z order must then read c % 5 - 2.
            owner->reorderProtectedChild(child, c % 5 - 2);
            check(child->getLocalZOrder() == c % 5 - 2, "a protected child's Z order is not read back");
          }
          break;
        case 4:
          // A normal child is preferred. Only when there are none is the first protected child
          // passed to the same reorderChild.
          if (!owner->getChildren().empty()) {
            Node* child = owner->getChildren().at(c % owner->getChildren().size());
            owner->reorderChild(child, c % 5 - 2);
          } else if (!owner->getProtectedChildren().empty()) {
            // Either list's child may be reordered this way.
            owner->reorderChild(owner->getProtectedChildren().at(0), c % 5 - 2);
          }
          break;
        default:
          owner->setCascadeOpacityEnabled(c & 1);
          owner->setCascadeColorEnabled(c & 2);
          break;
      }
      break;
    }
    case 15: {  // render textures' clear values
      auto* rt = pickOf<TrackedRenderTexture>(a);
      if (!rt) break;
      // The clear colour's red part comes from c, with blue at 1 and alpha at 0.5, so each c gives
      // a distinct colour to read back.
      const Color4F colour(c / 255.0f, 0, 1, 0.5f);
      rt->setClearColor(colour);
      rt->setClearDepth(0.5f);
      rt->setClearStencil(c);
      rt->setKeepMatrix(c & 1);
      check(rt->getClearColor() == colour && rt->getClearDepth() == 0.5f && rt->getClearStencil() == c &&
                rt->isKeepMatrix() == static_cast<bool>(c & 1),
            "a render texture's clear values are not read back");
      (void)rt->isAutoDraw();
      (void)rt->getClearFlags();
      (void)rt->getFullViewport();
      // A render texture reaching here must hold a non-zero framebuffer.
      check(rt->getFramebuffer() != 0, "a render texture has no framebuffer");
      (void)rt->getDepthRenderbuffer();
      switch ((c >> 1) & 3) {
        case 0:
          // Both overloads, with five and six arguments, are run. strokes is then set back to zero
          // after each clear.
          rt->beginWithClear(0, 0, 0, 0, 1);
          rt->end();
          rt->strokes = 0;
          break;
        case 1:
          rt->beginWithClear(0, 0, 0, 0, 1, 0);
          rt->end();
          rt->strokes = 0;
          break;
        // Only the stencil is cleared, with the value c.
        case 2: rt->clearStencil(c); break;
        default: break;
      }
      break;
    }
    case 16: {  // draw nodes' vertices
      auto* draw = pickOf<DrawNode>(a);
      if (!draw) break;
      // The count is read first, so a drawn polygon can be shown to add to it.
      const int before = draw->getVertexCount();
      const Vec2 square[4] = {Vec2(0, 0), Vec2(4, 0), Vec2(4, 4), Vec2(0, 4)};
      if (c & 1) {
        draw->clear();
        check(draw->getVertexCount() == 0, "a cleared draw node keeps vertices");
      } else {
        // A 4x4 square is filled red with a zero-width transparent border.
        draw->drawPolygon(square, 4, Color4F(1, 0, 0, 1), 0, Color4F(0, 0, 0, 0));
        check(draw->getVertexCount() > before, "a polygon drawn adds no vertices");
      }
      // After either a clear or a draw, the count must fit the capacity. A non-zero count must
      // come with a vertex array.
      check(draw->getCapacity() >= draw->getVertexCount(), "a draw node holds more vertices than room");
      check(draw->getVertexCount() == 0 || draw->getVertices() != nullptr, "a draw node's vertices are missing");
      draw->setBlendFunc(c & 2 ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_NON_PREMULTIPLIED);
      check(draw->getBlendFunc() == (c & 2 ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_NON_PREMULTIPLIED),
            "a draw node's blend is not read back");
      break;
    }
    case 17: {  // atlas nodes: their grid, colour and blend
      auto* atlas = pickOf<LabelAtlas>(a);
      if (!atlas) break;
      // A label atlas must have a grid of at least one item per row and per column.
      check(atlas->getItemsPerRow() > 0 && atlas->getItemsPerColumn() > 0, "an atlas node has an empty grid");
      atlas->setOpacityModifyRGB(c & 1);
      check(atlas->isOpacityModifyRGB() == static_cast<bool>(c & 1), "an atlas node's colour mode is not read back");
      atlas->setColor(Color3B(c, 0, 0));
      check(atlas->getColor() == Color3B(c, 0, 0), "an atlas node's colour is not read back");
      atlas->setBlendFunc(BlendFunc::ADDITIVE);
      check(atlas->getBlendFunc() == BlendFunc::ADDITIVE, "an atlas node's blend is not read back");
      // Setting the atlas's own texture again must be accepted.
      if (c & 2) atlas->setTexture(atlas->getTexture());
      break;
    }
    default: {  // composite actions and their parts
      Node* node = pick(a);
      // Letters get no actions.
      if (!node || isLetter(node)) break;
      fresh(node);
      // The move's x is c & 7 and its y is 1. The delta must read back the same.
      auto* move = MoveBy::create(0.05f, Vec2(c & 7, 1));
      check(move->getPositionDelta() == Vec2(c & 7, 1), "a move's delta is not read back");
      // A FadeIn must target 255 and a FadeOut must target 0, whichever one c & 2 picks.
      FadeTo* fade = c & 2 ? static_cast<FadeTo*>(FadeIn::create(0.05f)) : FadeOut::create(0.05f);
      check(fade->getToOpacity() == (c & 2 ? 255 : 0), "a fade's opacity is not its kind's");
      auto* rotate = RotateBy::createWithVec3(0.05f, Vec3(0, 0, c));
      // The sequence lasts 0.1 seconds, 0.05 for the move plus 0.05 for the fade, while the
      // rotation lasts 0.05 seconds.
      auto* seq = Sequence::createWithTwoActions(move, fade);
      check(seq->getAction(0) == move && seq->getAction(1) == fade, "a sequence's parts are not those given");
      (void)seq->getSplit();
      auto* spawn = Spawn::createWithTwoActions(seq, rotate);
      // The shorter part is padded to the spawn's length.
      check(spawn->getFirst() == seq && spawn->getSecond() != rotate, "a spawn's parts are not those given");
      check(near(spawn->getSecond()->getDuration(), spawn->getDuration()), "a spawn's parts last other than it");
      auto* eased = EaseSineIn::create(spawn);
      check(eased->getInnerAction() == spawn, "an eased action's inner action is not the one given");
      Action* top = eased;
      // Bit 6 of c wraps the eased action to repeat forever. Either way, the outermost action is
      // the one that is tagged and run.
      if (c & 0x40) {
        auto* forever = RepeatForever::create(eased);
        check(forever->getInnerAction() == eased, "a repeated action's inner action is not the one given");
        top = forever;
      }
      if (c & 0x80) {
        // The remove-self action is built only to check its cleanup flag. It is never run.
        auto* remove = RemoveSelf::create(c & 1);
        check(remove->isCleanup() == static_cast<bool>(c & 1), "a remove-self's cleanup is not read back");
        (void)remove;
      }
      (void)move->isFirstTick();
      // The tag 2 is set just before running, so the lookup that follows must find an action under
      // it.
      top->setTag(2);
      node->runAction(top);
      check(node->getActionByTag(2) != nullptr, "an action run is not found by its tag");
      break;
    }
  }
}

}  // namespace fuzzscene
}  // namespace vane
