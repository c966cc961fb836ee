// Making objects, picking them, running bodies, touches and frames.
#include "WidgetsInterpreter.h"

#include <cstdio>
#include <cstdlib>

#include "engine/foundation/Director.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/LabelAtlas.h"

namespace vane {
namespace fuzzwidgets {

namespace {
// The interpreter that hooks reach, set by the constructor; while it is null, runHook runs
// nothing.
Interpreter* g_interp = nullptr;
}  // namespace

// Ends the process with a message when a book no longer holds, so a broken invariant stops the
// input at the call that broke it.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_widgets: broken book: %s\n", what);
  std::abort();
}

// A function-local static, created on first use, so it exists before the first Tracked constructor
// inserts into it.
std::set<Node*>& liveTracked() {
  static std::set<Node*> live;
  return live;
}

void runHook(Node* caller, const Script& body) {
  // A copy: the body may replace the hook that runs it.
  const Script keep = body;
  // Null or empty bodies, and hooks fired with no interpreter, do nothing.
  if (g_interp && keep && !keep->empty()) g_interp->body(caller, keep);
}

template <class Base>
bool HookedWidget<Base>::init() {
  // When the base init fails, no callback is installed and make gives null.
  if (!Base::init()) return false;
  // The hooks are read when the callback runs (a body may install others),
  // from the sender: a clone copies the callback and calls it as its own.
  this->addTouchEventListener([](Ref* sender, ui::Widget::TouchEventType) {
    if (auto* self = dynamic_cast<HookedWidget*>(sender)) runHook(self, self->hooks.onTouch);
  });
  // The body runs before focusMoved, so the engine's own focus move sees whatever the body
  // changed.
  this->onFocusChanged = [this](ui::Widget* lost, ui::Widget* gained) {
    runHook(this, this->hooks.onFocus);
    focusMoved(lost, gained);
  };
  return true;
}

// init is defined in this file, so both kinds behind the Widget and Layout aliases are
// instantiated here.
template class HookedWidget<ui::Widget>;
template class HookedWidget<ui::Layout>;

Interpreter::Interpreter() {
  // Set first, so hooks fired while the stage and resources are set up already reach this
  // interpreter.
  g_interp = this;
  // Bodies may replace the running scene; the first one is kept for the end of each input.
  _stage.scene()->retain();
  _png = _stage.writePng("cells.png", 32);
  // The page files named by the .fnt texts below, as fz0.png and fz1.png.
  _stage.writePng("fz0.png", 32);
  _stage.writePng("fz1.png", 32);
  _ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // A font of the run's keeps the TrueType file's bytes loaded: read again
  // for each input, they were a large share of its time.
  _keptFont = FontFreeType::create(_ttf, 10, GlyphCollection::DYNAMIC, nullptr, false, 0);
  if (!_keptFont) std::abort();
  _keptFont->retain();
  // A bitmap font of A-D and space with kernings, on one page or two.
  for (int pages = 1; pages <= 2; ++pages) {
    std::string text = "info face=\"fz\" size=16 padding=1,1,1,1\ncommon lineHeight=16 base=12 scaleW=32 "
                       "scaleH=32 pages=" + std::to_string(pages) + "\n";
    for (int p = 0; p < pages; ++p) text += "page id=" + std::to_string(p) + " file=\"fz" + std::to_string(p) + ".png\"\n";
    for (int i = 0; i < 4; ++i) {
      text += "char id=" + std::to_string('A' + i) + " x=" + std::to_string((i % 2) * 16) + " y=" +
              std::to_string((i / 2) * 16) + " width=10 height=12 xoffset=0 yoffset=0 xadvance=11 page=" +
              std::to_string(i % pages) + "\n";
    }
    text += "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6 page=0\n";
    text += "kerning first=65 second=86 amount=-2\nkerning first=65 second=66 amount=1\n";
    (pages == 1 ? _fnt : _fntTwo) =
        _stage.write(pages == 1 ? "one.fnt" : "two.fnt", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  // An atlas description of 8x8 cells cut from cells.png, whose first cell is character 48.
  const std::string plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>textureFilename</key><string>cells.png</string>"
      "<key>itemWidth</key><integer>8</integer><key>itemHeight</key><integer>8</integer>"
      "<key>firstChar</key><integer>48</integer></dict></plist>\n";
  _plist = _stage.write("cells.plist", reinterpret_cast<const uint8_t*>(plist.data()), plist.size());
  _texture = Director::getInstance()->getTextureCache()->addImage(_png);
  if (!_texture) std::abort();
  _texture->retain();
  // Frame "cell" is the 24x24 corner of the texture; make's nine-slice cases use it by name, while
  // "absent" stays unknown.
  SpriteFrameCache::getInstance()->addSpriteFrame(
      SpriteFrame::createWithTexture(_texture, Rect(0, 0, 24, 24), false, Vec2::ZERO, Size(24, 24)), "cell");
}

// Counters restart for each input. The books are checked only after each top-level call, never
// inside a body, and reset follows the last call.
void Interpreter::run(const uint8_t* data, size_t size) {
  _calls = _frames = 0;
  std::vector<uint8_t> code(data, data + size);
  fuzz::runCalls(code, _calls, [&](size_t at) {
    const size_t used = call(code, at);
    books();
    return used;
  });
  reset();
}

void Interpreter::body(Node* caller, const Script& script) {
  // The depth and call caps bound recursion through hooks that run bodies which fire further
  // hooks.
  if (_depth >= kMaxDepth || _calls >= kMaxCalls) return;
  ++_depth;
  // Holds the caller for the whole body, even if the body removes it, and pushes it so the F0 to
  // F7 selectors know whose body is running.
  RefHold hold(caller);
  _callers.push_back(caller);
  fuzz::runCalls(*script, _calls, [&](size_t at) { return call(*script, at); });
  _callers.pop_back();
  --_depth;
}

// 0xF0 to 0xF7 pick relative to the innermost caller, and with no caller most of them give null.
// Any other byte indexes the kept objects modulo their count: with three objects, 7 picks index 1
// and 0xF8 (248) picks index 2.
Node* Interpreter::pick(uint8_t selector) {
  Node* caller = _callers.empty() ? nullptr : _callers.back();
  auto ancestor = [caller](auto test) -> Node* {
    for (Node* n = caller ? caller->getParent() : nullptr; n; n = n->getParent()) {
      if (test(n)) return n;
    }
    return nullptr;
  };
  switch (selector) {
    case 0xF0: return caller;
    case 0xF1: return caller ? caller->getParent() : nullptr;
    case 0xF2: return caller && caller->getParent() ? caller->getParent()->getParent() : nullptr;
    case 0xF3: return Director::getInstance()->getRunningScene();
    case 0xF4:  // the caller's first sibling
      if (caller && caller->getParent()) {
        for (Node* child : caller->getParent()->getChildren()) {
          if (child != caller) return child;
        }
      }
      return nullptr;
    case 0xF5: return ancestor([](Node* n) { return dynamic_cast<ui::Layout*>(n) != nullptr; });
    case 0xF6: return ancestor([](Node* n) { return dynamic_cast<Label*>(n) != nullptr; });
    case 0xF7: return ui::Widget::getCurrentFocusedWidget();
    default: break;
  }
  if (_objects.empty()) return nullptr;
  return _objects[selector % _objects.size()];
}

ui::Widget* Interpreter::pickWidget(uint8_t selector) { return pickAs<ui::Widget>(selector); }

// Each kept object is retained once. Past kMaxObjects a node is not kept, so the interpreter holds
// no reference to it.
void Interpreter::keep(Node* node) {
  if (!node || _objects.size() >= kMaxObjects) return;
  node->retain();
  _objects.push_back(node);
}

namespace {
template <class T>
T* tracked() {
  auto* node = new Tracked<T>();
  node->autorelease();
  return node;
}
}  // namespace

void Interpreter::make(uint8_t kind, uint8_t arg) {
  // For example, arg 45 gives side 5 and a touch-enabled widget. As a layout it is 13x13, layout
  // type 1, and touch is enabled by bit 4.
  const float side = static_cast<float>(arg % 40);
  Node* node = nullptr;
  switch (kind % 10) {
    case 0:
    case 1:
      if (ui::Widget* widget = Widget::make()) {
        widget->setContentSize(Size(side, side));
        widget->setTouchEnabled(arg & 1);
        node = widget;
      }
      break;
    case 2:
    case 3:
      if (ui::Layout* layout = Layout::make()) {
        layout->setContentSize(Size(side + 8, side + 8));
        layout->setLayoutType(static_cast<ui::Layout::Type>(arg % 4));
        layout->setTouchEnabled(arg & 4);
        node = layout;
      }
      break;
    case 4: {
      auto* label = tracked<Label>();
      labelSource(label, arg, arg >> 3);
      label->setString(arg & 1 ? "AB\nCD" : "A B C D AV");
      node = label;
      break;
    }
    case 5: {
      auto* nine = tracked<extension::Scale9Sprite>();
      switch (arg % 4) {
        case 0: nine->init(); break;
        case 1: nine->initWithFile(_png, Rect(), Rect(4, 4, 8, 8)); break;
        case 2: nine->initWithSpriteFrameName("cell", Rect(2, 2, 4, 4)); break;
        case 3: nine->initWithFileRect(_png, Rect(0, 0, 16, 16)); break;
      }
      node = nine;
      break;
    }
    case 6: {
      auto* atlas = tracked<LabelAtlas>();
      // Characters map from '0', so ":;<" uses the three cells after '9'.
      atlas->initWithString(arg & 1 ? "0123" : ":;<", _texture, 8, 8, '0');
      node = atlas;
      break;
    }
    case 7:
      // These factories build plain engine nodes, which carry no hooks; a null result is skipped
      // by keep.
      node = arg & 1 ? extension::Scale9Sprite::create(_png, Rect(0, 0, 20, 20), Rect(3, 3, 6, 6))
                     : extension::Scale9Sprite::createWithSpriteFrameName(arg & 2 ? "cell" : "absent");
      break;
    case 8: node = Label::createWithBMFont(arg & 1 ? _fntTwo : _fnt, "ABBA DC", TextHAlignment::CENTER, arg % 50); break;
    case 9: node = arg & 1 ? static_cast<Node*>(ui::Widget::create()) : tracked<Node>(); break;
  }
  if (node) node->setPosition(Vec2(arg % fuzz::Stage::kWindow, (arg * 3) % fuzz::Stage::kWindow));
  keep(node);
}

void Interpreter::install(Node* node, uint8_t slot, Script script, uint8_t answer) {
  Hooks* hooks = nullptr;
  // Only the hooked kinds match. Any other node leaves hooks null and nothing is installed, and
  // the answer is stored for every slot.
  if (auto* w = dynamic_cast<Widget*>(node)) hooks = &w->hooks;
  if (auto* l = dynamic_cast<Layout*>(node)) hooks = &l->hooks;
  if (auto* l = dynamic_cast<Tracked<Label>*>(node)) hooks = &l->hooks;
  if (auto* n = dynamic_cast<Tracked<extension::Scale9Sprite>*>(node)) hooks = &n->hooks;
  if (auto* n = dynamic_cast<Tracked<Node>*>(node)) hooks = &n->hooks;
  if (auto* n = dynamic_cast<Tracked<LabelAtlas>*>(node)) hooks = &n->hooks;
  if (!hooks) return;
  hooks->answer = answer;
  switch (slot % 10) {
    case 0: hooks->onEnter = script; break;
    case 1: hooks->onExit = script; break;
    case 2: hooks->onTouch = script; break;
    case 3: hooks->onSize = script; break;
    case 4: hooks->onFocus = script; break;
    case 5: hooks->onIntercept = script; break;
    case 6: hooks->onPress = script; break;
    case 7:
      hooks->onNext = script;
      if (auto* widget = dynamic_cast<ui::Widget*>(node)) {
        // Its answer is read after the body: what the body let go of is not answered.
        widget->onNextFocusedWidget = [this, widget, hooks](ui::Widget::FocusDirection) -> ui::Widget* {
          runHook(widget, hooks->onNext);
          return pickWidget(hooks->answer);
        };
      }
      break;
    case 8:
      hooks->onPass = script;
      if (auto* layout = dynamic_cast<ui::Layout*>(node)) {
        layout->onPassFocusToChild = [layout, hooks](ui::Widget::FocusDirection, ui::Widget*) {
          runHook(layout, hooks->onPass);
          // The answer is read as a signed byte: 0x05 answers 5 and 0xFF answers -1.
          return static_cast<int>(static_cast<int8_t>(hooks->answer));
        };
      }
      break;
    case 9: hooks->onPosition = script; break;
  }
}

void Interpreter::later(Node* node, Script script, uint8_t arg) {
  // The body runs as the node's own (a letter, a background): its owner is F1.
  auto* callback = CallFunc::create([node, script]() { runHook(node, script); });
  // arg 0 runs the callback alone; arg 1 runs it after a zero delay; arg 3 runs it after 0.02
  // seconds.
  if (arg & 1) {
    node->runAction(Sequence::createWithTwoActions(DelayTime::create(arg & 2 ? 0.02f : 0), callback));
  } else {
    node->runAction(callback);
  }
}

void Interpreter::touch(uint8_t id, uint8_t phase, uint8_t where) {
  const int side = fuzz::Stage::kWindow;
  // Only two touch ids exist (id & 1). The low four bits of `where` are the column and the high
  // four bits the row of a 16x16 grid: 0x35 is column 5, row 3, with integer division.
  fuzz::sendTouch(Director::getInstance()->getOpenGLView(), _down, id & 1, phase,
                  static_cast<float>((where % 16) * side / 16), static_cast<float>((where / 16) * side / 16));
}

void Interpreter::frames(int count) {
  // The cap is per input, across calls: with 10 frames used, a request for 5 runs only 2.
  for (int i = 0; i < count && _frames < kMaxFrames; ++i, ++_frames) _stage.frames(1);
}

}  // namespace fuzzwidgets
}  // namespace vane
