#pragma once
// The view the engine draws into: it owns the renderer (context and
// framebuffer), lays out its buffers at its size, draws a frame after each
// layout and presents frames.
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/Rect.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/linux/InterfaceOrientation.h"

namespace vane {

class VNES2Renderer;
class VNCustomUITextField;
class VNEAGLViewOverlay;

// A keyboard notification as the platform gives it: which one, the
// keyboard's frame before and after its animation in the view's points
// (origin top left), and the animation's length.
struct KeyboardNotification {
  enum class Kind { WillShow, DidShow, WillHide, DidHide };
  Kind kind = Kind::WillShow;
  Rect beginFrame;
  Rect endFrame;
  float duration = 0;
};

// Colour formats a view may ask for.
extern const char* const kEAGLColorFormatRGBA8;
extern const char* const kEAGLColorFormatRGB565;
// 24-bit depth with 8-bit stencil.
constexpr unsigned kDepthFormat24Stencil8 = 0x88F0;

class VNEAGLView : public Ref {
 public:
  // Autoreleased views. Missing arguments: RGB565, no depth, no retained
  // backing, no multisampling. A view whose context or framebuffer cannot be
  // made ends the program with the reason.
  static VNEAGLView* viewWithFrame(const Rect& frame);
  static VNEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat);
  static VNEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat);
  static VNEAGLView* viewWithFrame(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat,
                                   bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                                   unsigned numberOfSamples);

  // Where new views draw (window or headless, screen mirror, frame limit).
  // Until set, the environment decides.
  static void setSurfaceSettings(const host::SurfaceSettings& settings);
  static bool surfaceSettings(host::SurfaceSettings* settings, std::string* error);

  static unsigned convertPixelFormat(const std::string& pixelFormat);

  // Reallocates the buffers at the view's size and draws one frame at once;
  // an incomplete framebuffer is logged and not drawn to.
  void layoutSubviews();
  void swapBuffers();
  bool makeCurrent();
  // Whether the framebuffer can be drawn to (false after a failed layout).
  bool isSurfaceComplete() const { return _surfaceComplete; }

  int getWidth() const;
  int getHeight() const;
  // View coordinates to surface pixels: x' = (x - bounds.x) / bounds.width
  // x surface width, likewise y; a rectangle's size scales by surface size
  // over bounds size. A view without width or height maps to 0 on that axis.
  Vec2 convertPointFromViewToSurface(const Vec2& point) const;
  Rect convertRectFromViewToSurface(const Rect& rect) const;
  const Rect& getBounds() const { return _bounds; }
  // Changes the view's size; the buffers follow at the next layout.
  void setFrame(const Rect& frame) { _bounds = frame; }
  float getContentScaleFactor() const { return _contentScaleFactor; }
  Size surfaceSize() const { return _size; }
  const std::string& pixelFormat() const { return _pixelformat; }
  unsigned depthFormat() const { return _depthFormat; }
  bool multiSampling() const { return _multiSampling; }
  void setMultiSampling(bool multiSampling) { _multiSampling = multiSampling; }
  VNES2Renderer* renderer() const { return _renderer.get(); }
  host::GLSurface* surface() const;
  const Rect& originalRect() const { return _originalRect; }

  // Text input. The view takes the keyboard's text while it is the first
  // responder and no field of it edits; typed text and backspace go to the
  // text input dispatcher, text being composed by an input method is held as
  // marked text and dispatched when the composition ends. Becoming the first
  // responder ends a field's editing; the keyboard shows while the view or
  // one of its fields holds it (showKeyboard).
  bool canBecomeFirstResponder();
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const { return !_isUseUITextField; }
  // The live view holding the keyboard for the text-input delegates, if any.
  static VNEAGLView* firstResponderView();
  // A field editing in any live view (one the director no longer shows
  // included), if any.
  static VNCustomUITextField* editingTextFieldOfAnyView();
  // Passes that keyboard, silently, to `to` (the view the director shows
  // now) while a delegate holds it, unless a field of `to` edits: the
  // delegate attached goes on typing.
  void giveFirstResponderTo(VNEAGLView* to);
  bool hasText() const { return false; }
  void insertText(const std::string& text);
  void deleteBackward();
  void setMarkedText(const std::string& text);
  void unmarkText();
  bool hasMarkedText() const { return _hasMarkedText; }
  const std::string& markedText() const { return _markedText; }
  const Rect& caretRect() const { return _caretRect; }

  // Keyboard notifications: turned into design units and passed on to the
  // text input dispatcher; the caret and the shown flag follow them.
  void onUIKeyboardNotification(const KeyboardNotification& notification);
  void onUIKeyboardNotification(const KeyboardNotification& notification, InterfaceOrientation orientation);
  // Slides the view up (by the orientation) by `distance` design units so
  // that an edited field stays above the keyboard; 0 or less puts it back.
  void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
  void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance, InterfaceOrientation orientation);
  // Sends the last will-show notification again (another field was tapped).
  void doAnimationWhenAnotherEditBeClicked();
  bool isKeyboardShown() const { return _isKeyboardShown; }
  bool hasKeyboardShowNotification() const { return _hasKeyboardShowNotification; }

  // Touches from the platform, in view pixels, handed to the director's GL
  // view as its touch calls: at most kMaxTouchesPerEvent of them, the rest
  // ignored. A touch beginning while the keyboard shows first makes the
  // edited field give the keyboard up.
  static constexpr int kMaxTouchesPerEvent = 10;
  void touchesBegan(const std::vector<host::TouchPoint>& touches);
  void touchesMoved(const std::vector<host::TouchPoint>& touches);
  void touchesEnded(const std::vector<host::TouchPoint>& touches);
  void touchesCancelled(const std::vector<host::TouchPoint>& touches);

  // Text fields shown over the view; the first that holds the keyboard
  // gives it up when a touch begins while the keyboard is shown. A field
  // removed stops taking the keyboard's text.
  void addTextField(VNCustomUITextField* field);
  void removeTextField(VNCustomUITextField* field);
  void handleTouchesAfterKeyboardShow();
  // The field of this view that holds the keyboard (at most one), else null:
  // the keyboard's text goes to it rather than to the dispatcher.
  VNCustomUITextField* editingTextField() const;
  // From a field of this view about to begin editing: the field editing is
  // asked to end. False when another field still edits afterwards (its owner
  // refused) or the view is being destroyed: then the asking field does not begin.
  bool othersGiveUpEditingFor(VNCustomUITextField* field);
  // From a field of this view: one taking the keyboard makes any other field
  // and the view give it up; the keyboard shows or hides to match.
  void textFieldDidBecomeFirstResponder(VNCustomUITextField* field);
  void textFieldDidResignFirstResponder(VNCustomUITextField* field);

  // Views drawn over the scene, in the order added, before each frame is
  // presented. The view does not own them.
  void addOverlay(VNEAGLViewOverlay* overlay);
  void removeOverlay(VNEAGLViewOverlay* overlay);

 protected:
  VNEAGLView();
  ~VNEAGLView() override;
  // It shows the keyboard: first responder, a field of it editing, or one
  // about to.
  bool holdsKeyboard() const;
  bool initWithFrame(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat,
                     bool preserveBackbuffer, void* sharegroup, bool multiSampling, unsigned numberOfSamples);
  bool setupSurfaceWithSharegroup(void* sharegroup);
  // The desktop keyboard is SDL's text input: shown, it is started and the
  // will-show and did-show notifications go out with an empty keyboard at
  // the view's bottom edge (it takes no room on the screen); hidden, the
  // reverse. Nothing when it is already so.
  void showKeyboard(bool shown);
  void updateKeyboard() { showKeyboard(holdsKeyboard()); }

  std::unique_ptr<VNES2Renderer> _renderer;
  std::string _pixelformat;
  unsigned _depthFormat = 0;
  bool _preserveBackbuffer = false;
  Size _size;
  bool _discardFramebufferSupported = false;
  bool _multiSampling = false;
  unsigned _requestedSamples = 0;
  Rect _originalRect;
  Rect _bounds;
  float _contentScaleFactor = 1.0f;
  bool _surfaceComplete = false;

  bool _isUseUITextField = true;
  bool _hasMarkedText = false;
  std::string _markedText;
  Rect _caretRect;
  KeyboardNotification _keyboardShowNotification;
  bool _hasKeyboardShowNotification = false;
  bool _isKeyboardShown = false;
  std::vector<VNCustomUITextField*> _textFields;
  // Inside the destructor: fields are only let go, none taken.
  bool _goingAway = false;
  // Fields waiting for the others to end their editing.
  int _handovers = 0;
  std::vector<VNEAGLViewOverlay*> _overlays;
};

}  // namespace vane
