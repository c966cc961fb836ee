#include "engine/foundation/GLViewProtocol.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Touch.h"
#include "engine/gl/GLExtensions.h"

namespace vane {

Touch* touchSlots[EventTouch::MAX_TOUCHES] = {};
unsigned int touchSlotMask = 0;
std::map<intptr_t, int> touchIdToSlot;

namespace {

// The lowest free slot, or -1 when all are taken.
int takeFreeSlot() {
  for (int i = 0; i < EventTouch::MAX_TOUCHES; ++i) {
    const unsigned int bit = 1u << i;
    if ((touchSlotMask & bit) == 0) {
      touchSlotMask |= bit;
      return i;
    }
  }
  return -1;
}

void freeSlot(int slot) {
  if (slot >= 0 && slot < EventTouch::MAX_TOUCHES) touchSlotMask &= ~(1u << slot);
}

void dispatchTouches(EventTouch* event) { Director::getInstance()->getEventDispatcher()->dispatchEvent(event); }

// A box in points as a GL box in pixels. Far values are held well inside
// the int range (GL limits a box to its own bounds anyway, and adds its
// corner to its extent); a box that is not a number has no pixels: false.
bool pixelBox(float x, float y, float w, float h, float scaleX, float scaleY, const Rect& viewPort, GLint box[4]) {
  const double values[4] = {static_cast<double>(x) * scaleX + viewPort.origin.x,
                            static_cast<double>(y) * scaleY + viewPort.origin.y, static_cast<double>(w) * scaleX,
                            static_cast<double>(h) * scaleY};
  constexpr double kFar = 1 << 29;
  for (int i = 0; i < 4; ++i) {
    if (std::isnan(values[i])) return false;
    box[i] = static_cast<GLint>(std::min(std::max(values[i], -kFar), kFar));
  }
  return true;
}

}  // namespace

void GLViewProtocol::setFrameSize(float width, float height) {
  _screenSize = Size(width, height);
  _designResolutionSize = Size(width, height);
}

Size GLViewProtocol::getVisibleSize() const {
  if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
    return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
  }
  return _designResolutionSize;
}

Vec2 GLViewProtocol::getVisibleOrigin() const {
  if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
    return Vec2((_designResolutionSize.width - _screenSize.width / _scaleX) / 2,
                (_designResolutionSize.height - _screenSize.height / _scaleY) / 2);
  }
  return Vec2(0, 0);
}

Rect GLViewProtocol::getVisibleRect() const { return Rect(getVisibleOrigin(), getVisibleSize()); }

namespace {
// The game turns the design size into whole pixels and points. (A
// negative side is kept and computes nothing.)
bool designSideFits(float side) { return std::isfinite(side) && fitsInt(side); }
}  // namespace

void GLViewProtocol::setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy) {
  if (width == 0.0f || height == 0.0f) return;
  // The director hears of the change and announces the projection's: a
  // listener may give it another view, letting go of this one, which stays
  // until this call is done with it.
  Director* director = Director::peekInstance();
  RefHold holdView(director && director->getOpenGLViewProtocol() == this ? director->getOpenGLViewOwner() : nullptr);
  if (!designSideFits(width) || !designSideFits(height)) {
    log("GL view: design resolution %gx%g refused: each side must be a finite number within the int range",
        width, height);
    return;
  }
  const Size before = _designResolutionSize;
  const ResolutionPolicy policyBefore = _resolutionPolicy;
  _designResolutionSize = Size(width, height);
  _resolutionPolicy = resolutionPolicy;
  updateDesignResolutionSize();
  // A fixed side can make the other one beyond the range (a tall design on a
  // wide screen).
  if (!designSideFits(_designResolutionSize.width) || !designSideFits(_designResolutionSize.height)) {
    log("GL view: design resolution %gx%g refused: the policy makes it %gx%g, beyond the int range", width, height,
        _designResolutionSize.width, _designResolutionSize.height);
    _designResolutionSize = before;
    _resolutionPolicy = policyBefore;
    updateDesignResolutionSize();
  }
}

void GLViewProtocol::updateDesignResolutionSize() {
  if (!(_screenSize.width > 0 && _screenSize.height > 0 && _designResolutionSize.width > 0 &&
        _designResolutionSize.height > 0)) {
    return;
  }
  _scaleX = _screenSize.width / _designResolutionSize.width;
  _scaleY = _screenSize.height / _designResolutionSize.height;
  switch (_resolutionPolicy) {
    case ResolutionPolicy::NO_BORDER:
      _scaleX = _scaleY = std::max(_scaleX, _scaleY);
      break;
    case ResolutionPolicy::SHOW_ALL:
      _scaleX = _scaleY = std::min(_scaleX, _scaleY);
      break;
    case ResolutionPolicy::FIXED_HEIGHT:
      _scaleX = _scaleY;
      _designResolutionSize.width = std::ceil(_screenSize.width / _scaleX);
      break;
    case ResolutionPolicy::FIXED_WIDTH:
      _scaleY = _scaleX;
      _designResolutionSize.height = std::ceil(_screenSize.height / _scaleY);
      break;
    case ResolutionPolicy::EXACT_FIT:
    case ResolutionPolicy::UNKNOWN:
      break;
  }
  const float viewPortW = _designResolutionSize.width * _scaleX;
  const float viewPortH = _designResolutionSize.height * _scaleY;
  _viewPortRect = Rect((_screenSize.width - viewPortW) / 2, (_screenSize.height - viewPortH) / 2, viewPortW,
                       viewPortH);

  // The director lays out in the design size; only the view it shows
  // changes its window (a view not yet handed over is read when it is).
  Director* director = Director::peekInstance();
  if (director && director->getOpenGLViewProtocol() == this) {
    director->setWinSize(getDesignResolutionSize());
    director->createStatsLabel();
    director->setGLDefaultValues();
  }
}

void GLViewProtocol::setViewPortInPoints(float x, float y, float w, float h) {
  GLint box[4];
  if (!pixelBox(x, y, w, h, _scaleX, _scaleY, _viewPortRect, box)) {
    log("view: a viewport at %g, %g of %g x %g points cannot be drawn; the viewport stays", x, y, w, h);
    return;
  }
  glViewport(box[0], box[1], box[2], box[3]);
}

void GLViewProtocol::setScissorInPoints(float x, float y, float w, float h) {
  GLint box[4];
  if (!pixelBox(x, y, w, h, _scaleX, _scaleY, _viewPortRect, box)) {
    // Nothing is drawn through a box that is nowhere.
    log("view: a scissor box at %g, %g of %g x %g points cannot be drawn; nothing is drawn in it", x, y, w, h);
    box[0] = box[1] = box[2] = box[3] = 0;
  }
  glScissor(box[0], box[1], box[2], box[3]);
}

bool GLViewProtocol::isScissorEnabled() { return glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE; }

Rect GLViewProtocol::getScissorRect() const {
  GLfloat params[4] = {0, 0, 0, 0};
  glGetFloatv(GL_SCISSOR_BOX, params);
  return Rect((params[0] - _viewPortRect.origin.x) / _scaleX, (params[1] - _viewPortRect.origin.y) / _scaleY,
              params[2] / _scaleX, params[3] / _scaleY);
}

// Touches ---------------------------------------------------------------------

void GLViewProtocol::handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]) {
  EventTouch touchEvent;
  for (int i = 0; i < num; ++i) {
    const intptr_t id = ids[i];
    // A repeated began for a live touch is ignored.
    if (touchIdToSlot.count(id) != 0) continue;
    const int slot = takeFreeSlot();
    // A sixth finger is ignored now and for its whole life.
    if (slot < 0) continue;
    Touch* touch = new Touch();
    touchSlots[slot] = touch;
    touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX, (ys[i] - _viewPortRect.origin.y) / _scaleY);
    touchIdToSlot[id] = slot;
    touchEvent.addTouch(touch);
  }
  if (touchEvent.getTouches().empty()) return;
  touchEvent.setEventCode(EventTouch::EventCode::BEGAN);
  dispatchTouches(&touchEvent);
}

void GLViewProtocol::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]) {
  EventTouch touchEvent;
  for (int i = 0; i < num; ++i) {
    auto found = touchIdToSlot.find(ids[i]);
    if (found == touchIdToSlot.end()) continue;
    const int slot = found->second;
    Touch* touch = slot >= 0 && slot < EventTouch::MAX_TOUCHES ? touchSlots[slot] : nullptr;
    // The tables disagree; nothing has changed yet, so nothing is sent.
    if (!touch) return;
    touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX, (ys[i] - _viewPortRect.origin.y) / _scaleY);
    touchEvent.addTouch(touch);
  }
  if (touchEvent.getTouches().empty()) return;
  touchEvent.setEventCode(EventTouch::EventCode::MOVED);
  dispatchTouches(&touchEvent);
}

void GLViewProtocol::handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]) {
  handleTouchesOfEndOrCancel(EventTouch::EventCode::ENDED, num, ids, xs, ys);
}

void GLViewProtocol::handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]) {
  handleTouchesOfEndOrCancel(EventTouch::EventCode::CANCELLED, num, ids, xs, ys);
}

void GLViewProtocol::handleTouchesOfEndOrCancel(EventTouch::EventCode eventCode, int num, intptr_t ids[],
                                                float xs[], float ys[]) {
  EventTouch touchEvent;
  for (int i = 0; i < num; ++i) {
    auto found = touchIdToSlot.find(ids[i]);
    if (found == touchIdToSlot.end()) continue;
    const int slot = found->second;
    Touch* touch = slot >= 0 && slot < EventTouch::MAX_TOUCHES ? touchSlots[slot] : nullptr;
    // The tables disagree: stop here, but the touches already freed in this
    // call are still sent and released below, so none is lost or leaked.
    if (!touch) break;
    touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX, (ys[i] - _viewPortRect.origin.y) / _scaleY);
    touchEvent.addTouch(touch);
    touchSlots[slot] = nullptr;
    freeSlot(slot);
    touchIdToSlot.erase(found);
  }
  if (touchEvent.getTouches().empty()) return;
  touchEvent.setEventCode(eventCode);
  dispatchTouches(&touchEvent);
  for (Touch* touch : touchEvent.getTouches()) touch->release();
}

void GLViewProtocol::cancelTouchesUnderWay(EventDispatcher* dispatcher) {
  EventTouch touchEvent;
  for (int slot = 0; slot < EventTouch::MAX_TOUCHES; ++slot) {
    if (touchSlots[slot]) touchEvent.addTouch(touchSlots[slot]);
    touchSlots[slot] = nullptr;
  }
  // The tables are empty before anyone hears of it: a listener may touch
  // again or end the director once more.
  touchSlotMask = 0;
  touchIdToSlot.clear();
  if (touchEvent.getTouches().empty()) return;
  if (dispatcher) {
    touchEvent.setEventCode(EventTouch::EventCode::CANCELLED);
    dispatcher->dispatchEvent(&touchEvent);
  }
  for (Touch* touch : touchEvent.getTouches()) touch->release();
}

}  // namespace vane
