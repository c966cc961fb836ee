// Running an input (docs/fuzz-scene.md): the call loop, picking and making nodes, touches, timers, listeners.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "../FuzzStage.h"
#include "SceneInterpreter.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/linux/GLView.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/Label.h"
#include "engine/text/TTFConfig.h"
#include "engine/widgets/Widget.h"

namespace vane {
namespace fuzzscene {

Interpreter::Interpreter() {
  _view = fuzz::openHeadlessView(&_clock, kWindow);
  _director = Director::getInstance();
  _scene = new Tracked<Scene>();
  _scene->init();
  _director->runWithScene(_scene);
  runFrames(2);
  _modelViewDepth = _director->getMatrixStackDepth(Director::MatrixStackKind::MODELVIEW);
  _projectionDepth = _director->getMatrixStackDepth(Director::MatrixStackKind::PROJECTION);
}

// What stays in the context between inputs: the fixtures, fonts and caches.
// Labels of every font draw once first, so that what the fonts load on
// first use is counted in. Names handed out from here on lie past the first
// few thousand, as they do after a long run with a driver that does not
// reuse them: the counts must reach them from the first input.
void Interpreter::countGLBaseline() {
  _ownViews.push_back(_view);
  for (int i = 0; i < 3; ++i) {
    _ownViews.push_back(nextView());
    _spareViews.push_back(_ownViews.back());
  }
  _view->makeCurrent();
  GLObjects::skipNames(4096);
  for (int font = 0; font < 6; ++font) {
    for (const char* text : kTexts) {
      auto* label = new Label();
      label->autorelease();
      applyFont(label, font);
      label->setString(text);
      _scene->addChild(label);
      runFrames(1);
      _scene->removeChild(label);
    }
  }
  runFrames(1);
  _view->makeCurrent();
  _glBaseline = GLObjects::count();
}

void Interpreter::runInput(const uint8_t* data, size_t size) {
  _calls = 0;
  _viewsMade = 0;
  _slots.clear();
  _freed.clear();
  _slots.push_back(_scene);
  std::vector<uint8_t> bytes(data, data + size);
  run(bytes, 0, nullptr);
  tearDownLoop();
  tearDown();
}

// Reports from the tracked nodes.
void Interpreter::enter(Node* node) {
  Books* b = booksOf(node);
  // Entering gives a node its own listeners again (labels, menus, widgets).
  if (b) b->cleaned = false;
  Script keep = b ? b->onEnter : nullptr;  // the body may replace itself
  if (keep) run(*keep, _depth + 1, node);
}

void Interpreter::exit(Node* node) {
  Books* b = booksOf(node);
  Script keep = b ? b->onExit : nullptr;
  if (keep) run(*keep, _depth + 1, node);
}

void Interpreter::cleaned(Node* node) {
  Books* b = booksOf(node);
  if (!b) return;
  b->cleaned = true;
  for (bool& k : b->expectScheduled) k = false;
}

void Interpreter::intercepted(Node* widget, Node* sender) {
  auto* w = dynamic_cast<InterceptingWidget*>(widget);
  Script keep = w ? w->intercept : nullptr;  // the body may replace itself
  if (keep) run(*keep, _depth + 1, sender);
}

void Interpreter::gone(Node* node) {
  for (Node*& slot : _slots) {
    if (slot == node) slot = nullptr;
  }
  _freed.insert(node);
  for (Node*& self : _selves) {
    if (self == node) self = nullptr;
  }
  _letters.erase(node);
  _litByHand.erase(node);
}

// --- running calls ---

void Interpreter::run(const std::vector<uint8_t>& bytes, int depth, Node* self) {
  if (depth > kMaxDepth) return;
  const int saved = _depth;
  _depth = depth;
  _selves.push_back(self);
  size_t at = 0;
  while (at + 4 <= bytes.size() && _calls < kMaxCalls) {
    ++_calls;
    const uint8_t op = bytes[at], a = bytes[at + 1], b = bytes[at + 2], c = bytes[at + 3];
    at += 4;
    // A callback's body: the next 1 to 4 calls.
    Body body = [&]() -> Script {
      const size_t calls = (c >> 6) + 1;
      const size_t end = std::min(bytes.size(), at + 4 * calls);
      auto script = std::make_shared<std::vector<uint8_t>>(bytes.begin() + at, bytes.begin() + end);
      at = end;
      return script;
    };
    const size_t held = _held.size();
    call(op, a, b, c, body);
    while (_held.size() > held) {
      Node* node = _held.back();
      _held.pop_back();
      node->release();
    }
    if (depth == 0) {
      // Frames cost most of an input's time: drawn only after the calls
      // that draw or whose books need a drawn frame, and where 22 asks.
      if (drawsAfter(op)) runFrames(1);
      checkBooks();
      checkLoopBooks();
    }
  }
  _depth = saved;
  _selves.pop_back();
}

// The frame, its visits, render textures, nodes that draw in their own way
// and their hooks, textures of chosen sides.
bool Interpreter::drawsAfter(uint8_t op) {
  switch (op % 32) {
    case 25: return op >= 128;
    case 26:
    case 27:
    case 28:
    case 31: return true;
    default: return false;
  }
}

// The node a byte names: 0xFF is the callback's own node; otherwise one of
// the live nodes the fuzzer made (the scene first).
Node* Interpreter::pick(uint8_t byte) {
  // A callback's node may have gone during the callback (its body removed
  // it): then 0xFF names no node.
  Node* self = _selves.empty() ? nullptr : _selves.back();
  if (byte == 0xFF && self) return self;
  std::vector<Node*> live;
  for (Node* n : _slots) {
    if (n) live.push_back(n);
  }
  for (Node* n : _letters) live.push_back(n);
  if (live.empty()) return nullptr;
  // Held until the call ends, as a caller holds what it works on: a node
  // that only its actions kept alive may go in its own cleanup.
  Node* node = live[byte % live.size()];
  node->retain();
  _held.push_back(node);
  return node;
}

bool Interpreter::isAncestorOrSelf(Node* maybe, Node* node) {
  for (Node* n = node; n; n = n->getParent()) {
    if (n == maybe) return true;
  }
  return false;
}

bool Interpreter::allSprites(Node* node) {
  if (!dynamic_cast<Sprite*>(node)) return false;
  for (Node* child : node->getChildren()) {
    if (!allSprites(child)) return false;
  }
  return true;
}

// What a caller must not ask (the engine stops on it): a child under two
// parents or under itself, a non-sprite anywhere in what goes under a batch
// or under a batched sprite.
bool Interpreter::mayAdd(Node* parent, Node* child) const {
  if (!parent || !child || child->getParent() || isAncestorOrSelf(child, parent)) return false;
  auto* sprite = dynamic_cast<Sprite*>(parent);
  const bool batched = (dynamic_cast<SpriteBatchNode*>(parent) && !dynamic_cast<Label*>(parent)) ||
                       (sprite && sprite->getBatchNode());
  return !batched || allSprites(child);
}

// New callbacks clear the "cleaned" mark: the node is in use again.
Books* Interpreter::fresh(Node* node) {
  Books* b = booksOf(node);
  if (b) b->cleaned = false;
  return b;
}

Node* Interpreter::make(uint8_t kind, uint8_t c) {
  Node* node = nullptr;
  switch (kind % 10) {
    case 0:
      node = new Tracked<Node>();
      break;
    case 1:
    case 2: {
      auto* s = new Tracked<Sprite>();
      s->initWithTexture(kind % 10 == 1 ? g_fix->red : g_fix->blue);
      node = s;
      break;
    }
    case 3: {
      auto* batch = new Tracked<SpriteBatchNode>();
      batch->initWithTexture(g_fix->red, 4);
      node = batch;
      break;
    }
    case 4:
    case 5:
    case 6: {
      auto* label = new Tracked<Label>();
      applyFont(label, kind % 10 == 4 ? 0 : kind % 10 == 5 ? 1 : 3);
      label->setString(kTexts[c % 8]);
      node = label;
      break;
    }
    case 7: {
      auto* item = new Tracked<MenuItem>();
      item->initWithCallback(nullptr);
      item->setContentSize(Size(20, 20));
      Vector<MenuItem*> items;
      items.pushBack(item);
      item->release();
      auto* menu = new Tracked<Menu>();
      menu->initWithArray(items);
      node = menu;
      track(item);
      break;
    }
    case 8: {
      auto* widget = new Tracked<ui::Widget>();
      widget->init();
      widget->setContentSize(Size(24, 24));
      widget->setTouchEnabled(true);
      node = widget;
      break;
    }
    default: {
      auto* s = new Tracked<Sprite>();
      s->initWithTexture(g_fix->red);
      auto* inner = new Tracked<Node>();
      s->addChild(inner);
      inner->release();
      track(inner);
      node = s;
      break;
    }
  }
  node->autorelease();
  node->setPosition(Vec2(8.0f + 16.0f * (c & 3), 8.0f + 16.0f * ((c >> 2) & 3)));
  return track(node);
}

void Interpreter::applyFont(Label* label, int font) {
  switch (font % 6) {
    case 0:
      label->setTTFConfig(TTFConfig(g_fix->ttf, 14));
      break;
    case 1:
      label->setTTFConfig(TTFConfig(g_fix->ttf, 200));
      break;
    case 2:
      label->setTTFConfig(TTFConfig(g_fix->ttfMono, 190));
      break;
    case 3:
      label->setBMFontFilePath(g_fix->fntTwoPages);
      break;
    case 4:
      label->setBMFontFilePath(g_fix->fntOnePage);
      break;
    default:
      label->setSystemFontName("Sans");
      label->setSystemFontSize(12);
      break;
  }
}

void Interpreter::touch(uint8_t a, uint8_t b, int phase) {
  GLViewProtocol* view = _director->getOpenGLView();
  intptr_t ids[1] = {static_cast<intptr_t>(b & 1)};
  float xs[1] = {static_cast<float>(a % kWindow)};
  float ys[1] = {static_cast<float>((a / kWindow * 16 + b) % kWindow)};
  if (phase == 0) view->handleTouchesBegin(1, ids, xs, ys);
  if (phase == 1) view->handleTouchesMove(1, ids, xs, ys);
  if (phase == 2) view->handleTouchesEnd(1, ids, xs, ys);
  if (phase == 3) view->handleTouchesCancel(1, ids, xs, ys);
}

std::function<void()> Interpreter::callback(Node* node, const Script& script) {
  const int depth = _depth + 1;
  auto calls = std::make_shared<int>(0);
  return [this, node, script, depth, calls]() {
    // The body stays while it runs, even when it frees the callback holding it;
    // the count after it reads the callback's own state, as a user's callback
    // would: the engine must keep that alive for the length of the call.
    Script keep = script;
    if (keep) run(*keep, depth, node);
    ++*calls;
  };
}

void Interpreter::schedule(Node* node, int key, bool once, float delay, const Script& script) {
  Books* books = fresh(node);
  const int depth = _depth + 1;
  auto calls = std::make_shared<int>(0);
  auto fire = [this, node, key, once, script, depth, calls](float) {
    if (once) {
      if (Books* b = booksOf(node)) b->expectScheduled[key] = false;
    }
    Script keep = script;
    if (keep) run(*keep, depth, node);
    ++*calls;
  };
  Scheduler* scheduler = _director->getScheduler();
  if (scheduler->isScheduled(kKeyNames[key], node)) {
    // Scheduling again only changes the interval: keep the books as they are.
    scheduler->scheduleCallback(fire, node, delay, once ? 0 : Scheduler::kRepeatForever, delay, !node->isRunning(),
                                kKeyNames[key]);
    return;
  }
  scheduler->scheduleCallback(fire, node, delay, once ? 0 : Scheduler::kRepeatForever, delay, !node->isRunning(),
                              kKeyNames[key]);
  if (books) books->expectScheduled[key] = true;
}

void Interpreter::addListener(Node* node, uint8_t b, const Script& script) {
  auto run = callback(node, script);
  EventListener* listener = nullptr;
  if (b & 1) {
    listener = EventListenerCustom::create("fz", [run](EventCustom*) { run(); });
  } else {
    auto* touch = EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(b & 2);
    const bool onBegan = b & 4;
    touch->onTouchBegan = [run, onBegan](Touch*, Event*) {
      if (onBegan) run();
      return true;
    };
    touch->onTouchEnded = [run, onBegan](Touch*, Event*) {
      if (!onBegan) run();
    };
    listener = touch;
  }
  _director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
}

void Interpreter::runFrames(int frames) {
  const unsigned start = _director->getTotalFrames();
  for (int i = 0; i < 2 * frames + 2 && _director->getTotalFrames() - start < static_cast<unsigned>(frames); ++i) {
    _clock.advance(1.0 / 60);
    _view->makeCurrent();
    host::EventSource::shared()->pump();
    _director->mainLoop();
  }
}

}  // namespace fuzzscene
}  // namespace vane
