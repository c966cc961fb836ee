// The tree's second books: protected children, name searches, menu images, batches made again.
#include <cstdint>
#include <functional>

#include "SceneInterpreter.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/widgets/Layout.h"

namespace vane {
namespace fuzzscene {

// --- the tree's second books: protected children, name searches, menu
// images, widgets' interceptions, batch order and batches made again ---

// What a caller must not ask of a protected child: the same as of a child.
bool Interpreter::mayAddProtected(Node* parent, Node* child) const {
  return parent && child && child != _scene && !child->getParent() && !isAncestorOrSelf(child, parent);
}

Node* Interpreter::makeProtected(uint8_t c, const std::function<Script()>& body) {
  Node* node = nullptr;
  switch (c % 3) {
    case 0:
      node = new Tracked<ProtectedNode>();
      break;
    case 1: {
      auto* widget = new InterceptingWidget();
      widget->init();
      widget->ignoreContentAdaptWithSize(false);
      widget->setContentSize(Size(48, 48));
      widget->setTouchEnabled(c & 4);
      widget->stage = (c >> 3) % 3;
      widget->intercept = body();
      node = widget;
      break;
    }
    default: {
      auto* layout = new Tracked<ui::Layout>();
      layout->init();
      layout->setContentSize(Size(32, 32));
      layout->setBackGroundColorType(static_cast<ui::Layout::BackGroundColorType>((c >> 2) % 3));
      layout->setBackGroundImageScale9Enabled(c & 0x10);
      layout->setBackGroundImage(g_fix->redPng);
      node = layout;
      break;
    }
  }
  node->autorelease();
  node->setPosition(Vec2(8.0f + 16.0f * (c & 3), 8.0f + 16.0f * ((c >> 4) & 3)));
  return track(node);
}

void Interpreter::bookCall(uint8_t a, uint8_t b, uint8_t c, Body& body) {
  static const char* const kNames[] = {"dot", "box", "pip"};
  static const char* const kPatterns[] = {"dot", "//dot", "dot/..", "//[a-z]+/dot", "//.*", "box/dot", "(", "pip"};
  switch (b % 8) {
    case 0: {  // a protected node, a widget that intercepts, or a layout with backgrounds
      Node* parent = pick(a);
      Node* node = makeProtected(c, body);
      if (!(c & 0x80) && mayAdd(parent, node)) parent->addChild(node);
      break;
    }
    case 1: {  // a protected child
      auto* parent = pickOf<ProtectedNode>(a);
      Node* child = pick(c);
      if (mayAddProtected(parent, child)) parent->addProtectedChild(child, (b >> 3) % 3 - 1);
      break;
    }
    case 2: {
      auto* parent = pickOf<ProtectedNode>(a);
      if (!parent) break;
      const bool cleanup = c & 4;
      if (c % 3 == 0) {
        const Vector<Node*>& list = parent->getProtectedChildren();
        if (!list.empty()) parent->removeProtectedChild(list.at((b >> 3) % list.size()), cleanup);
      } else if (c % 3 == 1) {
        parent->removeProtectedChildByTag((b >> 3) % 4 - 1, cleanup);
      } else {
        parent->removeAllProtectedChildrenWithCleanup(cleanup);
      }
      break;
    }
    case 3: {  // a name search whose callback runs a body on each match
      Node* node = pick(a);
      Script script = body();
      if (!node) break;
      const int depth = _depth + 1;
      const bool stop = c & 1;
      node->enumerateChildren(kPatterns[(b >> 3) % 8], [this, script, depth, stop](Node* match) {
        Script keep = script;
        if (keep) run(*keep, depth, match);
        return stop;
      });
      break;
    }
    case 4: {  // names and local Z orders, on plain, batched and protected children
      Node* node = pick(a);
      if (!node || node == _scene) break;
      if (c & 1) node->setName(kNames[(b >> 3) % 3]);
      else node->setLocalZOrder((b >> 3) % 5 - 2);
      break;
    }
    case 5: {  // menu items whose images carry enter and exit bodies
      if (c % 4 == 0) {
        Node* parent = pick(a);
        auto* item = new Tracked<MenuItemSprite>();
        item->initWithNormalSprite(nullptr, nullptr, nullptr, nullptr);
        item->autorelease();
        track(item);
        if (mayAdd(parent, item)) parent->addChild(item);
        break;
      }
      auto* item = pickOf<MenuItemSprite>(a);
      Script script = body();
      if (!item) break;
      Tracked<Sprite>* image = nullptr;
      if (!(c & 0x80)) {
        image = new Tracked<Sprite>();
        image->initWithTexture(c & 0x40 ? g_fix->blue : g_fix->red);
        image->autorelease();
        track(image);
        (c & 0x20 ? image->books.onExit : image->books.onEnter) = script;
      }
      if (c % 4 == 1) item->setNormalImage(image);
      if (c % 4 == 2) item->setSelectedImage(image);
      if (c % 4 == 3) item->setDisabledImage(image);
      if (c & 0x10) item->selected();
      if (c & 0x08) item->setEnabled(!item->isEnabled());
      item->unselected();
      break;
    }
    case 6:  // a batch made again: refused, its sprites keep their atlas
      if (auto* batch = pickOf<SpriteBatchNode>(a)) {
        if (!batch->getTextureAtlas()) break;  // a system-font label has none yet
        const bool made = c & 1 ? batch->init() : batch->initWithTexture(c & 2 ? g_fix->blue : g_fix->red, c >> 2);
        check(!made, "a batch is made again");
      }
      break;
    default:  // a layout's backgrounds switched and resized
      if (auto* layout = pickOf<ui::Layout>(a)) {
        if (c & 1) layout->setBackGroundImageScale9Enabled(!layout->isBackGroundImageScale9Enabled());
        if (c & 2) layout->setBackGroundImage(g_fix->redPng);
        layout->setContentSize(Size(static_cast<float>(c >> 2), static_cast<float>(c >> 3)));
        layout->setBackGroundColor(Color3B(c, 0, 0));
      }
      break;
  }
}

}  // namespace fuzzscene
}  // namespace vane
