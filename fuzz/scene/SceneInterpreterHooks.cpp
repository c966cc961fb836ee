// Hooks that change the tree from where the engine least expects it: draw
// overrides that remove their node or a sibling or leave a render texture
// begun (inside a stencil clip or an auto-drawn render texture), children
// whose own enter or exit moves their parent (in either child list), letter
// sprites, captions and nine-slice slices whose hooks remove or change their
// owners while a public call of the owner runs, and focus callbacks that
// close the dialog the focus search walks.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "SceneInterpreter.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/text/Label.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Scale9Sprite.h"

namespace vane {
namespace fuzzscene {

namespace {

// A node whose draw runs a hook (called as a copy: it may replace itself).
class DrawHookNode : public Tracked<Node> {
 public:
  std::function<void()> onDraw;
  void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override {
    Tracked<Node>::draw(renderer, transform, flags);
    const std::function<void()> hook = onDraw;
    if (hook) hook();
  }
};

// Holds a reference for as long as the hook that captures it.
std::shared_ptr<Ref> holdFor(Ref* ref) {
  ref->retain();
  return std::shared_ptr<Ref>(ref, [](Ref* r) { r->release(); });
}

// One of a label's public calls that lay it out when it is dirty.
void askLabel(Label* label, int which) {
  switch (which % 5) {
    case 0:
      label->getContentSize();
      break;
    case 1:
      label->getStringNumLines();
      break;
    case 2:
      label->getLetter(0);
      break;
    case 3:
      label->getStringLength();
      break;
    default:
      label->getBoundingBox();
      break;
  }
}

}  // namespace

// The node if the fuzzer still lists it; null once it went.
Node* Interpreter::listed(Node* node) const {
  if (!node) return nullptr;
  return std::find(_slots.begin(), _slots.end(), node) != _slots.end() ? node : nullptr;
}

// What a hook of `self` does to `owner` (its label, its widget, its
// nine-slice sprite): remove it, run a body as it, or one of the owner's
// calls that lay it out again.
std::function<void()> Interpreter::ownerHook(Node* owner, uint8_t kind, uint8_t c, const Script& script) {
  const int depth = _depth + 1;
  // Once, as a game's hook that closes something would: one that acted on
  // every call could move or rebuild its owner for ever.
  auto done = std::make_shared<bool>(false);
  return [this, owner, kind, c, script, depth, done] {
    if (_tearingDown || *done) return;
    *done = true;
    Node* live = listed(owner);
    if (!live) return;
    switch (kind % 4) {
      case 0:
        if (live != _scene) live->removeFromParentAndCleanup(c & 1);
        break;
      case 1:
        if (auto* label = dynamic_cast<Label*>(live)) label->setString(kTexts[c % 8]);
        else if (live != _scene) live->removeFromParentAndCleanup(false);
        break;
      case 2:
        if (script) run(*script, depth, live);
        break;
      default:
        if (auto* label = dynamic_cast<Label*>(live)) {
          applyFont(label, c);
        } else if (auto* nine = dynamic_cast<extension::Scale9Sprite*>(live)) {
          nine->setInsetLeft(static_cast<float>(c & 3));
        }
        break;
    }
  };
}

void Interpreter::hookCall(uint8_t a, uint8_t b, uint8_t c, Body& body) {
  switch (b & 7) {
    case 0: {  // a draw override that changes the tree
      Node* parent = pick(a);
      const int kind = (b >> 3) & 3;
      Script script = kind == 0 ? body() : nullptr;
      auto* node = new DrawHookNode();
      node->autorelease();
      track(node);
      const int depth = _depth + 1;
      const bool cleanup = c & 1;
      node->onDraw = [this, node, kind, script, depth, cleanup] {
        if (_tearingDown) return;
        Node* parent = node->getParent();
        switch (kind) {
          case 0:
            if (script) run(*script, depth, node);
            break;
          case 1:
            node->removeFromParentAndCleanup(cleanup);
            break;
          case 2:
            // The first sibling, drawn before it or not.
            if (parent && !parent->getChildren().empty() && parent->getChildren().at(0) != node &&
                !isLetter(parent->getChildren().at(0))) {
              parent->getChildren().at(0)->removeFromParentAndCleanup(cleanup);
            }
            break;
          default:
            // A sibling added: the same frame's visit may reach it.
            if (parent && parent != node && parent->getChildrenCount() < 8 && !dynamic_cast<Label*>(parent) &&
                !dynamic_cast<SpriteBatchNode*>(parent)) {
              auto* added = new Tracked<Node>();
              added->autorelease();
              track(added);
              parent->addChild(added, cleanup ? -1 : 1);
            }
            break;
        }
      };
      if (mayAdd(parent, node)) parent->addChild(node, (c >> 1) % 3 - 1);
      break;
    }
    case 1: {  // a begin left open inside another group
      Node* parent = pick(a);
      Node* group = nullptr;
      if (c & 1) {
        auto* layout = new Tracked<ui::Layout>();
        layout->init();
        layout->autorelease();
        layout->setContentSize(Size(24, 24));
        layout->setClippingType(ui::Layout::ClippingType::STENCIL);
        layout->setClippingEnabled(true);
        group = track(layout);
      } else {
        TrackedRenderTexture* outer = makeRenderTexture(c | 0x10);
        outer->setAutoDraw(true);
        group = outer;
      }
      TrackedRenderTexture* inner = makeRenderTexture(c >> 1);
      auto* node = new DrawHookNode();
      node->autorelease();
      track(node);
      std::shared_ptr<Ref> held = holdFor(inner);
      const bool stroke = c & 0x40;
      node->onDraw = [this, held, stroke] {
        if (_tearingDown) return;
        auto* rt = static_cast<RenderTexture*>(held.get());
        if (stroke) rt->beginWithClear(0, 0, 0, 0);
        else rt->begin();
        g_fix->stroke->visit();
      };
      group->addChild(node);
      if (mayAdd(parent, group)) parent->addChild(group);
      break;
    }
    case 2: {  // a child whose own enter or exit moves its parent
      Node* node = pick(a);
      if (!node || node == _scene || isLetter(node)) break;
      const uint8_t target = c;
      const bool onExit = b & 8;
      auto done = std::make_shared<bool>(false);  // once: moving on every enter would never end
      auto move = [this, node, target, done] {
        if (_tearingDown || *done) return;
        *done = true;
        // The node is held by the engine while its own hook runs.
        Node* parent = listed(node->getParent());
        Node* to = nullptr;
        for (size_t i = 0, n = _slots.size(); i < n && !to; ++i) to = _slots[(target + i) % n];
        if (!parent || parent == _scene || !to || isAncestorOrSelf(parent, to)) return;
        RefHold holdParent(parent), holdTo(to);
        parent->removeFromParentAndCleanup(false);
        if (mayAdd(to, parent)) to->addChild(parent);
      };
      if (onExit) node->setOnExitCallback(move);
      else node->setOnEnterCallback(move);
      // Under a protected node of its own, the protected list's walk meets it.
      if (b & 0x10) {
        auto* holder = new Tracked<ProtectedNode>();
        holder->autorelease();
        track(holder);
        if (node->getParent()) {
          RefHold hold(node);
          node->removeFromParentAndCleanup(false);
          if (mayAddProtected(holder, node)) holder->addProtectedChild(node);
        } else if (mayAddProtected(holder, node)) {
          holder->addProtectedChild(node);
        }
        Node* parent = pick(b >> 5);
        if (mayAdd(parent, holder)) parent->addChild(holder);
      }
      break;
    }
    case 3: {  // a letter whose hook changes or removes its label
      auto* label = pickOf<Label>(a);
      if (!label || !listed(label)) break;
      const uint8_t kind = (b >> 3) & 3;
      Script script = kind == 2 ? body() : nullptr;
      Sprite* letter = label->getLetter(c % 8);
      if (!letter) break;
      if (!isLetter(letter) && _letters.size() < 8) {
        letter->retain();
        _letters.insert(letter);
      }
      if (b & 0x20) letter->setOnEnterCallback(ownerHook(label, kind, c, script));
      else letter->setOnExitCallback(ownerHook(label, kind, c, script));
      // Laid out again now, with the letter's hook running inside the call.
      if (b & 0x40) {
        label->setString(kTexts[(c >> 3) % 8]);
        askLabel(label, (b >> 7) | ((c >> 6) << 1));
      }
      break;
    }
    case 4: {  // a caption whose hook removes its owner
      Node* owner = pick(a);
      if (!owner || owner == _scene || !listed(owner)) break;
      const uint8_t kind = (b >> 3) & 3;
      Script script = kind == 2 ? body() : nullptr;
      auto* caption = new Tracked<Label>();
      caption->autorelease();
      track(caption);
      applyFont(caption, c >> 4);
      caption->setString(kTexts[c % 8]);
      if (b & 0x20) caption->setOnEnterCallback(ownerHook(owner, kind, c, script));
      else caption->setOnExitCallback(ownerHook(owner, kind, c, script));
      if (mayAdd(owner, caption)) owner->addChild(caption);
      break;
    }
    case 5: {  // a slice whose hook removes or changes its nine-slice sprite
      auto* nine = pickOf<extension::Scale9Sprite>(a);
      if (!nine || !listed(nine)) break;
      const uint8_t kind = (b >> 3) & 3;
      Script script = kind == 2 ? body() : nullptr;
      if (Sprite* slice = nine->getSlice(c % 9)) {
        if (b & 0x20) slice->setOnEnterCallback(ownerHook(nine, kind, c, script));
        else slice->setOnExitCallback(ownerHook(nine, kind, c, script));
      }
      switch (b >> 6) {
        case 0:
          nine->setCapInsets(Rect(static_cast<float>(c & 3), static_cast<float>((c >> 2) & 3), 2, 2));
          break;
        case 1:
          nine->setInsetTop(static_cast<float>(c & 3));
          break;
        case 2:
          nine->setSpriteFrame(
              SpriteFrame::createWithTexture(c & 1 ? g_fix->blue : g_fix->red, Rect(0, 0, 8, 8), false, Vec2::ZERO,
                                             Size(8, 8)));
          break;
        default:
          break;  // the next frame, or a later call, runs the hook
      }
      break;
    }
    case 6: {  // a label's public calls
      auto* label = pickOf<Label>(a);
      if (!label) break;
      switch ((b >> 3) & 7) {
        case 0:
          label->setString(kTexts[c % 8]);
          break;
        case 1:
          label->removeAllChildrenWithCleanup(c & 1);
          break;
        case 2:
          label->setBMFontFilePath(c & 1 ? g_fix->fntOnePage : g_fix->dir + "/absent.fnt");
          break;
        default:
          break;
      }
      askLabel(label, c >> 5);
      break;
    }
    default: {  // a focus callback that closes the dialog searched
      Node* parent = pick(a);
      if (!parent) break;
      auto* dialog = new Tracked<Node>();
      dialog->autorelease();
      track(dialog);
      auto* column = new Tracked<ui::Layout>();
      column->init();
      column->autorelease();
      track(column);
      column->setLayoutType(c & 1 ? ui::Layout::Type::VERTICAL : ui::Layout::Type::HORIZONTAL);
      column->setContentSize(Size(40, 40));
      column->setLoopFocus(c & 2);
      column->setPassFocusToChild(c & 4);
      dialog->addChild(column);
      const uint8_t kind = (b >> 3) & 3;
      Script script = kind == 2 ? body() : nullptr;
      const int count = 1 + (c >> 3) % 3;
      ui::Widget* first = nullptr;
      for (int i = 0; i < count; ++i) {
        auto* item = new Tracked<ui::Widget>();
        item->init();
        item->autorelease();
        track(item);
        item->ignoreContentAdaptWithSize(false);
        item->setContentSize(Size(10, 10));
        item->setFocusEnabled(!(c & (0x20 << i)) || i == 0);
        const auto handler = item->onFocusChanged;
        const auto hook = ownerHook(i == 0 ? static_cast<Node*>(column) : dialog, kind, c, script);
        item->onFocusChanged = [this, item, handler, hook](ui::Widget* lost, ui::Widget* gained) {
          if (handler) handler(lost, gained);
          if (gained == item && !_tearingDown) hook();
        };
        column->addChild(item);
        if (!first) first = item;
      }
      if (mayAdd(parent, dialog)) parent->addChild(dialog);
      RefHold holdFirst(first), holdColumn(column);
      const auto direction = static_cast<ui::Widget::FocusDirection>((b >> 5) & 3);
      ui::Widget* answer = nullptr;
      if (b & 0x80) {
        column->setFocused(true);
        answer = column->findNextFocusedWidget(direction, column);
        column->setFocused(false);
      } else {
        first->setFocused(true);
        answer = first->findNextFocusedWidget(direction, first);
      }
      // The answer stays alive until the release pool drains.
      check(!answer || answer->getReferenceCount() > 0, "a focus search answers a widget that is gone");
      if (ui::Widget* focused = ui::Widget::getCurrentFocusedWidget()) focused->setFocused(false);
      break;
    }
  }
}

}  // namespace fuzzscene
}  // namespace vane
