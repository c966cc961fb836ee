// Text input under its own callbacks: edit boxes, a bare text field and text
// delegates over the director's view, driven by a sequence of calls (open,
// close, type chosen bytes, backspace, return, attach, detach, touch, the
// view taking or giving up the keyboard, set the text, end the director, a
// field that refuses to end its editing, a second view destroyed with the
// fields moved onto it, boxes moved and sized, the view slid for the
// keyboard, a box whose partner answers with the defaults),
// some of them made from inside the partners', hooks' and delegates'
// notifications, whose bodies are chosen calls too (destroy this box or
// another, open, close, attach, detach, set the text, end the director),
// among them the bare field's editingDropped.
// After every top-level call the books are checked: at most one field edits
// and then the view does not hold the keyboard; the keyboard is up exactly
// while a field or the view holds it, and the view's shown flag agrees; the
// view holds it only for a registered delegate; a box edits exactly while
// its field does; every live delegate is registered; each field's text is
// UTF-8 within its box's limit. A broken book aborts.
//
// Input: 4-byte calls (opcode, a, b, c). A call that installs a body takes the
// next b % 4 + 1 calls as that body.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/TextInputDispatcher.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNCustomUITextField.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/platform/linux/VNEditBoxImplLinux.h"

using namespace vane;

namespace {

struct Call {
  uint8_t op, a, b, c;
};
using Body = std::vector<Call>;

void broken(const char* what) {
  std::fprintf(stderr, "broken book: %s\n", what);
  std::abort();
}

class Interpreter;
Interpreter* g_interp = nullptr;

constexpr int kBoxes = 4;
constexpr int kDelegates = 3;
constexpr int kMaxDepth = 4;

// Texts the fuzzer types: chosen bytes (from the input) or one of these.
const char* const kTyped[] = {"a", "日本", "😀", "\n", "x\ny", "\r", "\xed\xa0\x80", "\xff", "\xc3", "é"};
const char* const kSetTexts[] = {"", "a", "ab", "日", "😀"};

class Partner;
class Delegate;

class Interpreter {
 public:
  Interpreter() {
    // Work for the next turn of the main loop (the view shown again for
    // another field) runs after each top-level call.
    VNDirectorCaller::setRunLoop(&_loop);
    makeDirector();
  }

  void runInput(const uint8_t* data, size_t size) {
    _data = data;
    _size = size;
    _pos = 0;
    while (_pos + 4 <= _size) {
      const Call call = next();
      run(call);
      settle();
      checkBooks();
    }
    clearAll();
    checkBooks();
  }

  void run(const Call& call);

 private:
  // Opcodes from here on move and size the boxes and slide the view.
  static constexpr int kGeometryOps = 250;
  void boxGeometry(const Call& call) {
    const float numbers[] = {0, 12.5f, -40, 1e9f, NAN, INFINITY, 300, 2};
    const float x = numbers[call.b % 8], y = numbers[call.c % 8];
    VNEditBoxImplLinux* box = _boxes[call.a % kBoxes];
    switch (call.op % 4) {
      case 0:
        if (box) {
          box->setPosition(x, y);
          if (!std::isnan(x) && !std::isnan(y) && !(box->textField()->frame().origin == Vec2(x, y))) {
            broken("a box is not where it was put");
          }
          box->visit();
        }
        break;
      case 1:
        if (box) {
          box->setContentSize(x, y);
          box->visit();
        }
        break;
      case 2:
        if (box) box->doAnimationWhenKeyboardMoveWithDuration(0.25f, x);
        else VNEditBoxImplLinux::animationSelector();
        break;
      default: {
        // A box whose partner asks for nothing of its own: the defaults answer
        // its notifications while it edits, and it goes before the books.
        EditBoxPartner plain;
        VNEditBoxImplLinux shortLived(Rect(0, 0, 40, 20), &plain);
        shortLived.openKeyboard();
        VNEAGLView* v = view();
        if (v && v->editingTextField() == shortLived.textField()) {
          typeInto(kSetTexts[call.c % 5]);
          backspace();
          typeInto("\n");
        }
        shortLived.closeKeyboard();
        break;
      }
    }
  }

  friend class Partner;
  friend class Delegate;

  Call next() {
    const Call call{_data[_pos], _data[_pos + 1], _data[_pos + 2], _data[_pos + 3]};
    _pos += 4;
    return call;
  }
  Body takeBody(uint8_t count) {
    Body body;
    for (int i = 0; i < count % 4 + 1 && _pos + 4 <= _size; ++i) body.push_back(next());
    return body;
  }
  // Text chosen by a call: one of the list, or up to 24 bytes of the input.
  std::string chosenText(const Call& call) {
    if (call.b < 200) return kTyped[call.b % (sizeof kTyped / sizeof *kTyped)];
    std::string text;
    const size_t length = call.c % 25;
    for (size_t i = 0; i < length && _pos < _size; ++i) text += static_cast<char>(_data[_pos++]);
    // A long paste now and then.
    if (call.c >= 250) text = std::string(300, 'p') + text;
    return text;
  }

  void makeDirector() {
    host::SurfaceSettings settings;
    settings.backend = host::VideoBackend::Headless;
    VNEAGLView::setSurfaceSettings(settings);
    Director* director = Director::getInstance();
    director->setClock(&_clock);
    VNEAGLView* eagl = VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
    director->setOpenGLView(GLView::createWithEAGLView(eagl));
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  }

  // An ended director purges at its next loop; the next call gets a new one.
  void settle() {
    _loop.runOnce();
    Director* director = Director::peekInstance();
    if (director && _endRequested) {
      _endRequested = false;
      director->mainLoop();
      ReleasePoolStack::getInstance()->getCurrentPool()->clear();
      makeDirector();
    }
  }

  VNEAGLView* view() { return GLView::directorEAGLView(); }

  void typeInto(const std::string& text) {
    VNEAGLView* v = view();
    if (!v) return;
    // As the GL view's event loop routes the keyboard's text.
    if (VNCustomUITextField* field = v->editingTextField()) field->insertText(text);
    else if (v->isFirstResponder()) v->insertText(text);
  }
  void backspace() {
    VNEAGLView* v = view();
    if (!v) return;
    if (VNCustomUITextField* field = v->editingTextField()) field->deleteBackward();
    else if (v->isFirstResponder()) v->deleteBackward();
  }

  void makeBox(int i, int max);
  void destroyBox(int i);
  void makeDelegate(int i);
  void destroyDelegate(int i);
  void installBody(const Call& call);
  void dropWithView(uint8_t which);
  void clearAll();
  void checkBooks();

  const uint8_t* _data = nullptr;
  size_t _size = 0;
  size_t _pos = 0;
  host::FixedStepClock _clock{1000.0, 1.0 / 60};
  host::FixedStepClock _loopClock{1000.0, 1.0 / 60};
  host::RunLoop _loop{&_loopClock};
  bool _endRequested = false;
  // Calls under way, the top-level one included: bodies run at most
  // kMaxDepth deep, however they re-enter one another.
  int _depth = 0;
  std::unique_ptr<Partner> _partners[kBoxes];
  VNEditBoxImplLinux* _boxes[kBoxes] = {};
  std::unique_ptr<Delegate> _delegates[kDelegates];
  // A bare field, shown over the view, with hooks of its own.
  std::unique_ptr<VNCustomUITextField> _field;
  Body _fieldChangeBody;
  Body _fieldDroppedBody;
  // The bare field's owner refuses to end its editing (its text does not validate).
  bool _fieldRefusesEnd = false;
  std::string _fieldHookText;
};

class Partner : public EditBoxPartner {
 public:
  explicit Partner(int max) : _max(max) {}
  int getMaxLength() const override { return _max; }
  void editBoxEditingDidBegin() override { fire(0); }
  void editBoxEditingDidEnd() override { fire(1); }
  void editBoxReturn() override { fire(2); }
  void editBoxTextChanged(const std::string&) override { fire(3); }
  Body bodies[4];

 private:
  void fire(int which) {
    const Body body = bodies[which];  // the body may replace or destroy its owner
    for (const Call& call : body) g_interp->run(call);
  }
  int _max;
};

class Delegate : public TextInputDelegate {
 public:
  bool canAttachWithIME() override { return attach; }
  bool canDetachWithIME() override { return detach; }
  void didAttachWithIME() override { fire(0); }
  void didDetachWithIME() override { fire(1); }
  void insertText(const char*, size_t) override { fire(2); }
  void deleteBackward() override { fire(2); }
  void keyboardDidShow(KeyboardNotificationInfo&) override { fire(3); }
  void keyboardDidHide(KeyboardNotificationInfo&) override { fire(3); }
  bool attach = true;
  bool detach = true;
  Body bodies[4];

 private:
  void fire(int which) {
    const Body body = bodies[which];
    for (const Call& call : body) g_interp->run(call);
  }
};

void Interpreter::makeBox(int i, int max) {
  if (_boxes[i]) return;
  _partners[i].reset(new Partner(max));
  _boxes[i] = new VNEditBoxImplLinux(Rect(0, 40.0f * i, 60, 30), _partners[i].get());
}

void Interpreter::destroyBox(int i) {
  VNEditBoxImplLinux* box = _boxes[i];
  if (!box) return;
  _boxes[i] = nullptr;
  delete box;
  // The partner stays until the box is made again: a body of it may be
  // running now.
}

void Interpreter::makeDelegate(int i) {
  if (_delegates[i]) return;
  _delegates[i].reset(new Delegate());
  TextInputDispatcher::getInstance()->addDelegate(_delegates[i].get());
}

void Interpreter::destroyDelegate(int i) {
  // The delegate leaves the dispatcher in its destructor. A body of its own
  // may be running: it reads nothing of the delegate after this.
  _delegates[i].reset();
}

void Interpreter::installBody(const Call& call) {
  Body body = takeBody(call.b);
  const int which = call.c % 4;
  if (call.a % 3 == 0) {
    if (Partner* partner = _partners[(call.a / 3) % kBoxes].get()) partner->bodies[which] = body;
  } else if (call.a % 3 == 1) {
    if (Delegate* delegate = _delegates[(call.a / 3) % kDelegates].get()) delegate->bodies[which] = body;
  } else if (call.c & 4) {
    _fieldDroppedBody = body;
  } else {
    _fieldChangeBody = body;
    _fieldHookText = kSetTexts[call.c % (sizeof kSetTexts / sizeof *kSetTexts)];
  }
}

void Interpreter::run(const Call& call) {
  if (_depth >= kMaxDepth) return;
  struct Deeper {
    int& depth;
    explicit Deeper(int& d) : depth(d) { ++depth; }
    ~Deeper() { --depth; }
  } deeper(_depth);
  const int box = call.a % kBoxes;
  const int delegate = call.a % kDelegates;
  if (call.op >= kGeometryOps) {
    boxGeometry(call);
    return;
  }
  switch (call.op % 22) {
    case 0: makeBox(box, call.b % 3 == 0 ? -1 : call.b % 6); break;
    case 1: destroyBox(box); break;
    case 2:
      if (_boxes[box]) _boxes[box]->openKeyboard();
      break;
    case 3:
      if (_boxes[box]) _boxes[box]->closeKeyboard();
      break;
    case 4: typeInto(chosenText(call)); break;
    case 5: backspace(); break;
    case 6: typeInto("\n"); break;
    case 7: makeDelegate(delegate); break;
    case 8: destroyDelegate(delegate); break;
    case 9:
      if (Delegate* d = _delegates[delegate].get()) {
        d->attach = call.b & 1;
        d->detach = call.b & 2;
      }
      break;
    case 10:
      if (_delegates[delegate]) _delegates[delegate]->attachWithIME();
      break;
    case 11:
      if (_delegates[delegate]) _delegates[delegate]->detachWithIME();
      break;
    case 12:
      if (VNEAGLView* v = view()) v->touchesBegan({host::TouchPoint{1, 5, 5}});
      break;
    case 13:
      // The view gives the keyboard up (it takes it only for a delegate).
      if (GLView* glview = Director::peekInstance() ? Director::peekInstance()->getOpenGLView() : nullptr) {
        glview->setIMEKeyboardState(false);
      }
      break;
    case 14:
      if (_boxes[box]) {
        // Texts within every limit the boxes take (5 at least, or none).
        const int max = _partners[box]->getMaxLength();
        const std::string text = kSetTexts[call.b % (sizeof kSetTexts / sizeof *kSetTexts)];
        if (max < 0 || VNCustomUITextField::lengthOf(text) <= static_cast<size_t>(max)) {
          _boxes[box]->textField()->setText(text);
        }
      }
      break;
    case 15:
      if (_depth == 1) installBody(call);
      break;
    case 16:
      // Ends at the top-level call's close (the director purges at its loop).
      // Rarely: a new director's view takes a second to make.
      if (call.b % 32 != 0) break;
      if (Director* director = Director::peekInstance()) {
        director->end();
        _endRequested = true;
      }
      break;
    case 17:
      if (!_field) {
        _field.reset(new VNCustomUITextField(Rect(0, 0, 60, 30)));
        _field->shouldEndEditing = [this] { return !_fieldRefusesEnd; };
        _field->editingDropped = [this] {
          const Body body = _fieldDroppedBody;
          for (const Call& c : body) run(c);
        };
        _field->shouldChangeCharacters = [this](size_t, size_t, const std::string&) {
          const Body body = _fieldChangeBody;
          if (!body.empty()) _field->setText(_fieldHookText);
          for (const Call& c : body) run(c);
          return true;
        };
        if (VNEAGLView* v = view()) v->addTextField(_field.get());
      } else if (!_field->superview()) {
        // Its view went with a director: shown over the new one.
        if (VNEAGLView* v = view()) v->addTextField(_field.get());
      } else if (call.b & 1) {
        _field->becomeFirstResponder();
      } else {
        _field->resignFirstResponder();
      }
      break;
    case 18:
      if (call.b & 1) _field.reset();
      else if (_field) _field->deleteBackward();
      break;
    case 19:
      if (VNEAGLView* v = view()) {
        if (call.b & 1) v->setMarkedText(kSetTexts[call.c % 5]);
        else v->unmarkText();
      }
      break;
    case 20: _fieldRefusesEnd = call.b & 1; break;
    case 21:
      // A second view takes the bare field and some boxes' fields, then goes
      // (the pool holds it alone): each field's owner hears editingDropped,
      // whose body may destroy the others. Rarely: a view takes a while.
      if (_depth == 1 && call.b % 8 == 0) dropWithView(call.c);
      break;
  }
}

void Interpreter::dropWithView(uint8_t which) {
  VNEAGLView* other =
      VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
  if (!other) return;
  if (_field && (which & 1)) other->addTextField(_field.get());
  for (int i = 0; i < kBoxes; ++i) {
    if (_boxes[i] && (which >> (i + 1)) & 1) other->addTextField(_boxes[i]->textField());
  }
  if (GLView* glview = Director::peekInstance() ? Director::peekInstance()->getOpenGLView() : nullptr) {
    glview->makeCurrent();
  }
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  // Every field it held is in no view and edits no more.
  if (_field && _field->superview() == nullptr && _field->isFirstResponder()) broken("a field edits in no view");
  for (int i = 0; i < kBoxes; ++i) {
    if (_boxes[i] && !_boxes[i]->textField()->superview() && _boxes[i]->textField()->isFirstResponder()) {
      broken("a box's field edits in no view");
    }
  }
}

void Interpreter::clearAll() {
  // A box's going may run bodies that make boxes again (an editingDropped
  // body among them): boxes go until none is left, partners after them.
  for (int pass = 0; pass < 8; ++pass) {
    bool any = false;
    for (int i = 0; i < kBoxes; ++i) {
      any |= _boxes[i] != nullptr;
      destroyBox(i);
    }
    if (!any) break;
  }
  for (int i = 0; i < kBoxes; ++i) {
    if (!_boxes[i]) _partners[i].reset();
  }
  _field.reset();
  _fieldChangeBody.clear();
  _fieldDroppedBody.clear();
  _fieldRefusesEnd = false;
  for (int i = 0; i < kDelegates; ++i) destroyDelegate(i);
  if (GLView* glview = Director::peekInstance() ? Director::peekInstance()->getOpenGLView() : nullptr) {
    glview->setIMEKeyboardState(false);
  }
  settle();
}

void Interpreter::checkBooks() {
  VNEAGLView* v = view();
  if (!v) broken("no view after the call");
  const bool active = host::EventSource::shared()->isTextInputActive();
  int editing = 0;
  for (int i = 0; i < kBoxes; ++i) {
    VNEditBoxImplLinux* box = _boxes[i];
    if (!box) continue;
    VNCustomUITextField* field = box->textField();
    if (field->isFirstResponder() && field->superview() == v) ++editing;
    if (box->isEditState() != field->isFirstResponder()) broken("a box edits but its field does not, or the reverse");
    std::u16string utf16;
    if (!utf8ToUtf16(field->text(), utf16)) broken("a field's text is not UTF-8");
    const int max = _partners[i]->getMaxLength();
    if (max >= 0 && VNCustomUITextField::lengthOf(field->text()) > static_cast<size_t>(max)) {
      broken("a field's text is past its limit");
    }
  }
  if (_field && _field->isFirstResponder() && _field->superview() == v) ++editing;
  std::u16string fieldText;
  if (_field && !utf8ToUtf16(_field->text(), fieldText)) broken("the bare field's text is not UTF-8");
  if (editing > 1) broken("two fields hold the keyboard");
  if ((editing == 1) != (v->editingTextField() != nullptr)) broken("the view's editing field is not the one editing");
  if (editing && v->isFirstResponder()) broken("a field and the view both hold the keyboard");
  if (active != (editing == 1 || v->isFirstResponder())) broken("the keyboard is up for nobody, or down for a holder");
  if (v->isKeyboardShown() != active) broken("the view's keyboard flag disagrees with the keyboard");
  TextInputDispatcher* dispatcher = TextInputDispatcher::getInstance();
  if (v->isFirstResponder() && !dispatcher->keyboardHolder()) broken("the view holds the keyboard for no delegate");
  size_t live = 0;
  bool holderLive = dispatcher->keyboardHolder() == nullptr;
  for (const auto& d : _delegates) {
    if (!d) continue;
    ++live;
    if (dispatcher->keyboardHolder() == d.get()) holderLive = true;
  }
  if (dispatcher->delegateCount() != live) broken("the dispatcher lists delegates that are gone, or misses one");
  if (!holderLive) broken("the keyboard holder is not a live delegate");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("DOTVANE_VIDEO", "headless", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  // The driver keeps what it compiles in this run's own folder: each
  // director made after an end compiles every shader again, which then
  // loads instead (the slowest part of an input otherwise).
  char dir[] = "/tmp/vane-fuzz-text-input-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  setenv("MESA_SHADER_CACHE_DISABLE", "false", 0);
  setenv("MESA_SHADER_CACHE_DIR", (std::string(dir) + "/shader-cache").c_str(), 0);
  host::EventSource::shared()->reset();
  if (!host::EventSource::shared()->start(nullptr)) std::abort();
  g_interp = new Interpreter();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_interp->runInput(data, size);
  return 0;
}
