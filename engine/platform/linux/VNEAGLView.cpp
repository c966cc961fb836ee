#include "engine/platform/linux/VNEAGLView.h"

#include <algorithm>

#include "engine/foundation/Assert.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/TextInputDispatcher.h"
#include "engine/platform/host/ContextKeep.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNCustomUITextField.h"
#include "engine/platform/linux/VNEAGLViewOverlay.h"
#include "engine/platform/linux/VNES2Renderer.h"
#include "engine/gl/GLExtensions.h"

namespace vane {

const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
const char* const kEAGLColorFormatRGB565 = "EAGLColorFormat565";

namespace {
bool s_haveSettings = false;
host::SurfaceSettings s_settings;

// The views alive: the keyboard is one for all of them.
std::vector<VNEAGLView*>& liveViews() {
  static auto* views = new std::vector<VNEAGLView*>();
  return *views;
}

bool isFramebufferFailure(const std::string& error) {
  return error == "Can't create default frame buffer" || error == "Can't create default render buffer" ||
         error == "Can't create depth buffer" || error == "Can't create default MSAA frame buffer";
}
}  // namespace

void VNEAGLView::setSurfaceSettings(const host::SurfaceSettings& settings) {
  s_settings = settings;
  s_haveSettings = true;
}

bool VNEAGLView::surfaceSettings(host::SurfaceSettings* settings, std::string* error) {
  if (s_haveSettings) {
    *settings = s_settings;
    return true;
  }
  return host::GLSurface::settingsFromEnvironment(settings, error);
}

VNEAGLView* VNEAGLView::viewWithFrame(const Rect& frame) {
  return viewWithFrame(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

VNEAGLView* VNEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat) {
  return viewWithFrame(frame, pixelFormat, 0, false, nullptr, false, 0);
}

VNEAGLView* VNEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat) {
  return viewWithFrame(frame, pixelFormat, depthFormat, false, nullptr, false, 0);
}

VNEAGLView* VNEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat,
                                      bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                                      unsigned numberOfSamples) {
  // Making the surface takes its context; the one current before (the
  // director's view, in a frame) is current again afterwards.
  host::ContextKeep keep;
  auto* view = new VNEAGLView();
  if (!view->initWithFrame(frame, pixelFormat, depthFormat, preserveBackbuffer, sharegroup, multiSampling,
                           numberOfSamples)) {
    delete view;
    return nullptr;
  }
  view->autorelease();
  return view;
}

unsigned VNEAGLView::convertPixelFormat(const std::string& pixelFormat) {
  return pixelFormat == kEAGLColorFormatRGB565 ? GL_RGB565 : GL_RGBA8_OES;
}

bool VNEAGLView::initWithFrame(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat,
                               bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                               unsigned numberOfSamples) {
  // The surface is made in whole pixels: a size that is not a number >= 0
  // within the range of an int has no surface to make.
  const float w = frame.size.width, h = frame.size.height;
  if (!(w >= 0 && h >= 0) || !fitsInt(static_cast<double>(w) * _contentScaleFactor) ||
      !fitsInt(static_cast<double>(h) * _contentScaleFactor)) {
    log("EAGL view: frame size %gx%g refused", w, h);
    return false;
  }
  _bounds = frame;
  _pixelformat = pixelFormat;
  _depthFormat = depthFormat;
  _multiSampling = multiSampling;
  _requestedSamples = numberOfSamples;
  _preserveBackbuffer = preserveBackbuffer;
  if (!setupSurfaceWithSharegroup(sharegroup)) return false;
  _originalRect = frame;
  return true;
}

bool VNEAGLView::setupSurfaceWithSharegroup(void*) {
  host::SurfaceSettings settings;
  std::string error;
  if (!surfaceSettings(&settings, &error)) {
    VANE_ASSERT(false, error);
  }
  _renderer = VNES2Renderer::create(settings, _depthFormat, convertPixelFormat(_pixelformat), _multiSampling,
                                    _requestedSamples, getWidth(), getHeight(), &error);
  // Without a context or a framebuffer nothing can ever be drawn: stop here,
  // in every build, with the reason.
  if (!_renderer) {
    if (isFramebufferFailure(error)) VANE_ASSERT(false, error);
    log("%s", error.c_str());
    VANE_ASSERT(false, "OpenGL ES 2.O is required.");
  }
  _discardFramebufferSupported = glext::discardFramebufferEXT != nullptr;
  _size = _renderer->backingSize();
  _surfaceComplete = _renderer->isComplete();
  return true;
}

VNEAGLView::VNEAGLView() { liveViews().push_back(this); }

VNEAGLView* VNEAGLView::firstResponderView() {
  for (VNEAGLView* view : liveViews()) {
    if (view->isFirstResponder()) return view;
  }
  return nullptr;
}

VNCustomUITextField* VNEAGLView::editingTextFieldOfAnyView() {
  for (VNEAGLView* view : liveViews()) {
    if (VNCustomUITextField* field = view->editingTextField()) return field;
  }
  return nullptr;
}

void VNEAGLView::giveFirstResponderTo(VNEAGLView* to) {
  if (!to || to == this || !isFirstResponder() || to->isFirstResponder() || to->editingTextField()) return;
  // Without a delegate holding it, the keyboard goes with its view.
  if (!TextInputDispatcher::getInstance()->keyboardHolder()) return;
  _isUseUITextField = true;
  to->_isUseUITextField = false;
  to->_isKeyboardShown = to->_isKeyboardShown || _isKeyboardShown;
  _isKeyboardShown = false;
}

bool VNEAGLView::holdsKeyboard() const { return isFirstResponder() || editingTextField() != nullptr || _handovers > 0; }

VNEAGLView::~VNEAGLView() {
  std::vector<VNEAGLView*>& views = liveViews();
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  // Their editing ends with the view, silently: no owner code runs from a
  // destructor, and a field reopened later starts afresh.
  // The keyboard it showed goes with it, unless another view holds it now;
  // also one kept up for a field that was taking it over as the view went.
  bool othersHoldKeyboard =
      std::any_of(views.begin(), views.end(), [](const VNEAGLView* view) { return view->holdsKeyboard(); });
  // Held for the delegates and by no other view, it passes to the view the
  // director shows now: the delegate attached goes on typing.
  if (!othersHoldKeyboard) {
    VNEAGLView* shown = GLView::directorEAGLView();
    giveFirstResponderTo(shown);
    othersHoldKeyboard = shown && shown != this && shown->holdsKeyboard();
  }
  if ((holdsKeyboard() || _isKeyboardShown) && !othersHoldKeyboard) host::EventSource::shared()->stopTextInput();
  _goingAway = true;
  // One at a time, each off the list before its owner hears: an owner's
  // editingDropped may delete or remove fields not yet told (they leave the
  // list as they go) or add new ones (refused now).
  while (!_textFields.empty()) {
    VNCustomUITextField* field = _textFields.front();
    _textFields.erase(_textFields.begin());
    field->viewGone();
  }
}

host::GLSurface* VNEAGLView::surface() const { return _renderer ? _renderer->context() : nullptr; }

// Frames set later (setFrame) are the caller's numbers too: converted
// through the clamping helper.
int VNEAGLView::getWidth() const {
  return clampToInt(clampToInt(_bounds.size.width) * static_cast<double>(_contentScaleFactor));
}

int VNEAGLView::getHeight() const {
  return clampToInt(clampToInt(_bounds.size.height) * static_cast<double>(_contentScaleFactor));
}

Vec2 VNEAGLView::convertPointFromViewToSurface(const Vec2& point) const {
  // View coordinates are the view's own, starting at 0 whatever its frame's
  // place (which the keyboard slide moves); `_bounds` holds that frame.
  const Size& bounds = _bounds.size;
  const float x = bounds.width != 0 ? point.x / bounds.width * _size.width : 0;
  const float y = bounds.height != 0 ? point.y / bounds.height * _size.height : 0;
  return Vec2(x, y);
}

Rect VNEAGLView::convertRectFromViewToSurface(const Rect& rect) const {
  const Vec2 origin = convertPointFromViewToSurface(rect.origin);
  const float w = _bounds.size.width != 0 ? rect.size.width * _size.width / _bounds.size.width : 0;
  const float h = _bounds.size.height != 0 ? rect.size.height * _size.height / _bounds.size.height : 0;
  return Rect(origin, Size(w, h));
}

bool VNEAGLView::makeCurrent() { return _renderer && _renderer->makeCurrent(); }

void VNEAGLView::layoutSubviews() {
  if (!_renderer) return;
  // The buffers are this view's: the context current before (the director's
  // view, in a frame) is current again afterwards.
  host::ContextKeep keep;
  // GL would leave the storage as it was and only note an error: a size it
  // cannot give is refused here, and the view keeps the one it has.
  _renderer->makeCurrent();
  GLint largest = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  const int width = getWidth(), height = getHeight();
  if (width < 0 || height < 0 || (largest > 0 && (width > largest || height > largest))) {
    log("EAGL view: a layout of %dx%d pixels refused (GL's largest renderbuffer is %d); the view keeps %dx%d", width,
        height, largest, static_cast<int>(_size.width), static_cast<int>(_size.height));
    return;
  }
  _surfaceComplete = _renderer->resizeFromLayer(getWidth(), getHeight());
  _size = _renderer->backingSize();
  if (!_surfaceComplete) {
    log("the framebuffer is not complete after resizing to %dx%d; nothing is drawn to it", getWidth(),
        getHeight());
    return;
  }
  // One frame at the new size, drawn by the director that shows this view
  // (none after the director ended: a layout never makes one).
  Director* director = Director::peekInstance();
  if (!director) return;
  GLView* glView = director->getOpenGLView();
  if (!glView || glView->getEAGLView() != this) return;
  const unsigned shownBefore = glView->contextSerial();
  director->drawScene();
  // The frame may have given the director another view (this one may be
  // gone): that one stays current, not the context found before the layout.
  GLView* shown = director->getOpenGLView();
  if (shown && shown->contextSerial() != shownBefore) {
    keep.dismiss();
    shown->makeCurrent();
  }
}

void VNEAGLView::swapBuffers() {
  // An overlay may give the director another view, letting go of this one:
  // it stays until its frame is presented.
  RefHold hold(this);
  // A copy: an overlay may take itself off the list while it draws.
  const std::vector<VNEAGLViewOverlay*> overlays = _overlays;
  for (VNEAGLViewOverlay* overlay : overlays) {
    if (std::find(_overlays.begin(), _overlays.end(), overlay) != _overlays.end()) overlay->drawOverlay(this);
  }
  if (!_renderer || !_surfaceComplete) return;
  if (_renderer->context()->isCurrent()) {
    _renderer->present();
    return;
  }
  // An overlay gave the director another view, whose context is current
  // now: this frame is presented in its own context, so its framebuffers
  // are not left bound in the new view's (which would draw into them).
  host::ContextKeep keep;
  _renderer->makeCurrent();
  _renderer->present();
}

void VNEAGLView::addOverlay(VNEAGLViewOverlay* overlay) {
  if (overlay && std::find(_overlays.begin(), _overlays.end(), overlay) == _overlays.end()) {
    _overlays.push_back(overlay);
  }
}

void VNEAGLView::removeOverlay(VNEAGLViewOverlay* overlay) {
  _overlays.erase(std::remove(_overlays.begin(), _overlays.end(), overlay), _overlays.end());
}

}  // namespace vane
