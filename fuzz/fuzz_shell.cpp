// The shell under its own callbacks: a run loop's turns with display links
// added, removed and destroyed, calls queued for the next turn, observers of
// the notification centre (whose captures remove other observers when they
// are destroyed), window events (minimise, restore, close, focus), quits and
// noted termination signals, the director's view switched, its frames, and
// the console's touch, swipe and resolution commands over a scene whose
// touch handlers run chosen bodies; the shell's stand-ins (message sink,
// alert-like sinks, analytics refreshes) take part with bodies of their own.
// Views are made, laid out, read, given to the director and let go, also
// inside frames (a touch's body), each with a text field whose owner's body
// runs when the view goes; a video view takes the director's view and lets
// go of it; the accelerometer is given loops that go; the application's run
// drives frames from the loop (a run from inside a run is refused) with a
// launch and life-cycle body of its own.
// The wide calls add the console (fuzz/shell/ShellConsole), the platform's
// events and touch scripts (ShellEvents) and the host's smaller services
// against the run's own folder (ShellHost), each with books of its own.
// Views come from a pool kept across inputs (a GL context each costs most).
// Bodies are chosen calls too: they may remove, add, replace, re-enter, quit.
//
// After every top-level call the books are checked: the loop lists exactly
// the links scheduled on it, each once; every queued call ran at most once,
// and all queued before a turn that did not end the loop ran in it; the loop
// ends exactly when asked (a quit, a close, a noted signal); the centre lists
// exactly the observers still registered; the analytics kit tells only the
// delegates still there, once per refresh; the director's view's context is
// the current one. A broken book aborts.
//
// Input: 4-byte calls (opcode, a, b, c). A call that installs a body takes the
// next b % 4 + 1 calls as that body.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/Console.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/AnalyticsKit.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/DisplayLink.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/host/MessageBox.h"
#include "engine/platform/host/MoviePlayer.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/host/UrlOpener.h"
#include "engine/platform/host/SocialShare.h"
#include "engine/platform/host/ServiceSettings.h"
#include "engine/platform/host/Paths.h"
#include "engine/platform/host/Screen.h"
#include "engine/platform/host/Locale.h"
#include "engine/platform/linux/Application.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/UIVideoViewWrapperLinux.h"
#include "engine/platform/linux/VNAccelerometerDispatcher.h"
#include "engine/platform/linux/VNCustomUITextField.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/platform/linux/VNES2Renderer.h"
#include "engine/scene/Scene.h"
#include "shell/ShellConsole.h"
#include "shell/ShellEvents.h"
#include "shell/ShellHost.h"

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

constexpr int kLinks = 4;
constexpr int kObservers = 4;
constexpr int kDelegates = 3;
constexpr int kMaxDepth = 4;
constexpr int kViews = 3;
const Rect kViewRect(0, 0, 30, 50);
// Opcodes from here on go to the wide block.
constexpr int kWideOps = 240;
// Application runs end after this many refreshes, whatever the bodies do.
constexpr int kRunRefreshes = 6;
const char* const kNames[] = {"A", "B", host::RunLoop::kWillResignActiveNotification,
                              host::RunLoop::kDidBecomeActiveNotification};
const host::WindowEvent kEvents[] = {host::WindowEvent::Minimized, host::WindowEvent::Restored,
                                     host::WindowEvent::CloseRequested, host::WindowEvent::FocusLost,
                                     host::WindowEvent::FocusGained};
const char* const kConsoleLines[] = {"tap 10 10",       "swipe 0 0 40 20", "swipe 89 159 0 0", "tap 1e9 1",
                                     "swipe 0 0 90 0",  "tap nan 1",       "swipe 1 2 3",      "tap 45 80"};

// Window events the fuzzer queues, handed to the loop as a window's would be.
class EventSurface : public host::GLSurface {
 public:
  EventSurface() : GLSurface(host::SurfaceSettings(), 90, 160, host::SurfaceBuffers()) {}
  unsigned framebuffer() const override { return 0; }
  bool makeCurrent() override { return true; }
  bool resize(int, int, std::string*) override { return true; }
  bool isComplete() const override { return true; }
  void pollEvents(const std::function<void(host::WindowEvent)>& handler) override {
    std::vector<host::WindowEvent> due;
    due.swap(queued);
    for (host::WindowEvent event : due) {
      if (event == host::WindowEvent::CloseRequested && onClose) onClose();
      handler(event);
    }
  }
  std::vector<host::WindowEvent> queued;
  std::function<void()> onClose;

 protected:
  void presentFrame() override {}
  bool keepsFrameAfterPresent() const override { return true; }
};

class Interpreter;
Interpreter* g_interp = nullptr;
ShellHost* g_host = nullptr;  // made first: it points the process's folders at the run's own

// The application: its launch and life-cycle steps run a body.
class ShellApp : public Application {
 public:
  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
};

class QuietPartner : public VideoPlayerPartner {
 public:
  void onPlayEvent(int) override {}
};

// A capture that removes an observer when the function holding it goes.
struct Remover {
  std::function<void()> onGone;
  ~Remover() {
    if (onGone) onGone();
  }
};

class Refreshed : public host::AnalyticsKit::ConfigUpdateDelegate {
 public:
  void onRemoteParametersUpdated(const host::AnalyticsKit::Parameters&, int tag) override;
  Body body;
  int told = 0;
  std::multiset<int> asked;  // tags asked and not yet told
};

class Interpreter {
 public:
  Interpreter() : _kit("", "/nonexistent/remote-parameters.plist") {
    _sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    _loop.setSurfaceSource([this]() -> host::GLSurface* { return &_surface; });
    _surface.onClose = [this] { askQuit(0); };
    _directRemovers = std::getenv("VANE_FUZZ_SHELL_DIRECT_REMOVERS") != nullptr;
    VNDirectorCaller::setRunLoop(&_loop);
    for (auto& field : _fields) field.editingDropped = [this] { runBody(Body(_fieldBody)); };
    makeDirector();
  }

  void runInput(const uint8_t* data, size_t size) {
    _data = data;
    _size = size;
    _pos = 0;
    while (_pos + 4 <= _size) {
      const Call call = next();
      run(call);
      applyRemovals();
      checkBooks();
    }
    clearAll();
    checkBooks();
  }

  void run(const Call& call);
  void runBody(const Body& body) {
    for (const Call& c : body) run(c);
  }
  void runAppBody() { runBody(Body(_appBody)); }
  host::AnalyticsKit& kit() { return _kit; }

 private:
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

  void makeDirector() {
    host::SurfaceSettings settings;
    settings.backend = host::VideoBackend::Headless;
    VNEAGLView::setSurfaceSettings(settings);
    Director* director = Director::getInstance();
    director->setClock(&_clock);
    // The view of the director that ended serves the next one when nothing
    // else holds it and it reads as new (a context made costs the most).
    if (!_eagl) {
      _eagl = VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
      _eagl->retain();
    }
    VNEAGLView* eagl = _eagl;
    director->setOpenGLView(GLView::createWithEAGLView(eagl));
    Scene* scene = Scene::create();
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](Touch*, Event*) {
      runBody(Body(_touchBody));
      return true;
    };
    listener->onTouchMoved = [this](Touch*, Event*) { runBody(Body(_moveBody)); };
    listener->onTouchEnded = [this](Touch*, Event*) { runBody(Body(_touchBody)); };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
    director->runWithScene(scene);
    director->mainLoop();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  }

  void endDirector() {
    Director* director = Director::peekInstance();
    if (!director) return;
    director->end();
    director->mainLoop();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    if (!isFree(_eagl) || !readsAsNew(_eagl)) {
      _eagl->release();
      _eagl = nullptr;
    }
    _shellConsole.forgetDirector();
    makeDirector();
  }

  void turn() {
    if (_turning) return;  // a turn is not taken from inside one
    _turning = true;
    const bool quitBefore = _loop.isQuitting();
    const bool signalled = _signalNoted;
    _signalNoted = false;  // the turn takes the noted signal, whatever else it does
    if (signalled && !quitBefore) {
      // The signal closes the loop first thing, with 0.
      _quitAsked = true;
      _quitCode = 0;
    }
    const std::set<int> dueBefore = _queued;
    _loop.runOnce();
    if (!_loop.isQuitting()) {
      if (quitBefore) broken("a quit was taken back");
      for (int id : dueBefore) {
        if (_queued.count(id)) broken("a call queued before the turn did not run in it");
      }
    } else {
      if (!quitBefore && !_quitAsked) broken("the loop ended without being asked");
      // Closed by the noted signal, the turn ended before it took the queue;
      // otherwise the calls it took and had not run yet are dropped with it.
      if (!quitBefore && !signalled) {
        for (int id : dueBefore) _queued.erase(id);
      }
    }
    _turning = false;
  }

  // The loop ends: what it still holds is dropped, and it starts afresh.
  void endLoop() {
    if (!_loop.isQuitting()) return;
    const std::set<int> before = _queued;
    const int code = _loop.run();  // returns at once, having been asked
    if (code != _quitCode) broken("the loop ended with another code than the first asked");
    for (int id : before) _queued.erase(id);
    _quitAsked = false;
    _quitCode = 0;
  }

  void askQuit(int code) {
    if (!_loop.isQuitting()) {
      _quitAsked = true;
      _quitCode = code;
    }
    _loop.quit(code);
  }

  // Observers removed by the destroyed captures of others, after the call
  // (or at once, where the centre is asked to take that).
  void applyRemovals() {
    std::vector<int> due;
    due.swap(_removals);
    for (int slot : due) removeObserver(slot);
  }

  void queueCall(Body body) {
    const int id = _nextId++;
    _queued.insert(id);
    _loop.performOnNextTurn([this, id, body] {
      if (!_queued.count(id)) broken("a queued call ran twice, or after it was dropped");
      _queued.erase(id);
      runBody(body);
    });
  }

  void addObserver(int slot, int name, Body body, int removes) {
    host::NotificationCenter* center = host::NotificationCenter::defaultCenter();
    removeObserver(slot);
    auto remover = std::make_shared<Remover>();
    // Destroying this observer's function removes another one.
    remover->onGone = [this, removes] {
      if (_directRemovers) removeObserver(removes);
      else _removals.push_back(removes);
    };
    _observerNames[slot] = name;
    _observers[slot] = center->addObserver(kNames[name], [this, body, remover](const host::Notification&) {
      runBody(body);
    });
  }

  void removeObserver(int slot) {
    const int token = _observers[slot];
    if (token < 0) return;
    _observers[slot] = -1;
    host::NotificationCenter::defaultCenter()->removeObserver(token);
  }

  void console(const Call& call) {
    Director* director = Director::peekInstance();
    Console* console = director ? director->getConsole() : nullptr;
    if (!console) return;
    if (call.b % 4 < 2) {
      const auto it = console->commands().find(call.b % 4 == 0 ? "resolution" : "scenegraph");
      if (it != console->commands().end()) {
        const auto callback = it->second.callback;
        callback(_sink, "");
      }
      return;
    }
    const auto it = console->commands().find("touch");
    if (it == console->commands().end()) return;
    const auto callback = it->second.callback;
    callback(_sink, kConsoleLines[call.c % (sizeof kConsoleLines / sizeof *kConsoleLines)]);
  }

  void switchView(const Call& call) {
    Director* director = Director::peekInstance();
    if (!director || !_eagl) return;
    if (call.b & 1) {
      director->setOpenGLView(GLView::createWithEAGLView(_eagl));
    } else if (GLViewProtocol* view = director->getOpenGLViewProtocol()) {
      const float sizes[] = {90, 1e9f, 3e9f, -1, 0, 160};
      view->setFrameSize(sizes[call.c % 6], sizes[(call.c / 6) % 6]);
    }
  }

  // Views come from a pool kept across inputs: each new one costs a GL
  // context, the slowest part of an input otherwise. A spare is taken only
  // when nothing else holds it and it reads as a new one would; one that
  // does not is let go of at the input's end (its destructor runs then).
  static constexpr int kPooled = kViews + 1;
  bool isFree(VNEAGLView* view) const {
    const int pooled = ReleasePoolStack::getInstance()->isObjectInPools(view) ? 1 : 0;
    return view->getReferenceCount() == 1u + pooled;
  }
  bool readsAsNew(VNEAGLView* view) const {
    for (const VNCustomUITextField& field : _fields) {
      if (field.superview() == view) return false;
    }
    return !view->isFirstResponder() && !view->hasMarkedText() && !view->isKeyboardShown() &&
           !view->hasKeyboardShowNotification() && !view->editingTextField() && !view->multiSampling() &&
           view->isSurfaceComplete() && view->getBounds() == view->originalRect() &&
           view->surfaceSize() == view->originalRect().size && view->caretRect() == Rect();
  }
  // A spare back in the pool shows none of the slots' fields; one that edits
  // stays (the view then does not read as new).
  void detachFields(VNEAGLView* view) {
    for (VNCustomUITextField& field : _fields) {
      if (field.superview() == view && !field.isFirstResponder()) view->removeTextField(&field);
    }
  }
  VNEAGLView* takeView() {
    for (VNEAGLView* spare : _pool) {
      if (!isFree(spare)) continue;
      detachFields(spare);
      if (readsAsNew(spare)) {
        spare->retain();
        return spare;
      }
    }
    VNEAGLView* made = VNEAGLView::viewWithFrame(kViewRect, kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
    if (!made) return nullptr;
    made->retain();
    if (_pool.size() < kPooled) {
      made->retain();
      _pool.push_back(made);
    }
    return made;
  }
  // The pool forgets a view: it goes once nothing else holds it.
  void forgetView(VNEAGLView* view) {
    const auto it = std::find(_pool.begin(), _pool.end(), view);
    if (it == _pool.end()) return;
    _pool.erase(it);
    view->release();
  }
  void prunePool() {
    std::vector<VNEAGLView*> going;
    for (VNEAGLView* view : _pool) {
      if (!isFree(view)) continue;
      detachFields(view);
      if (!readsAsNew(view)) going.push_back(view);
    }
    for (VNEAGLView* view : going) forgetView(view);
  }

  // A view kept in a slot, with the slot's field shown in it; the one
  // before goes after the slot names the new one.
  void makeView(int slot) {
    VNEAGLView* made = takeView();
    if (!made) return;
    VNCustomUITextField* field = &_fields[slot];
    if (field->superview()) field->superview()->removeTextField(field);
    made->addTextField(field);
    VNEAGLView* old = _views[slot];
    _views[slot] = made;
    safeRelease(old);
  }
  // Let go of for good, a view goes as soon as nothing else holds it (its
  // fields' owners hear then); otherwise it may come back from the pool.
  void dropView(int slot, bool forGood) {
    VNEAGLView* old = _views[slot];
    _views[slot] = nullptr;
    if (old && forGood) forgetView(old);
    safeRelease(old);
  }
  void viewCall(const Call& call) {
    const int slot = call.a % kViews;
    VNEAGLView* view = _views[slot];
    switch (call.b % 5) {
      case 0: makeView(slot); break;
      case 1: dropView(slot, call.c & 1); break;
      case 2: {
        // The director's own view too: its layout draws a frame.
        VNEAGLView* laid = call.c & 1 ? GLView::directorEAGLView() : view;
        RefHold hold(laid);
        if (laid) laid->layoutSubviews();
        break;
      }
      case 3:
        if (view && view->surface()) view->surface()->lastFrame();
        break;
      case 4:
        if (Director* director = Director::peekInstance()) {
          if (view) director->setOpenGLView(GLView::createWithEAGLView(view));
        }
        break;
    }
  }
  void videoCall(const Call& call) {
    switch (call.b % 4) {
      case 0:
        if (!_video) _video = new UIVideoViewWrapperLinux(&_partner);
        break;
      case 1:
        // A file that is not there: the player is made (and shows in the
        // director's view) but never plays.
        if (_video) _video->setURL(UIVideoViewWrapperLinux::FILENAME, "/nonexistent/clip.ogg");
        break;
      case 2:
        if (_video) _video->setURL(call.c & 1 ? UIVideoViewWrapperLinux::URL : UIVideoViewWrapperLinux::FILENAME, "");
        break;
      case 3: {
        UIVideoViewWrapperLinux* going = _video;
        _video = nullptr;
        delete going;
        break;
      }
    }
  }
  void accelerometerCall(const Call& call) {
    VNAccelerometerDispatcher* accelerometer = VNAccelerometerDispatcher::sharedAccelerometerDispatcher();
    const float intervals[] = {0.1f, INFINITY, 0.0f, 0.5f};
    switch (call.b % 5) {
      case 0:
        _accelerometerLoop.reset(new host::RunLoop(&_loopClock));
        accelerometer->setRunLoop(_accelerometerLoop.get());
        _accelerometerOnLoop = false;
        break;
      case 1: _accelerometerLoop.reset(); break;  // the dispatcher still names it
      case 2: accelerometer->setAccelerometerInterval(intervals[call.c % 4]); break;
      case 3: accelerometer->setAccelerometerEnabled(call.c & 1); break;
      case 4:
        // The fuzzer's own loop: its turns read the device laid out in the
        // run's folder, and the dispatch reaches the scene's listeners.
        _accelerometerOnLoop = call.c & 1;
        accelerometer->setRunLoop(_accelerometerOnLoop ? &_loop : nullptr);
        break;
    }
  }
  // The application's run on the fuzzer's loop: from inside a run or a turn
  // it is refused; at the top it drives frames until a body quits or the
  // watchdog does, and what it leaves on the loop is taken back.
  void runApplication() {
    if (_appRunning || _turning) {
      if (_app.run() != 1) broken("a run from inside a run or a turn was not refused");
      return;
    }
    if (_depth > 1 || !Director::peekInstance()) return;
    _appRunning = true;
    _turning = true;  // bodies take no turns of their own meanwhile
    int refreshes = 0;
    host::DisplayLink watchdog([this, &refreshes] {
      if (++refreshes >= kRunRefreshes) askQuit(0);
    });
    watchdog.addToRunLoop(&_loop);
    _app.run();
    watchdog.invalidate();
    VNDirectorCaller::destroy();
    _loop.setSurfaceSource([this]() -> host::GLSurface* { return &_surface; });
    _queued.clear();  // run or dropped
    _quitAsked = false;
    _quitCode = 0;
    _turning = false;
    _appRunning = false;
  }

  // The upper opcodes: what a view, its fields, the video view, the
  // accelerometer and the host answer, and input a view is handed directly.
  void wideCall(const Call& call) {
    const int slot = call.a % kViews;
    VNEAGLView* view = call.a & 0x80 ? GLView::directorEAGLView() : _views[slot];
    RefHold hold(view);
    switch (call.op % 16) {
      case 0:
        if (view) {
          const float numbers[] = {0, 1, -1, 1e9f, NAN, INFINITY, 12.5f, 3e38f};
          const Vec2 point(numbers[call.b % 8], numbers[call.c % 8]);
          (void)view->convertPointFromViewToSurface(point);
          (void)view->convertRectFromViewToSurface(Rect(point.x, point.y, numbers[call.c / 8 % 8], numbers[call.b / 8 % 8]));
          (void)view->getBounds(), (void)view->getContentScaleFactor(), (void)view->surfaceSize();
          (void)view->pixelFormat(), (void)view->depthFormat(), (void)view->originalRect();
          view->setMultiSampling(view->multiSampling());
          if (VNES2Renderer* renderer = view->renderer()) {
            (void)renderer->backingWidth(), (void)renderer->backingHeight(), (void)renderer->drawFramebuffer();
            (void)renderer->samples(), (void)renderer->depthFormat(), (void)renderer->pixelFormat();
            (void)renderer->description();
          }
        }
        break;
      case 1:  // typing handed to the view, which passes it to its editing field
        if (view) {
          const char* texts[] = {"a", "\xe4\xbd\xa0", "", "\n", "\xff", "long text long text"};
          switch (call.b % 6) {
            case 0: view->insertText(texts[call.c % 6]); break;
            case 1: view->deleteBackward(); break;
            case 2: view->setMarkedText(texts[call.c % 6]); break;
            case 3: view->unmarkText(); break;
            case 4: (void)view->canBecomeFirstResponder(); (void)view->becomeFirstResponder(); break;
            default: (void)view->resignFirstResponder(); break;
          }
          (void)view->hasText(), (void)view->hasMarkedText(), (void)view->markedText(), (void)view->caretRect();
        }
        break;
      case 2:  // touches and the keyboard handed to the view
        if (view) {
          const std::vector<host::TouchPoint> points = {{call.c % 3, static_cast<float>(call.b % 40), 7.0f},
                                                        {3, 200.0f, -5.0f}};
          const std::vector<host::TouchPoint> touches(points.begin(), points.begin() + 1 + (call.b & 1));
          switch (call.c % 7) {
            case 0: view->touchesBegan(touches); break;
            case 1: view->touchesMoved(touches); break;
            case 2: view->touchesEnded(touches); break;
            case 3: view->touchesCancelled(touches); break;
            case 4: view->handleTouchesAfterKeyboardShow(); break;
            case 5: {
              KeyboardNotification note;
              note.kind = static_cast<KeyboardNotification::Kind>(call.b % 4);
              note.beginFrame = Rect(0, 200, 90, 60);
              note.endFrame = Rect(0, static_cast<float>(call.b % 160), 90, 60);
              note.duration = 0.25f;
              view->onUIKeyboardNotification(note, static_cast<InterfaceOrientation>(call.b % 5));
              break;
            }
            default:
              view->doAnimationWhenKeyboardMoveWithDuration(0.1f, static_cast<float>(call.b) - 128.0f,
                                                            static_cast<InterfaceOrientation>(call.c % 5));
              break;
          }
          (void)view->isKeyboardShown(), (void)view->hasKeyboardShowNotification();
        }
        break;
      case 3:  // the video view's calls, also before a file and after it failed
        if (_video) {
          switch (call.b % 9) {
            case 0: _video->play(); break;
            case 1: _video->pause(); break;
            case 2: _video->stop(); break;
            case 3: _video->resume(); break;
            case 4: _video->seekTo(call.c % 3 == 0 ? NAN : static_cast<float>(call.c) - 10.0f); break;
            case 5: _video->setVisible(call.c & 1); break;
            case 6: _video->setFullScreenEnabled(call.c & 1); (void)_video->isFullScreenEnabled(); break;
            case 7: _video->setKeepRatioEnabled(call.c & 1); break;
            default: _video->setFrame(call.c % 50 - 5, call.c % 7, call.c % 90, call.c % 33); break;
          }
          if (host::MoviePlayer* player = _video->moviePlayer()) (void)player->currentPlaybackTime();
        }
        break;
      case 4: {  // the accelerometer's readings, remapped for each orientation
        VNAccelerometerDispatcher* accelerometer = VNAccelerometerDispatcher::sharedAccelerometerDispatcher();
        const InterfaceOrientation orientation = static_cast<InterfaceOrientation>(call.b % 5);
        if (call.c & 1) {
          accelerometer->setOrientationSource([orientation] { return orientation; });
        } else {
          accelerometer->setOrientationSource(nullptr);
        }
        Acceleration sample;
        sample.x = static_cast<double>(call.b) / 64 - 2;
        sample.y = call.c % 5 == 0 ? NAN : 0.5;
        sample.z = -1;
        accelerometer->accelerometer(sample, orientation);
        (void)accelerometer->latest(), (void)accelerometer->isEnabled(), (void)accelerometer->interval();
        (void)accelerometer->isReading(), (void)accelerometer->device(), (void)VNAccelerometerDispatcher::isAvailable();
        break;
      }
      case 5: {  // a field's own geometry and looks
        VNCustomUITextField& field = _fields[slot];
        const Rect bounds(0, 0, static_cast<float>(call.b % 70) - 5, static_cast<float>(call.c % 30));
        (void)field.textRectForBounds(bounds), (void)field.editingRectForBounds(bounds);
        field.setFrame(bounds);
        (void)field.frame(), (void)field.isHidden(), (void)field.fontSize(), (void)field.textColor();
        break;
      }
      case 6: {  // what the application and the host say of themselves
        (void)_app.getCurrentLanguage(), (void)_app.getCurrentLanguageCode(), (void)_app.getTargetPlatform();
        const char* locales[] = {"zh_CN.UTF-8", "en", "", "C", "pt-BR", "x"};
        (void)Application::languageOfCode(Application::languageCodeOf(locales[call.b % 6]));
        (void)host::Locale::tagOfLocale(locales[call.c % 6]);
        (void)host::Locale::preferredLanguages();
        _app.applicationScreenSizeChanged(call.b, call.c);
        host::Screen::setIdiom(call.c & 1 ? host::Screen::Idiom::Tablet : host::Screen::Idiom::Phone);
        (void)host::Screen::idiom(), (void)host::Screen::width(), (void)host::Screen::height();
        host::Screen::setIdiom(host::Screen::Idiom::Phone);
        break;
      }
      case 8: {  // the analytics kit's own life, beside the refreshes the books count
        const char* ids[] = {"level", "", "a,b\n\"c\""};
        _kit.setLogEnabled(call.c & 1);
        switch (call.b % 6) {
          case 0: _kit.startWithAppkey(ids[call.c % 3], "fuzz"); break;
          case 1: _kit.event(ids[call.c % 3], ids[(call.c + 1) % 3]); break;
          case 2: _kit.onEnterBackground(); break;
          case 3: _kit.onEnterForeground(); break;
          case 4: _kit.onTerminate(); break;
          default: (void)_kit.getConfigParams(ids[call.c % 3]); break;
        }
        (void)_kit.isStarted(), (void)_kit.logFile(), (void)_kit.parametersFile();
        (void)host::AnalyticsKit::formatLine("t", ids[call.c % 3], ids[call.b % 3]);
        break;
      }
      case 9: {  // sharing's settings, read back as set
        host::SocialShare* share = host::SocialShare::shared();
        const std::string key(call.b % 5, 'k');
        share->setAppKey(key);
        share->setChatAppKeys(key, "s");
        share->setQQKeys("q", key);
        share->setPlatforms(std::vector<int>(call.c % 4, call.b));
        share->setSignOnRedirectPath(key);
        share->setContent(call.c % 3, host::SocialShare::Content{key, "", "t", "https://x"});
        share->setLogEnabled(call.c & 1);
        if (share->appKey() != key || share->platforms().size() != call.c % 4u || share->logEnabled() != (call.c & 1)) {
          broken("sharing's settings do not read back as set");
        }
        (void)share->chatAppKeys(), (void)share->qqKeys(), (void)share->signOnRedirectPath();
        (void)share->contents(), (void)share->lastSavedPicture();
        break;
      }
      case 10: {  // links, to a backend that only records them
        const char* urls[] = {"https://example.org/a b", "mailto:x@y", "file:///etc/passwd", "", "-x", "https:"};
        const std::shared_ptr<host::UrlOpener::Backend> before = host::UrlOpener::backend();
        auto recording = std::make_shared<host::UrlOpener::RecordingBackend>();
        host::UrlOpener::setBackend(recording);
        const std::string url = urls[call.b % 6];
        std::string error;
        const bool opened = host::UrlOpener::open(url, &error);
        if (opened != host::UrlOpener::isAllowed(url) || opened != !recording->opened.empty()) {
          broken("a link was opened though refused, or refused though allowed");
        }
        host::UrlOpener::setBackend(before);
        break;
      }
      case 11: {  // the services' settings and the host's folders
        const host::ServiceSettings& settings = host::ServiceSettings::get();
        (void)settings.getString("key", "fallback"), (void)settings.getBool("flag", call.b & 1);
        (void)host::ServiceSettings::filePath();
        if (call.c & 1) host::ServiceSettings::reload();
        (void)host::Paths::stateDir();
        _clock.set(_clock.now());
        _clock.advance();
        break;
      }
      case 12:  // the console's commands, a client of its own, its worker
        _shellConsole.call(call.b, call.c, _depth == 1);
        break;
      case 13:  // the platform's events, drained for the director's next frame
        _shellEvents.call(call.b, call.c);
        break;
      case 14:  // the host's smaller services, against the run's own files
        g_host->call(call.b, call.c, view);
        break;
      default: {  // the loop's clock and the director's caller
        _loopClock.setStep(_loopClock.step());
        (void)host::RunLoop::terminationRequested(), (void)_loop.isInBackground(), (void)_loop.getRefreshCount();
        (void)_surface.contextHandle();
        if (VNDirectorCaller* caller = VNDirectorCaller::sharedDirectorCaller()) {
          // Read and put back: the frames the books count depend on it.
          const int interval = caller->getInterval();
          caller->setInterval(call.b % 3);
          caller->setInterval(interval);
        }
        break;
      }
    }
  }

  void installBody(const Call& call);
  void clearAll();
  void checkBooks();

  const uint8_t* _data = nullptr;
  size_t _size = 0;
  size_t _pos = 0;
  host::FixedStepClock _clock{1000.0, 1.0 / 60};
  host::FixedStepClock _loopClock{1000.0, 1.0 / 60};
  EventSurface _surface;
  host::RunLoop _loop{&_loopClock};
  host::AnalyticsKit _kit;
  VNEAGLView* _eagl = nullptr;
  int _sink = -1;
  int _depth = 0;
  bool _turning = false;
  bool _quitAsked = false;
  bool _signalNoted = false;
  bool _directRemovers = false;
  std::vector<int> _removals;
  int _observerNames[kObservers] = {};
  int _quitCode = 0;
  int _nextId = 0;
  std::set<int> _queued;
  std::unique_ptr<host::DisplayLink> _links[kLinks];
  Body _linkBodies[kLinks];
  int _observers[kObservers] = {-1, -1, -1, -1};
  std::unique_ptr<Refreshed> _delegates[kDelegates];
  Body _touchBody, _moveBody, _sinkBody, _fieldBody, _appBody;
  VNEAGLView* _views[kViews] = {};
  std::vector<VNEAGLView*> _pool;  // each held once by the pool
  VNCustomUITextField _fields[kViews] = {VNCustomUITextField(Rect(0, 0, 10, 10)), VNCustomUITextField(Rect(0, 0, 10, 10)),
                                         VNCustomUITextField(Rect(0, 0, 10, 10))};
  UIVideoViewWrapperLinux* _video = nullptr;
  QuietPartner _partner;
  std::unique_ptr<host::RunLoop> _accelerometerLoop;
  bool _accelerometerOnLoop = false;  // the dispatcher reads on the fuzzer's loop
  ShellApp _app;
  bool _appRunning = false;
  ShellConsole _shellConsole{broken, [this] { endDirector(); }};
  ShellEvents _shellEvents{broken, [this](host::WindowEvent event) { _surface.queued.push_back(event); }};

  friend class Refreshed;
  friend class ShellApp;
};

void Refreshed::onRemoteParametersUpdated(const host::AnalyticsKit::Parameters&, int tag) {
  const auto it = asked.find(tag);
  if (it == asked.end()) broken("a delegate was told of a refresh it did not ask for, or twice");
  asked.erase(it);
  ++told;
  const Body copy = body;
  g_interp->runBody(copy);
}

bool ShellApp::applicationDidFinishLaunching() {
  g_interp->runAppBody();
  return true;
}
void ShellApp::applicationDidEnterBackground() { g_interp->runAppBody(); }
void ShellApp::applicationWillEnterForeground() { g_interp->runAppBody(); }

void Interpreter::installBody(const Call& call) {
  Body body = takeBody(call.b);
  switch (call.c % 8) {
    case 0: _linkBodies[call.a % kLinks] = body; break;
    case 1: _touchBody = body; break;
    case 2: _moveBody = body; break;
    case 3: _sinkBody = body; break;
    case 4:
      if (_delegates[call.a % kDelegates]) _delegates[call.a % kDelegates]->body = body;
      break;
    case 5: queueCall(body); break;
    case 6: _fieldBody = body; break;
    case 7: _appBody = body; break;
  }
}

void Interpreter::run(const Call& call) {
  if (_depth >= kMaxDepth) return;
  struct Deeper {
    int& depth;
    explicit Deeper(int& d) : depth(d) { ++depth; }
    ~Deeper() { --depth; }
  } deeper(_depth);
  const int link = call.a % kLinks;
  const int delegate = call.a % kDelegates;
  if (call.op >= kWideOps) {
    wideCall(call);
    return;
  }
  switch (call.op % 26) {
    case 0: turn(); break;
    case 1:
      if (!_links[link]) {
        _links[link].reset(new host::DisplayLink([this, link] { runBody(Body(_linkBodies[link])); }));
        _links[link]->setFrameInterval(call.b % 3 + 1);
      }
      _links[link]->addToRunLoop(&_loop);
      break;
    case 2:
      if (_links[link]) _links[link]->invalidate();
      break;
    case 3: _links[link].reset(); break;
    case 4: queueCall(Body()); break;
    case 5: addObserver(call.a % kObservers, call.b % 4, takeBody(call.c), call.c % kObservers); break;
    case 6: removeObserver(call.a % kObservers); break;
    case 7: host::NotificationCenter::defaultCenter()->post(kNames[call.b % 4]); break;
    case 8: _surface.queued.push_back(kEvents[call.b % 5]); break;
    case 9: askQuit(call.b % 3); break;
    case 10:
      // A termination signal: the handler only notes it; the next turn closes.
      _signalNoted = true;
      std::raise(SIGTERM);
      break;
    case 11:
      if (_depth == 1) endLoop();
      break;
    case 12: switchView(call); break;
    case 13: console(call); break;
    case 14:
      if (Director* director = Director::peekInstance()) {
        if (_depth == 1) director->mainLoop();
      }
      break;
    case 15:
      if (_depth == 1 && call.b % 16 == 0) endDirector();
      break;
    case 16:
      if (_depth == 1) installBody(call);
      break;
    case 17:
      // A message sink that may clear or replace itself while it runs.
      if (call.b & 1) {
        host::MessageBox::setSink([this](const std::string&, const std::string&) {
          const Body body = _sinkBody;
          host::MessageBox::setSink(nullptr);
          runBody(body);
        });
      } else {
        host::MessageBox::show("shell", "message");
      }
      break;
    case 18:
      if (!_delegates[delegate]) _delegates[delegate].reset(new Refreshed());
      _delegates[delegate]->asked.insert(call.b);
      _kit.updateConfig(_delegates[delegate].get(), call.b);
      break;
    case 19:
      if (_delegates[delegate]) {
        _kit.withdrawConfigDelegate(_delegates[delegate].get());
        _delegates[delegate]->asked.clear();
      }
      break;
    case 20: _delegates[delegate].reset(); break;
    case 21: _kit.tick(0.016f); break;
    case 22: viewCall(call); break;
    case 23: videoCall(call); break;
    case 24: accelerometerCall(call); break;
    case 25: runApplication(); break;
  }
}

void Interpreter::clearAll() {
  for (auto& l : _links) l.reset();
  for (auto& b : _linkBodies) b.clear();
  for (int i = 0; i < kObservers; ++i) removeObserver(i);
  _touchBody.clear();
  _moveBody.clear();
  _sinkBody.clear();
  _fieldBody.clear();
  _appBody.clear();
  videoCall(Call{0, 3, 0, 0});
  for (int slot = 0; slot < kViews; ++slot) dropView(slot, false);
  VNAccelerometerDispatcher::sharedAccelerometerDispatcher()->setAccelerometerEnabled(false);
  VNAccelerometerDispatcher::sharedAccelerometerDispatcher()->setAccelerometerInterval(
      VNAccelerometerDispatcher::kDefaultInterval);
  VNAccelerometerDispatcher::sharedAccelerometerDispatcher()->setRunLoop(nullptr);
  _accelerometerOnLoop = false;
  _accelerometerLoop.reset();
  host::MessageBox::setSink(nullptr);
  _shellConsole.clear();
  _shellEvents.clear();
  g_host->clear();
  for (auto& d : _delegates) d.reset();
  _kit.tick(0);
  applyRemovals();
  _surface.queued.clear();
  if (!_loop.isQuitting()) askQuit(0);
  endLoop();
  // A signal noted and not yet taken is taken by a turn of its own.
  if (_signalNoted) {
    turn();
    endLoop();
  }
  if (Director* director = Director::peekInstance()) {
    if (director->getOpenGLView() && director->getOpenGLView()->getEAGLView() != _eagl) {
      director->setOpenGLView(GLView::createWithEAGLView(_eagl));
    }
    if (GLViewProtocol* view = director->getOpenGLViewProtocol()) view->setFrameSize(90, 160);
  }
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  prunePool();
}

void Interpreter::checkBooks() {
  size_t scheduled = 0;
  for (const auto& l : _links) {
    if (l && l->isScheduled()) ++scheduled;
  }
  // The director's display link is on this loop too: its turns draw frames.
  if (VNDirectorCaller::sharedDirectorCaller()->isRunning()) ++scheduled;
  if (_accelerometerOnLoop && VNAccelerometerDispatcher::sharedAccelerometerDispatcher()->isReading()) ++scheduled;
  if (_loop.getDisplayLinkCount() != scheduled) broken("the loop lists links not scheduled on it, or one twice");
  // Besides the fuzzer's calls the queue holds at most the video view's
  // next poll and one of a wrapper deleted since (a no-op when it runs).
  if (_loop.pendingCount() < _queued.size() || _loop.pendingCount() > _queued.size() + 2) {
    broken("the loop's queue and the calls queued disagree");
  }
  if (!_quitAsked && _loop.isQuitting()) broken("the loop is ending without being asked");
  // Observers on the fuzzer's own names are all the fuzzer's.
  host::NotificationCenter* center = host::NotificationCenter::defaultCenter();
  for (int name = 0; name < 2; ++name) {
    size_t ours = 0;
    for (int slot = 0; slot < kObservers; ++slot) ours += _observers[slot] >= 0 && _observerNames[slot] == name;
    if (center->observerCount(kNames[name]) != ours) broken("the centre lists observers removed, or misses one");
  }
  Director* director = Director::peekInstance();
  if (!director || !director->getOpenGLViewProtocol()) broken("the director has no view after the call");
  VNEAGLView* shown = GLView::directorEAGLView();
  if (shown && shown->surface() && !shown->surface()->isCurrent()) broken("the director's view is not the current context");
  for (const auto& d : _delegates) {
    if (d && d->told < 0) broken("a delegate's count went wrong");
  }
  _shellConsole.checkBooks();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("DOTVANE_VIDEO", "headless", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  // The driver keeps what it compiles in this run's own folder: each
  // director made after an end compiles every program again otherwise.
  char dir[] = "/tmp/vane-fuzz-shell-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  setenv("MESA_SHADER_CACHE_DISABLE", "false", 0);
  setenv("MESA_SHADER_CACHE_DIR", (std::string(dir) + "/shader-cache").c_str(), 0);
  g_host = new ShellHost(broken);
  host::EventSource::shared()->reset();
  host::RunLoop::catchTerminationSignals(true);
  g_interp = new Interpreter();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_interp->runInput(data, size);
  return 0;
}
