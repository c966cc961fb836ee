// The node tree under callbacks: each input is a sequence of engine calls on a
// small live scene (sprites, batches, labels, menus, widgets; actions,
// timers, listeners, touches), some of them made from inside onEnter, onExit,
// timer, action and touch callbacks, and from the frame itself: listeners of
// the director's after-update and after-visit events and render-texture save
// callbacks, between the visit and the render. Render textures, atlas labels,
// nine-slice sprites, clipping layouts, program states and textures replaced
// on drawn sprites, and frames of zero elapsed time are reached too, and so
// are a frame's visits: the scene captured and drawn in one frame, a brush
// stamped several times, frames asked for from callbacks, begins without
// their ends, a window without size, textures refilled after the visit. The
// director draws a frame after every top-level call, and after each frame the
// books are checked: parents and children agree, a node runs exactly when it
// is below the running scene (out of it no action steps and no listener
// wakes), each batch holds exactly the sprites below it at unique atlas slots,
// a label's pages are its page children and its letter sprites
// sit on their letters' slots, and what was cleaned up is no longer
// scheduled, acted on or listened to; matrix stacks and stencil layers are
// back where a frame found them, atlas labels draw one quad per letter, a
// render texture holds each stroke drawn into it once, and each save is told
// once with its own path. Every input ends with the GL textures, framebuffers
// and renderbuffers it made deleted. Some calls take chosen numbers (NaN, the
// infinities, huge values, the ends of int, negatives, zero) for positions,
// sizes, scales, durations, intervals, the time scale, font sizes and texture
// sides. A broken book aborts.
//
// Input: 4-byte calls (opcode, a, b, c). A call that installs a callback
// takes the next few calls of its own sequence as the callback's body.
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/ImageEncoder.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasRegistry.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"
#include "engine/text/TTFConfig.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/Widget.h"

using namespace vane;

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_scene: broken book: %s\n", what);
  std::abort();
}

using Script = std::shared_ptr<const std::vector<uint8_t>>;

constexpr int kWindow = 64;
constexpr int kKeys = 3;
constexpr int kMaxDepth = 3;
constexpr int kMaxNodes = 48;
constexpr int kMaxCalls = 600;  // top-level and nested, per input

const char* const kKeyNames[kKeys] = {"k0", "k1", "k2"};

// What the fuzzer knows about a node it made.
struct Books {
  bool expectScheduled[kKeys] = {false, false, false};
  bool cleaned = false;  // cleaned up and given nothing new since
  Script onEnter;
  Script onExit;
};

class Interpreter;
Interpreter* g_interp = nullptr;

void noteEnter(Node* node);
void noteExit(Node* node);
void noteCleanup(Node* node);
void noteGone(Node* node);

// A node of the fuzzer's own: its life and its enter, exit and cleanup steps
// are reported to the interpreter.
template <class Base>
class Tracked : public Base {
 public:
  Books books;
  ~Tracked() override { noteGone(this); }
  void onEnter() override {
    Base::onEnter();
    noteEnter(this);
  }
  void onExit() override {
    noteExit(this);
    Base::onExit();
  }
  void cleanup() override {
    Base::cleanup();
    noteCleanup(this);
  }
};

// A widget whose interceptTouchEvent runs a body at one touch stage, with the
// touched widget as its node, before passing the event up: it may remove the
// widget ("swipe to delete"), add others, or let itself go.
void noteIntercept(Node* widget, Node* sender);

class InterceptingWidget : public Tracked<ui::Widget> {
 public:
  Script intercept;
  int stage = 0;
  void interceptTouchEvent(TouchEventType type, ui::Widget* sender, Touch* touch) override {
    if (static_cast<int>(type) == stage) noteIntercept(this, sender);
    Tracked<ui::Widget>::interceptTouchEvent(type, sender, touch);
  }
};

Books* booksOf(Node* node) {
  if (auto* n = dynamic_cast<Tracked<Node>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<ProtectedNode>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<MenuItemSprite>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<Sprite>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<SpriteBatchNode>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<Label>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<Menu>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<MenuItem>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<ui::Widget>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<ui::Layout>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<Scene>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<RenderTexture>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<LabelAtlas>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<extension::Scale9Sprite>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<LayerColor>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<DrawNode>*>(node)) return &n->books;
  return nullptr;
}

// A render texture that counts its begins (every recording, clear and
// automatic draw starts with one), so the fuzzer knows when it alone drew
// into it.
class TrackedRenderTexture : public Tracked<RenderTexture> {
 public:
  int begins = 0;
  // Strokes drawn since the texture was last cleared; -1 when something else
  // drew into it. Valid while begins == beginsAtStroke.
  int strokes = -1;
  int beginsAtStroke = 0;
  // The fuzzer's count of cleans when the strokes were recorded: a clean
  // before the frame draws them forgets them with the rest of the queue.
  int cleansAtStroke = 0;
  void begin() override {
    ++begins;
    Tracked<RenderTexture>::begin();
  }
};

// --- fixtures made once per process ----------------------------------------------

struct Fixtures {
  std::string dir;
  Texture2D* red = nullptr;
  Texture2D* blue = nullptr;
  std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string ttfMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  std::string fntOnePage;
  std::string fntTwoPages;
  std::string redPng;
  Sprite* stroke = nullptr;  // half-transparent white over the whole window
};

Fixtures* g_fix = nullptr;

std::string writeFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

std::string writePng(const std::string& path, int size, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < size * size; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  std::string error;
  if (!host::ImageEncoder::writePng(path, size, size, rgba.data(), &error)) {
    std::fprintf(stderr, "fuzz_scene: %s\n", error.c_str());
    std::abort();
  }
  return path;
}

// A bitmap font of A, B, C, D and space; with two pages, B and D are on the second.
std::string writeFont(const std::string& dir, const std::string& name, bool twoPages) {
  std::string text = "info face=\"fz\" size=16\ncommon lineHeight=16 base=12 scaleW=32 scaleH=32 pages=";
  text += twoPages ? "2\n" : "1\n";
  text += "page id=0 file=\"" + name + "0.png\"\n";
  writePng(dir + "/" + name + "0.png", 32, 255, 255, 255);
  if (twoPages) {
    text += "page id=1 file=\"" + name + "1.png\"\n";
    writePng(dir + "/" + name + "1.png", 32, 200, 200, 200);
  }
  const char letters[] = "ABCD";
  for (int i = 0; i < 4; ++i) {
    const int page = twoPages ? i % 2 : 0;
    text += "char id=" + std::to_string(int(letters[i])) + " x=" + std::to_string((i % 2) * 16) +
            " y=" + std::to_string((i / 2) * 16) + " width=10 height=12 xoffset=0 yoffset=0 xadvance=11 page=" +
            std::to_string(page) + " chnl=0\n";
  }
  text += "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=0\n";
  return writeFile(dir + "/" + name + ".fnt", text);
}

// --- numbers a caller may hand over ---------------------------------------------------

// The numbers that break conversions: not numbers, infinities, the far ends
// of float and int, and the small ones around zero.
const float kNumbers[] = {0,        -0.0f,      1,         -1,        0.5f,      3,         16,
                          64,       1000,       16384,     20000,     1e8f,      3e9f,      1e30f,
                          -1e30f,   2147483648.0f, -2147483648.0f, FLT_MAX, -FLT_MAX, FLT_EPSILON, 1e-30f,
                          NAN,      INFINITY,   -INFINITY, -8,        40000000};
constexpr size_t kNumberCount = sizeof(kNumbers) / sizeof(kNumbers[0]);

float number(uint8_t byte) { return kNumbers[byte % kNumberCount]; }

// The usual value of an existing call, or a chosen number when the byte's
// two top bits are set.
float numberOr(uint8_t byte, float usual) { return (byte & 0xC0) == 0xC0 ? number(byte) : usual; }

// A chosen number as an int for calls that take one, checked as a caller
// must: what does not fit is the far end.
int intNumber(uint8_t byte) { return clampToInt(number(byte)); }

// --- the interpreter ------------------------------------------------------------------

const char* const kTexts[] = {"ABAB", "\nBAB", "ABCD", "", "A B\nC", "DCBA", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "zZ9"};
// Texts of atlas labels: each longer one grows the atlas.
const char* const kAtlasTexts[] = {"", "7", "0123", "00:00", "0123456789", "9876543210;<=>?0123456789:;<=>?01234567",
                                   "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"};
constexpr int kAtlasTextCount = 7;

// GL objects alive in the context, counted by name.
struct GLObjects {
  int textures = 0;
  int framebuffers = 0;
  int renderbuffers = 0;
  static GLObjects count() {
    GLObjects out;
    // Names are handed out lowest first; the fuzzer never holds thousands.
    for (GLuint name = 1; name < 4096; ++name) {
      out.textures += glIsTexture(name) == GL_TRUE;
      out.framebuffers += glIsFramebuffer(name) == GL_TRUE;
      out.renderbuffers += glIsRenderbuffer(name) == GL_TRUE;
    }
    return out;
  }
};

// A save recorded, and what its callback was told.
struct Save {
  std::string path;
  int told = 0;
};

class Interpreter {
 public:
  Interpreter() {
    host::SurfaceSettings settings;
    settings.backend = host::VideoBackend::Headless;
    VNEAGLView::setSurfaceSettings(settings);
    _director = Director::getInstance();
    _director->setClock(&_clock);
    VNEAGLView* eagl = VNEAGLView::viewWithFrame(Rect(0, 0, kWindow, kWindow), kEAGLColorFormatRGBA8,
                                                kDepthFormat24Stencil8);
    _view = GLView::createWithEAGLView(eagl);
    _view->retain();
    _director->setOpenGLView(_view);
    _scene = new Tracked<Scene>();
    _scene->init();
    _director->runWithScene(_scene);
    runFrames(2);
    _modelViewDepth = _director->getMatrixStackDepth(Director::MatrixStackKind::MODELVIEW);
    _projectionDepth = _director->getMatrixStackDepth(Director::MatrixStackKind::PROJECTION);
  }

  // What stays in the context between inputs: the fixtures, fonts and caches.
  // Labels of every font draw once first, so that what the fonts load on
  // first use is counted in.
  void countGLBaseline() {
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

  void runInput(const uint8_t* data, size_t size) {
    _calls = 0;
    _slots.clear();
    _freed.clear();
    _slots.push_back(_scene);
    std::vector<uint8_t> bytes(data, data + size);
    run(bytes, 0, nullptr);
    tearDown();
  }

  // Reports from the tracked nodes.
  void enter(Node* node) {
    Books* b = booksOf(node);
    // Entering gives a node its own listeners again (labels, menus, widgets).
    if (b) b->cleaned = false;
    Script keep = b ? b->onEnter : nullptr;  // the body may replace itself
    if (keep) run(*keep, _depth + 1, node);
  }
  void exit(Node* node) {
    Books* b = booksOf(node);
    Script keep = b ? b->onExit : nullptr;
    if (keep) run(*keep, _depth + 1, node);
  }
  void cleaned(Node* node) {
    Books* b = booksOf(node);
    if (!b) return;
    b->cleaned = true;
    for (bool& k : b->expectScheduled) k = false;
  }
  void intercepted(Node* widget, Node* sender) {
    auto* w = dynamic_cast<InterceptingWidget*>(widget);
    Script keep = w ? w->intercept : nullptr;  // the body may replace itself
    if (keep) run(*keep, _depth + 1, sender);
  }
  void gone(Node* node) {
    for (Node*& slot : _slots) {
      if (slot == node) slot = nullptr;
    }
    _freed.insert(node);
    for (Node*& self : _selves) {
      if (self == node) self = nullptr;
    }
    _letters.erase(node);
  }

 private:
  // --- running calls ---

  void run(const std::vector<uint8_t>& bytes, int depth, Node* self) {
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
      auto body = [&]() -> Script {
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
        runFrames(1);
        checkBooks();
      }
    }
    _depth = saved;
    _selves.pop_back();
  }

  // The node a byte names: 0xFF is the callback's own node; otherwise one of
  // the live nodes the fuzzer made (the scene first).
  Node* pick(uint8_t byte) {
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

  bool isLetter(Node* node) const { return _letters.count(node) != 0; }

  static bool isAncestorOrSelf(Node* maybe, Node* node) {
    for (Node* n = node; n; n = n->getParent()) {
      if (n == maybe) return true;
    }
    return false;
  }

  static bool allSprites(Node* node) {
    if (!dynamic_cast<Sprite*>(node)) return false;
    for (Node* child : node->getChildren()) {
      if (!allSprites(child)) return false;
    }
    return true;
  }

  // What a caller must not ask (the engine stops on it): a child under two
  // parents or under itself, a non-sprite anywhere in what goes under a batch
  // or under a batched sprite.
  bool mayAdd(Node* parent, Node* child) const {
    if (!parent || !child || child->getParent() || isAncestorOrSelf(child, parent)) return false;
    auto* sprite = dynamic_cast<Sprite*>(parent);
    const bool batched = (dynamic_cast<SpriteBatchNode*>(parent) && !dynamic_cast<Label*>(parent)) ||
                         (sprite && sprite->getBatchNode());
    return !batched || allSprites(child);
  }

  // Letter sprites move too: one taken out of its page is the caller's, and
  // its label draws that letter from the page again.
  bool mayMove(Node* node) const { return node && node != _scene; }

  // New callbacks clear the "cleaned" mark: the node is in use again.
  Books* fresh(Node* node) {
    Books* b = booksOf(node);
    if (b) b->cleaned = false;
    return b;
  }

  template <class T>
  T* track(T* node) {
    _freed.erase(node);  // the address is in use again
    if (_slots.size() < kMaxNodes) _slots.push_back(node);
    return node;
  }

  Node* make(uint8_t kind, uint8_t c) {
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

  static void applyFont(Label* label, int font) {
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

  void touch(uint8_t a, uint8_t b, int phase) {
    GLViewProtocol* view = _director->getOpenGLView();
    intptr_t ids[1] = {static_cast<intptr_t>(b & 1)};
    float xs[1] = {static_cast<float>(a % kWindow)};
    float ys[1] = {static_cast<float>((a / kWindow * 16 + b) % kWindow)};
    if (phase == 0) view->handleTouchesBegin(1, ids, xs, ys);
    if (phase == 1) view->handleTouchesMove(1, ids, xs, ys);
    if (phase == 2) view->handleTouchesEnd(1, ids, xs, ys);
    if (phase == 3) view->handleTouchesCancel(1, ids, xs, ys);
  }

  template <class Body>
  void call(uint8_t op, uint8_t a, uint8_t b, uint8_t c, Body& body) {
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
      case 24: {  // a sprite with something below it, into a batch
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
        frameCall(a, b, c, body);
        break;
      case 27:
        renderTextureCall(a, b, c, body);
        break;
      case 28:
        drawnNodeCall(a, b, c);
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
  static Size box(float v, float w) {
    const int largest = Configuration::getInstance()->getMaxTextureSize();
    const auto slow = [largest](float side) { return std::fabs(side) > 256 && std::fabs(side) <= largest; };
    return Size(slow(v) ? 8 : v, slow(w) ? 8 : w);
  }

  // A label's font size, effects and device-text definition from chosen numbers.
  static void labelNumbers(Label* label, uint8_t c, uint8_t d) {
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
  void textureNumbers(Node* parent, uint8_t b, uint8_t c) {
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

  // --- the tree's second books: protected children, name searches, menu
  // images, widgets' interceptions, batch order and batches made again ---

  // What a caller must not ask of a protected child: the same as of a child.
  bool mayAddProtected(Node* parent, Node* child) const {
    return parent && child && child != _scene && !child->getParent() && !isAncestorOrSelf(child, parent);
  }

  Node* makeProtected(uint8_t c, const std::function<Script()>& body) {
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

  template <class Body>
  void bookCall(uint8_t a, uint8_t b, uint8_t c, Body& body) {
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

  // --- the frame: its listeners, render textures, nodes drawn between visit and render ---

  // The one of the live nodes of kind T a byte names, held as pick holds it.
  template <class T>
  T* pickOf(uint8_t byte) {
    std::vector<T*> live;
    for (Node* n : _slots) {
      if (auto* t = dynamic_cast<T*>(n)) live.push_back(t);
    }
    for (Node* n : _letters) {
      if (auto* t = dynamic_cast<T*>(n)) live.push_back(t);
    }
    if (live.empty()) return nullptr;
    T* node = live[byte % live.size()];
    node->retain();
    _held.push_back(node);
    return node;
  }

  template <class Body>
  void frameCall(uint8_t a, uint8_t b, uint8_t c, Body& body) {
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

  TrackedRenderTexture* makeRenderTexture(uint8_t c) {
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
  static Texture2D* newTexture(uint8_t shade) {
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
  // when nothing but these strokes drew into it since it was last cleared.
  // A brush stamped `stamps` times in a pair draws once per stamp, as its
  // last stamp left it (here the same place each time).
  void strokeInto(TrackedRenderTexture* rt, int pairs, bool clearFirst, int stamps = 1) {
    const bool known = clearFirst || (rt->strokes >= 0 && rt->begins == rt->beginsAtStroke);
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
  }

  template <class Body>
  void renderTextureCall(uint8_t a, uint8_t b, uint8_t c, Body& body) {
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

  void frameVisitCall(uint8_t a, uint8_t b, uint8_t c) {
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

  void resizeView(bool empty) {
    if (empty == _viewEmpty) return;
    _viewEmpty = empty;
    VNEAGLView* eagl = _view->getEAGLView();
    eagl->setFrame(empty ? Rect(0, 0, 0, 0) : Rect(0, 0, kWindow, kWindow));
    // Given its size back, the view draws a frame at once (refused inside one).
    eagl->layoutSubviews();
  }

  Node* makeDrawnNode(uint8_t kind, uint8_t c) {
    Node* node = nullptr;
    switch (kind % 6) {
      case 0: {
        auto* label = new Tracked<LabelAtlas>();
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
        setProgramState(sprite, 0);
        node = sprite;
        break;
      }
    }
    node->autorelease();
    node->setPosition(Vec2(8.0f + 16.0f * (c & 3), 8.0f + 16.0f * ((c >> 2) & 3)));
    return track(node);
  }

  static void setProgramState(Node* node, uint8_t c) {
    const char* name = c & 2 ? GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV
                             : GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
    if (c & 1) {
      node->setGLProgramState(GLProgramState::getOrCreateWithProgramName(name));
      return;
    }
    auto* state = new GLProgramState();
    if (!state->init(GLProgramCache::getInstance()->getProgram(name))) std::abort();
    node->setGLProgramState(state);
    state->release();
  }

  void drawnNodeCall(uint8_t a, uint8_t b, uint8_t c) {
    switch (b % 8) {
      case 0: {
        Node* parent = pick(a);
        Node* node = makeDrawnNode(b >> 3, c);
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
          if (c & 0x80) nine->setPreferredSize(Size(static_cast<float>(4 + (c & 0x1f)), static_cast<float>(4 + (c & 0x3f))));
          else nine->setCapInsets(Rect(static_cast<float>(c & 3), static_cast<float>((c >> 2) & 3),
                                       static_cast<float>((c >> 4) & 7), static_cast<float>((c >> 4) & 3)));
        }
        break;
      case 5:
        if (auto* layout = pickOf<ui::Layout>(a)) {
          if (c % 4 == 0) layout->setClippingEnabled(!layout->isClippingEnabled());
          if (c % 4 == 1) {
            layout->setClippingType(layout->getClippingType() == ui::Layout::ClippingType::STENCIL
                                        ? ui::Layout::ClippingType::SCISSOR
                                        : ui::Layout::ClippingType::STENCIL);
          }
          if (c % 4 == 2) layout->setContentSize(Size(static_cast<float>(c >> 2), static_cast<float>(c >> 3)));
          if (c % 4 == 3) layout->setBackGroundColorType(static_cast<ui::Layout::BackGroundColorType>((c >> 2) % 3));
        }
        break;
      case 6:
        if (auto* draw = pickOf<DrawNode>(a)) {
          draw->clear();
          const float s = static_cast<float>(c % 32);
          const Vec2 triangle[3] = {Vec2(0, 0), Vec2(s, 0), Vec2(0, s)};
          draw->drawPolygon(triangle, 3, Color4F(1, 0, 1, 0.5f), 0, Color4F(0, 0, 0, 0));
        }
        break;
      default:
        if (auto* layer = pickOf<LayerColor>(a)) {
          layer->setContentSize(Size(static_cast<float>(c % 64), static_cast<float>(c / 4)));
          layer->setOpacity(c);
        }
        break;
    }
  }

  std::function<void()> callback(Node* node, const Script& script) {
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

  void schedule(Node* node, int key, bool once, float delay, const Script& script) {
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

  void addListener(Node* node, uint8_t b, const Script& script) {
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

  void runFrames(int frames) {
    const unsigned start = _director->getTotalFrames();
    for (int i = 0; i < 2 * frames + 2 && _director->getTotalFrames() - start < static_cast<unsigned>(frames); ++i) {
      _clock.advance(1.0 / 60);
      _view->makeCurrent();
      host::EventSource::shared()->pump();
      _director->mainLoop();
    }
  }

  // --- the books ---

  // Every list a node keeps children in: the ordinary one and, for a
  // protected node, the protected one.
  static std::vector<Node*> allChildren(Node* node) {
    std::vector<Node*> out(node->getChildren().begin(), node->getChildren().end());
    if (auto* p = dynamic_cast<ProtectedNode*>(node)) {
      out.insert(out.end(), p->getProtectedChildren().begin(), p->getProtectedChildren().end());
    }
    return out;
  }

  // A node is listed exactly once, in exactly one list of the parent it names.
  static void checkListedOnce(Node* node) {
    Node* parent = node->getParent();
    if (!parent) return;
    size_t listed = 0;
    for (Node* child : allChildren(parent)) listed += child == node;
    check(listed == 1, "a node is not listed exactly once by the parent it names");
  }

  void checkTree(Node* node, std::set<Node*>& seen) {
    check(seen.insert(node).second, "a node is in the tree twice");
    for (Node* child : allChildren(node)) {
      check(child->getParent() == node, "a child's parent is not the node that lists it");
      checkTree(child, seen);
    }
    if (auto* label = dynamic_cast<Label*>(node)) {
      checkLabel(label);
    } else if (auto* batch = dynamic_cast<SpriteBatchNode*>(node)) {
      // A label's page holds quads of letters without sprites: the label checks it.
      if (!dynamic_cast<Label*>(node->getParent())) checkBatch(batch);
    }
  }

  static void spritesBelow(Node* node, std::set<Sprite*>& out) {
    for (Node* child : node->getChildren()) {
      if (auto* sprite = dynamic_cast<Sprite*>(child)) {
        out.insert(sprite);
        spritesBelow(sprite, out);
      }
    }
  }

  static void checkAtlasSlots(SpriteBatchNode* batch) {
    TextureAtlas* atlas = batch->getTextureAtlas();
    check(atlas != nullptr, "a batch has no atlas");
    std::set<ssize_t> slots;
    for (Sprite* sprite : batch->getDescendants()) {
      const ssize_t index = sprite->getAtlasIndex();
      check(index >= 0 && index < atlas->getTotalQuads(), "a batched sprite's atlas slot is outside the atlas");
      check(slots.insert(index).second, "two batched sprites share an atlas slot");
      check(sprite->getBatchNode() == batch, "a batched sprite names another batch");
    }
  }

  void checkBatch(SpriteBatchNode* batch) {
    std::set<Sprite*> below;
    spritesBelow(batch, below);
    const std::set<Sprite*> listed(batch->getDescendants().begin(), batch->getDescendants().end());
    check(listed.size() == batch->getDescendants().size(), "a batch lists a sprite twice");
    check(listed == below, "a batch's descendants are not the sprites below it");
    checkAtlasSlots(batch);
    check(batch->getTextureAtlas()->getTotalQuads() == static_cast<ssize_t>(listed.size()),
          "a batch's atlas holds quads of no sprite");
    checkAtlasOrder(batch);
  }

  // Once sorted (its reorder mark clear), a batch's atlas order is its
  // descendants in visit order: children below Z 0, the sprite, the rest,
  // depth first, every child list sorted by local Z.
  static void visitOrder(Node* node, std::vector<Node*>& out, bool self) {
    const Vector<Node*>& children = node->getChildren();
    for (size_t i = 1; i < children.size(); ++i) {
      check(children.at(i - 1)->getLocalZOrder() <= children.at(i)->getLocalZOrder(),
            "a sorted batch keeps children out of local Z order");
    }
    size_t i = 0;
    for (; i < children.size() && children.at(i)->getLocalZOrder() < 0; ++i) visitOrder(children.at(i), out, true);
    if (self) out.push_back(node);
    for (; i < children.size(); ++i) visitOrder(children.at(i), out, true);
  }

  static void checkAtlasOrder(SpriteBatchNode* batch) {
    if (batch->isReorderChildDirty()) return;
    std::vector<Node*> order;
    visitOrder(batch, order, false);
    const std::vector<Sprite*>& descendants = batch->getDescendants();
    check(order.size() == descendants.size(), "a batch lists other than the sprites below it");
    for (size_t i = 0; i < order.size(); ++i) {
      check(order[i] == descendants[i], "a sorted batch's atlas order is not its visit order");
      check(descendants[i]->getAtlasIndex() == static_cast<ssize_t>(i), "a sorted batch's atlas slots are not dense");
    }
  }

  void checkLabel(Label* label) {
    const auto& pages = label->getBatchNodes();
    check(!pages.empty() && pages[0] == label, "a label's first page is not the label");
    std::set<Node*> pageChildren;
    for (Node* child : label->getChildren()) {
      if (dynamic_cast<SpriteBatchNode*>(child)) pageChildren.insert(child);
    }
    check(std::set<Node*>(pages.begin() + 1, pages.end()) == pageChildren, "a label's pages are not its page children");
    if (label->getLabelType() == Label::LabelType::STRING_TEXTURE) {
      check(pageChildren.empty(), "a system-font label keeps page batches");
      return;
    }
    if (label->isContentDirty()) return;
    FontAtlas* font = label->getFontAtlas();
    for (size_t page = 0; page < pages.size(); ++page) {
      SpriteBatchNode* batch = pages[page];
      checkAtlasSlots(batch);
      if (page > 0) {
        check(batch->getParent() == label, "a label page is not the label's child");
        if (font && static_cast<int>(page) < font->getPageCount() && batch->getTextureAtlas()->getTotalQuads() > 0) {
          check(batch->getTexture() == font->getTexture(static_cast<int>(page)),
                "a label page draws from another font's texture");
        }
      }
      const auto& letters = label->getLetterInfos();
      for (Sprite* sprite : batch->getDescendants()) {
        const int index = sprite->getTag();
        if (index < 0 || sprite->getParent() != batch) continue;
        check(index < label->getLetterCount(), "a letter sprite outlives its letter");
        check(letters[index].def.textureID == static_cast<int>(page), "a letter sprite is on another page");
        if (sprite->getAtlasIndex() != letters[index].atlasIndex) {
          std::fprintf(stderr, "fuzz_scene: letter %d of \"%s\" on page %zu: slot %zd, its letter's %d\n", index,
                       label->getString().c_str(), page, sprite->getAtlasIndex(), letters[index].atlasIndex);
        }
        check(sprite->getAtlasIndex() == letters[index].atlasIndex, "a letter sprite is not on its letter's slot");
      }
    }
  }

  void checkBooks() {
    std::set<Node*> inTree;
    checkTree(_scene, inTree);
    Scheduler* scheduler = _director->getScheduler();
    ActionManager* actions = _director->getActionManager();
    EventDispatcher* dispatcher = _director->getEventDispatcher();
    // The fuzzer's nodes and everything below them, protected children included.
    std::set<Node*> reached;
    std::vector<Node*> pending;
    for (Node* node : _slots) {
      if (node) pending.push_back(node);
    }
    while (!pending.empty()) {
      Node* node = pending.back();
      pending.pop_back();
      if (!reached.insert(node).second) continue;
      for (Node* child : allChildren(node)) pending.push_back(child);
    }
    for (Node* node : reached) {
      checkListedOnce(node);
      // Running exactly below the running scene; out of it, nothing steps.
      const bool belowScene = isAncestorOrSelf(_scene, node) && _scene->isRunning();
      check(node->isRunning() == belowScene,
            belowScene ? "a node below the running scene is not running" : "a node out of the running scene runs");
      if (!node->isRunning()) {
        check(actions->getNumberOfRunningActionsInTarget(node) == 0 || actions->isTargetPaused(node),
              "a node out of the scene steps its actions");
        for (EventListener* listener : dispatcher->getListenersForTarget(node)) {
          check(listener->isPaused(), "a node out of the scene is listened to");
        }
      }
    }
    for (Node* node : _slots) {
      if (!node) continue;
      Books* books = booksOf(node);
      if (!books) continue;
      for (int key = 0; key < kKeys; ++key) {
        check(scheduler->isScheduled(kKeyNames[key], node) == books->expectScheduled[key],
              books->expectScheduled[key] ? "a timer is gone that should still run" : "a timer runs that should be gone");
      }
      // A cleaned-up node keeps its listeners until it goes, paused while it is
      // out of the running scene.
      if (books->cleaned) check(actions->getNumberOfRunningActionsInTarget(node) == 0, "a cleaned-up node still runs actions");
    }
    // Nothing is kept for a node that is gone (looked up by address only).
    for (Node* node : _freed) {
      check(dispatcher->getListenersForTarget(node).empty(), "a freed node is still listened to");
      check(actions->getNumberOfRunningActionsInTarget(node) == 0, "a freed node still runs actions");
      for (const char* key : kKeyNames) check(!scheduler->isScheduled(key, node), "a freed node is still scheduled");
    }
    checkFrameBooks();
  }

  // What a drawn frame leaves behind.
  void checkFrameBooks() {
    // A begin left without its end keeps its matrices pushed until the
    // frame it is recorded for ends (none ends while no frame is drawn).
    const size_t open = _director->getRenderer()->getOpenGroupCount();
    check(_director->getMatrixStackDepth(Director::MatrixStackKind::MODELVIEW) == _modelViewDepth + open,
          "a frame leaves the model-view stack at another depth");
    check(_director->getMatrixStackDepth(Director::MatrixStackKind::PROJECTION) == _projectionDepth + open,
          "a frame leaves the projection stack at another depth");
    check(ui::Layout::getStencilLayer() == -1, "a stencil layer stays in use after the frame");
    for (Node* node : _slots) {
      if (auto* label = dynamic_cast<LabelAtlas*>(node)) {
        const auto letters = static_cast<ssize_t>(label->getString().size());
        check(label->getQuadsToDraw() == letters, "an atlas label draws other than one quad per letter");
        check(label->getTextureAtlas() && label->getTextureAtlas()->getCapacity() >= letters,
              "an atlas label has fewer slots than letters");
      } else if (auto* rt = dynamic_cast<TrackedRenderTexture*>(node)) {
        checkStrokes(rt);
      }
    }
  }

  // Each stroke covers the texture with white at half alpha: k strokes since
  // the clear leave an alpha of 1 - (1/2)^k.
  void checkStrokes(TrackedRenderTexture* rt) {
    if (_stopped || rt->strokes < 1 || rt->strokes > 4 || rt->begins != rt->beginsAtStroke ||
        rt->cleansAtStroke != _cleans) {
      return;
    }
    Image* image = rt->newImage(true);
    check(image != nullptr, "a render texture cannot be read back");
    const int x = image->getWidth() / 2, y = image->getHeight() / 2;
    const int alpha = image->getData()[(static_cast<size_t>(y) * image->getWidth() + x) * 4 + 3];
    image->release();
    const double expected = 255.0 * (1.0 - std::pow(1.0 - 128.0 / 255.0, rt->strokes));
    if (std::abs(alpha - expected) > 3) {
      std::fprintf(stderr, "fuzz_scene: %d strokes: alpha %d, not %.0f\n", rt->strokes, alpha, expected);
    }
    check(std::abs(alpha - expected) <= 3, "a render texture holds other than the strokes drawn into it");
  }

  // Every input starts from an empty scene: what it made goes, with its
  // timers, actions and listeners.
  void tearDown() {
    _depth = kMaxDepth + 1;  // callbacks run during the teardown do nothing
    _tearingDown = true;
    // The next input starts from a running, unpaused director.
    if (_stopped) _director->startAnimation();
    _stopped = false;
    resizeView(false);
    _director->resume();
    GLViewProtocol* view = _director->getOpenGLView();
    for (intptr_t id = 0; id < 2; ++id) {
      intptr_t ids[1] = {id};
      float xs[1] = {0}, ys[1] = {0};
      view->handleTouchesCancel(1, ids, xs, ys);
    }
    std::vector<Node*> live;
    for (Node* n : _slots) {
      if (n && n != _scene) {
        n->retain();
        live.push_back(n);
      }
    }
    for (Node* n : live) {
      if (Books* b = booksOf(n)) b->onEnter = b->onExit = nullptr;
    }
    _director->getScheduler()->setTimeScale(1);
    _scene->removeAllChildrenWithCleanup(true);
    _scene->cleanup();
    _director->getEventDispatcher()->removeEventListenersForTarget(_scene);
    if (Books* b = booksOf(_scene)) *b = Books();
    for (Node* n : live) {
      if (auto* p = dynamic_cast<ProtectedNode*>(n)) p->removeAllProtectedChildrenWithCleanup(true);
      n->removeAllChildrenWithCleanup(true);
      n->cleanup();
      _director->getEventDispatcher()->removeEventListenersForTarget(n, true);
    }
    for (Node* n : _letters) {
      n->removeFromParentAndCleanup(true);
      n->release();
    }
    _letters.clear();
    for (Node* n : live) n->release();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    runFrames(1);
    _depth = 0;
    _tearingDown = false;
    _selves.clear();
    for (Node* n : _slots) {
      if (n && n != _scene) {
        std::fprintf(stderr, "fuzz_scene: a %s outlives its input, %u references\n", typeid(*n).name(),
                     n->getReferenceCount());
      }
      check(n == nullptr || n == _scene, "a node outlives its input");
    }
    _slots.clear();
    _freed.clear();
    // Queued saves were drawn in the last frame at the latest.
    for (const auto& save : _saves) check(save->told == 1, "a save is never told");
    _saves.clear();
    const GLObjects now = GLObjects::count();
    if (now.textures != _glBaseline.textures || now.framebuffers != _glBaseline.framebuffers ||
        now.renderbuffers != _glBaseline.renderbuffers) {
      std::fprintf(stderr, "fuzz_scene: GL textures %d, framebuffers %d, renderbuffers %d; %d, %d, %d before\n",
                   now.textures, now.framebuffers, now.renderbuffers, _glBaseline.textures, _glBaseline.framebuffers,
                   _glBaseline.renderbuffers);
    }
    check(now.textures == _glBaseline.textures, "GL textures outlive their input");
    check(now.framebuffers == _glBaseline.framebuffers, "GL framebuffers outlive their input");
    check(now.renderbuffers == _glBaseline.renderbuffers, "GL renderbuffers outlive their input");
  }

  host::FixedStepClock _clock{1000.0, 1.0 / 60};
  Director* _director = nullptr;
  GLView* _view = nullptr;
  Tracked<Scene>* _scene = nullptr;
  std::vector<Node*> _slots;
  std::vector<Node*> _held;  // picked by the calls under way
  std::set<Node*> _freed;  // addresses of the fuzzer's nodes gone during this input
  std::set<Node*> _letters;  // letter sprites asked for, held until the input ends
  int _depth = 0;
  std::vector<Node*> _selves;  // the node of each callback under way
  int _calls = 0;
  // The frame's books.
  std::vector<std::shared_ptr<Save>> _saves;  // recorded during this input
  bool _stopped = false;  // the animation stopped: mainLoop draws nothing
  bool _tearingDown = false;
  bool _viewEmpty = false;  // the window was left without size
  int _cleans = 0;  // cleans asked for outside a frame being drawn
  size_t _modelViewDepth = 0;
  size_t _projectionDepth = 0;
  GLObjects _glBaseline;
};

void noteEnter(Node* node) {
  if (g_interp) g_interp->enter(node);
}
void noteExit(Node* node) {
  if (g_interp) g_interp->exit(node);
}
void noteCleanup(Node* node) {
  if (g_interp) g_interp->cleaned(node);
}
void noteGone(Node* node) {
  if (g_interp) g_interp->gone(node);
}
void noteIntercept(Node* widget, Node* sender) {
  if (g_interp) g_interp->intercepted(widget, sender);
}

}  // namespace

// Blocks the system's display, GL and font libraries keep for the life of
// the process, as in the test suites' suppressions.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libSDL2\nleak:libEGL\nleak:libGLX\nleak:libglapi\nleak:swrast_dri\n"
         "leak:libgallium\nleak:libLLVM\nleak:libX11\nleak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("DOTVANE_VIDEO", "headless", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  g_fix = new Fixtures();
  char dir[] = "/tmp/vane-fuzz-scene-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_fix->dir = dir;
  // Render textures save into the writable folder: this run's own.
  setenv("XDG_DATA_HOME", dir, 1);
  g_fix->fntOnePage = writeFont(g_fix->dir, "one", false);
  g_fix->fntTwoPages = writeFont(g_fix->dir, "two", true);
  g_interp = new Interpreter();
  TextureCache* textures = Director::getInstance()->getTextureCache();
  g_fix->red = textures->addImage(writePng(g_fix->dir + "/red.png", 8, 255, 0, 0));
  g_fix->blue = textures->addImage(writePng(g_fix->dir + "/blue.png", 8, 0, 0, 255));
  g_fix->redPng = g_fix->dir + "/red.png";
  Texture2D* white = textures->addImage(writePng(g_fix->dir + "/white.png", 8, 255, 255, 255));
  if (!g_fix->red || !g_fix->blue || !white) std::abort();
  g_fix->red->retain();
  g_fix->blue->retain();
  g_fix->stroke = Sprite::createWithTexture(white);
  g_fix->stroke->retain();
  g_fix->stroke->setAnchorPoint(Vec2(0, 0));
  g_fix->stroke->setScale(kWindow / 8.0f);
  g_fix->stroke->setOpacity(128);
  g_fix->stroke->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
  // The fonts stay for the whole run, every letter the texts use already in
  // them: large glyphs are slow to make, and atlases that grew with earlier
  // inputs would make an input's pages depend on what ran before it.
  std::u16string all;
  for (const char* text : kTexts) {
    std::u16string part;
    utf8ToUtf16(text, part);
    all += part;
  }
  for (int size : {14, 200}) {
    if (FontAtlas* atlas = FontAtlasRegistry::getFontAtlasTTF(TTFConfig(g_fix->ttf, size))) {
      atlas->prepareLetterDefinitions(all);
    }
  }
  if (FontAtlas* atlas = FontAtlasRegistry::getFontAtlasTTF(TTFConfig(g_fix->ttfMono, 190))) {
    atlas->prepareLetterDefinitions(all);
  }
  FontAtlasRegistry::getFontAtlasFNT(g_fix->fntOnePage);
  FontAtlasRegistry::getFontAtlasFNT(g_fix->fntTwoPages);
  g_interp->countGLBaseline();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_interp->runInput(data, size);
  return 0;
}
