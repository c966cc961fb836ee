#pragma once
// The platform-independent half of the OpenGL view: the drawable's size in
// pixels, the design resolution the game is laid out in, the scale and the
// viewport between them, and the tracking of up to five touches that turns
// the platform's touch reports into touch events in design units. The
// platform view supplies presenting and ending.
#include <cstdint>
#include <map>
#include <string>

#include "engine/foundation/EventTouch.h"
#include "engine/foundation/Rect.h"
#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"

namespace vane {

class EventDispatcher;
class Touch;

enum class ResolutionPolicy { EXACT_FIT = 0, NO_BORDER = 1, SHOW_ALL = 2, FIXED_HEIGHT = 3, FIXED_WIDTH = 4, UNKNOWN = 5 };

// The touch slots, shared by every view of the process: slot i holds the
// touch of one finger while bit i of the mask is set, and the platform's
// identifier of that finger maps to i. Main thread only.
extern Touch* touchSlots[EventTouch::MAX_TOUCHES];
extern unsigned int touchSlotMask;
extern std::map<intptr_t, int> touchIdToSlot;

class GLViewProtocol {
 public:
  GLViewProtocol() = default;
  virtual ~GLViewProtocol() = default;
  GLViewProtocol(const GLViewProtocol&) = delete;
  GLViewProtocol& operator=(const GLViewProtocol&) = delete;

  virtual void end() = 0;
  virtual bool isOpenGLReady() = 0;
  virtual void swapBuffers() = 0;
  virtual void setIMEKeyboardState(bool open) = 0;

  // Called by the director once per frame before the scheduler update.
  virtual void pollInputEvents() {}
  // Makes the view's context current; true when it is (no context: true).
  virtual bool makeCurrent() { return true; }
  // Which contexts share textures, programs and buffers with the view's:
  // views of the same number do. 0: not known (taken as sharing).
  virtual unsigned contextShareGroup() const { return 0; }
  // The number naming the view's context (0: none known).
  virtual unsigned contextSerial() const { return 0; }

  virtual const Size& getFrameSize() const { return _screenSize; }
  // Sets the screen size and the design size both, recomputing nothing.
  virtual void setFrameSize(float width, float height);
  virtual Size getVisibleSize() const;
  virtual Vec2 getVisibleOrigin() const;
  virtual Rect getVisibleRect() const;

  // The size the game is laid out in and how it maps onto the screen. A
  // zero side is ignored; scales and viewport follow once all sizes are
  // positive, and the director's window size follows the design size.
  virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy);
  virtual const Size& getDesignResolutionSize() const { return _designResolutionSize; }

  // glViewport / glScissor of a rectangle in design points.
  virtual void setViewPortInPoints(float x, float y, float w, float h);
  virtual void setScissorInPoints(float x, float y, float w, float h);
  virtual bool isScissorEnabled();
  virtual Rect getScissorRect() const;

  virtual void setViewName(const std::string& name) { _viewName = name; }
  const std::string& getViewName() const { return _viewName; }
  const Rect& getViewPortRect() const { return _viewPortRect; }
  float getScaleX() const { return _scaleX; }
  float getScaleY() const { return _scaleY; }
  ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }

  // The platform's touch reports: `num` touches, each with the platform's
  // identifier and its position in screen pixels (origin top left, y down).
  // Up to five touches live at once; others are ignored for their life.
  virtual void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]);
  virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]);
  virtual void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]);
  virtual void handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]);
  // Ends every touch under way as cancelled (told to `dispatcher`'s
  // listeners when it is not null) and frees all slots: a director that ends
  // with fingers down leaves the next one no touch it never saw begin.
  static void cancelTouchesUnderWay(EventDispatcher* dispatcher);

 protected:
  void updateDesignResolutionSize();
  void handleTouchesOfEndOrCancel(EventTouch::EventCode eventCode, int num, intptr_t ids[], float xs[],
                                  float ys[]);

  Size _screenSize;
  Size _designResolutionSize;
  Rect _viewPortRect;
  std::string _viewName;
  float _scaleX = 1.0f;
  float _scaleY = 1.0f;
  ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNKNOWN;
};

}  // namespace vane
