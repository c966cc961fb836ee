#include "engine/platform/linux/GLView.h"

#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/TextInputDispatcher.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/Screen.h"
#include "engine/platform/linux/VNCustomUITextField.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"

namespace vane {

Rect GLView::mainScreenBounds() {
  return Rect(0, 0, static_cast<float>(host::Screen::width()), static_cast<float>(host::Screen::height()));
}

GLView* GLView::createWithEAGLView(VNEAGLView* eaglView) {
  auto* view = new GLView();
  if (view->initWithEAGLView(eaglView)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

GLView* GLView::create(const std::string& viewName) {
  auto* view = new GLView();
  if (view->initWithFullScreen(viewName)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

bool GLView::initWithEAGLView(VNEAGLView* eaglView) {
  if (!eaglView) return false;
  _eaglview = eaglView;
  _eaglview->retain();
  _screenSize = Size(static_cast<float>(_eaglview->getWidth()), static_cast<float>(_eaglview->getHeight()));
  _designResolutionSize = _screenSize;
  // Delegates asking for the keyboard reach the view that shows the frames.
  TextInputDispatcher::getInstance()->setKeyboardSwitch([](bool open) {
    Director* director = Director::peekInstance();
    if (GLView* view = director ? director->getOpenGLView() : nullptr) view->setIMEKeyboardState(open);
  });
  return true;
}

bool GLView::initWithRect(const std::string&, const Rect& rect) {
  VNEAGLView* view = VNEAGLView::viewWithFrame(rect, kEAGLColorFormatRGB565, kDepthFormat24Stencil8, false,
                                               nullptr, false, 0);
  return initWithEAGLView(view);
}

bool GLView::initWithFullScreen(const std::string& viewName) { return initWithRect(viewName, mainScreenBounds()); }

GLView::~GLView() { releaseEAGLView(); }

void GLView::end() {
  // Only the director's view ends the run: an old window closed (or a view
  // never shown) goes on its own.
  Director* director = Director::peekInstance();
  if (director && director->getOpenGLView() == this) VNDirectorCaller::endWithDirector();
  // The reference to the EAGL view is given up once, here or in the destructor.
  releaseEAGLView();
}

void GLView::releaseEAGLView() {
  // Forgotten before it is let go: its end tells its fields' owners, who may
  // ask for it or end this view again.
  VNEAGLView* eagl = _eaglview;
  _eaglview = nullptr;
  safeRelease(eagl);
}

bool GLView::isOpenGLReady() { return _eaglview != nullptr && _eaglview->isSurfaceComplete(); }

void GLView::swapBuffers() {
  if (_eaglview) _eaglview->swapBuffers();
}

VNEAGLView* GLView::directorEAGLView() {
  Director* director = Director::peekInstance();
  GLView* view = director ? director->getOpenGLView() : nullptr;
  return view ? view->getEAGLView() : nullptr;
}

void GLView::setIMEKeyboardState(bool open) {
  if (!_eaglview) return;
  // The view shows or hides the keyboard to match (a field of it editing
  // keeps it shown).
  if (open) _eaglview->becomeFirstResponder();
  else _eaglview->resignFirstResponder();
}

void GLView::pollInputEvents() {
  // A handler may give the director another view, releasing this one, or
  // end it: both stay until the loops below are done with them.
  RefHold holdThis(this);
  RefHold holdEAGLView(_eaglview);
  // The run loop has drained the event queue for this refresh already.
  host::EventSource* source = host::EventSource::shared();
  const std::vector<host::TouchBatch> batches = source->takeTouches(Director::getInstance()->getTotalFrames());
  for (const host::TouchBatch& batch : batches) {
    if (!_eaglview) break;
    switch (batch.phase) {
      case host::TouchPhase::Down: _eaglview->touchesBegan(batch.points); break;
      case host::TouchPhase::Move: _eaglview->touchesMoved(batch.points); break;
      case host::TouchPhase::Up: _eaglview->touchesEnded(batch.points); break;
      case host::TouchPhase::Cancel: _eaglview->touchesCancelled(batch.points); break;
    }
  }
  // Typed text reaches the field being edited, else the view while it holds
  // the keyboard. Asked per input: the return key may end the editing.
  std::vector<host::TextInput> typed = source->takeTextInput();
  // The keyboard an old view held for the delegates is this view's now.
  VNEAGLView* holder = typed.empty() || !_eaglview ? nullptr : VNEAGLView::firstResponderView();
  if (holder) holder->giveFirstResponderTo(_eaglview);
  for (const host::TextInput& input : typed) {
    if (!_eaglview) break;
    VNCustomUITextField* field = _eaglview->editingTextField();
    // A field still editing in a view the director no longer shows (the
    // game kept it) holds the keyboard: what is typed is its, not lost.
    if (!field && !_eaglview->isFirstResponder()) field = VNEAGLView::editingTextFieldOfAnyView();
    if (field) {
      switch (input.kind) {
        case host::TextInput::Kind::Insert: field->insertText(input.text); break;
        // The input method shows its composition itself; the field gets
        // the text it ends in.
        case host::TextInput::Kind::Compose: break;
        case host::TextInput::Kind::DeleteBackward: field->deleteBackward(); break;
      }
      continue;
    }
    if (!_eaglview->isFirstResponder()) continue;
    switch (input.kind) {
      case host::TextInput::Kind::Insert: _eaglview->insertText(input.text); break;
      case host::TextInput::Kind::Compose: _eaglview->setMarkedText(input.text); break;
      case host::TextInput::Kind::DeleteBackward: _eaglview->deleteBackward(); break;
    }
  }
}

float GLView::getContentScaleFactor() const { return _eaglview ? _eaglview->getContentScaleFactor() : 1.0f; }

bool GLView::makeCurrent() { return _eaglview && _eaglview->makeCurrent(); }

unsigned GLView::contextShareGroup() const {
  host::GLSurface* surface = _eaglview ? _eaglview->surface() : nullptr;
  return surface ? surface->shareGroup() : 0;
}

unsigned GLView::contextSerial() const {
  host::GLSurface* surface = _eaglview ? _eaglview->surface() : nullptr;
  return surface ? surface->contextSerial() : 0;
}

}  // namespace vane
