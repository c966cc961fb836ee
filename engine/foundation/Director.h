#pragma once
// The engine's hub and frame loop. It owns the scheduler, the action
// manager, the event dispatcher, the texture cache and the renderer, keeps
// the matrix stacks and the scene stack, and draws one frame per tick of the
// display link: advance time, update, switch scenes, visit, render, present,
// then empty the release pool.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/ModelViewStack.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"

namespace vane {

namespace host {
class Clock;
}
class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class GLView;
class GLViewProtocol;
class LabelAtlas;
class Node;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

class Director : public Ref {
 public:
  static const char* EVENT_PROJECTION_CHANGED;
  static const char* EVENT_AFTER_DRAW;
  static const char* EVENT_AFTER_VISIT;
  static const char* EVENT_AFTER_UPDATE;

  enum class ProjectionKind { TWO_D = 0, THREE_D = 1, CUSTOM = 2 };
  enum class MatrixStackKind { MODELVIEW = 0, PROJECTION = 1, TEXTURE = 2 };

  // Creates the director on first use.
  static Director* getInstance() {
    Director* director = s_sharedDirector.load(std::memory_order_acquire);
    return director ? director : createInstance();
  }
  // The director when one exists; never creates it. Another thread sees it
  // only once it is made; the thread making it sees it from the start.
  static Director* peekInstance() {
    Director* director = s_sharedDirector.load(std::memory_order_acquire);
    return director ? director : s_directorBeingMade;
  }

  virtual bool init();
  virtual void setAnimationInterval(double interval) = 0;
  virtual void stopAnimation() = 0;
  virtual void startAnimation() = 0;
  // One tick of the display link. Called again from inside a tick (a
  // scheduled callback, a release, the console) it is refused with one
  // line; an end asked for before that call takes effect when the tick ends.
  virtual void mainLoop() = 0;

  // The GL view the frames are drawn to; retained. The platform's view is
  // both the view protocol and a Ref, and the director needs no more of it,
  // so the conversions happen where the platform class is known.
  GLView* getOpenGLView() const { return _openGLView; }
  GLViewProtocol* getOpenGLViewProtocol() const { return _view; }
  // The Ref that keeps the view alive: hold it while calling the view from
  // code that may hand the director another view.
  Ref* getOpenGLViewOwner() const { return _viewOwner; }
  template <class View>
  void setOpenGLView(View* view) {
    attachOpenGLView(view, view, view);
  }
  void setOpenGLView(std::nullptr_t) { attachOpenGLView(nullptr, nullptr, nullptr); }
  void setGLDefaultValues();
  void setViewport();

  ProjectionKind getProjection() const { return _projection; }
  void setProjection(ProjectionKind projection);

  // Scenes.
  Scene* getRunningScene() const { return _runningScene; }
  Scene* getNextScene() const { return _nextScene; }
  size_t getSceneStackSize() const { return _scenesStack.size(); }
  void runWithScene(Scene* scene);
  void replaceScene(Scene* scene);
  // Makes the pending scene the running one; drawScene calls it.
  void setNextScene();
  bool isSendCleanupToScene() const { return _sendCleanupToScene; }

  // Ends the director: the next main loop purges and destroys it.
  void end();
  void pause();
  void resume();
  bool isPaused() const { return _paused; }
  double getAnimationInterval() const { return _animationInterval; }

  // One frame (mainLoop calls it; the GL view's layout may call it directly).
  // Refused (logged) when called from inside a frame (a save callback) or
  // while the director ends (a scene's exit hook).
  void drawScene();
  float getDeltaTime() const { return _deltaTime; }
  unsigned int getTotalFrames() const { return _totalFrames; }
  float getSecondsPerFrame() const { return _secondsPerFrame; }
  float getFrameRate() const { return _frameRate; }

  bool isDisplayStats() const { return _displayStats; }
  // The statistics labels (frame rate, draw calls, vertices); null until built.
  LabelAtlas* getStatsLabel(int which) const;
  void setDisplayStats(bool displayStats) { _displayStats = displayStats; }
  void createStatsLabel();

  // Matrix stacks; any other kind does nothing (getMatrix reads MODELVIEW).
  void pushMatrix(MatrixStackKind kind);
  void popMatrix(MatrixStackKind kind);
  void loadIdentityMatrix(MatrixStackKind kind);
  void loadMatrix(MatrixStackKind kind, const Mat4& mat);
  void multiplyMatrix(MatrixStackKind kind, const Mat4& mat);
  Mat4 getMatrix(MatrixStackKind kind) const;
  // The visit's path through the model-view stack, once per node per frame:
  // a push followed by a load of `mat`, and the matching pop.
  // `mat` must stay alive while pushed (the visiting node's own matrix).
  void pushModelViewMatrix(const Mat4& mat) { _modelViewMatrixStack.pushReference(mat); }
  void popModelViewMatrix() { _modelViewMatrixStack.pop(); }
  void resetMatrixStack();
  size_t getMatrixStackDepth(MatrixStackKind kind) const;
  // Projection x model-view.
  void getClipTransform(Mat4* transform) const;

  // A point in view coordinates (origin top left, design units) in GL
  // coordinates (origin bottom left).
  Vec2 convertToGL(const Vec2& point) const;

  const Size& getWinSize() const { return _winSizeInPoints; }
  Size getWinSizeInPixels() const;
  // The GL view base sets it when the design resolution changes.
  void setWinSize(const Size& size) { _winSizeInPoints = size; }
  Size getVisibleSize() const;
  Vec2 getVisibleOrigin() const;
  float getContentScaleFactor() const { return _contentScaleFactor; }

  Scheduler* getScheduler() const { return _scheduler; }
  ActionManager* getActionManager() const { return _actionManager; }
  EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
  Renderer* getRenderer() const { return _renderer; }
  TextureCache* getTextureCache() const { return _textureCache; }
  // The debug console; made with the director, listening only once asked.
  Console* getConsole() const { return _console; }
  void destroyTextureCache();

  // The time source of the delta; the real clock unless a test drives one.
  void setClock(host::Clock* clock);
  host::Clock* getClock() const { return _clock; }

 protected:
  Director();
  ~Director() override;

  void purgeDirector();
  void attachOpenGLView(GLView* view, GLViewProtocol* protocol, Ref* owner);
  void linkRendering();
  void calculateDeltaTime();
  void showStats();
  bool canDraw() const;
  void drawFrame();

  // Vectors: their storage is kept across frames, so the per-node push and
  // pop of a visit never allocate.
  ModelViewStack _modelViewMatrixStack;
  std::vector<Mat4> _projectionMatrixStack;
  std::vector<Mat4> _textureMatrixStack;
  bool _purgeDirectorInNextLoop = false;
  Scheduler* _scheduler = nullptr;
  ActionManager* _actionManager = nullptr;
  EventDispatcher* _eventDispatcher = nullptr;
  EventCustom* _eventProjectionChanged = nullptr;
  EventCustom* _eventAfterDraw = nullptr;
  EventCustom* _eventAfterVisit = nullptr;
  EventCustom* _eventAfterUpdate = nullptr;
  float _deltaTime = 0.0f;
  GLView* _openGLView = nullptr;  // the same view as the two below
  GLViewProtocol* _view = nullptr;
  Ref* _viewOwner = nullptr;
  // The context share group the director's GL objects were made in (the
  // first view's); 0 before a view told it.
  unsigned _contextShareGroup = 0;
  TextureCache* _textureCache = nullptr;
  double _animationInterval = 1.0 / 60;
  double _oldAnimationInterval = 1.0 / 60;
  bool _displayStats = false;
  float _accumDt = 0.0f;
  float _frameRate = 0.0f;
  // The statistics labels; none are built until the digits image exists.
  LabelAtlas* _FPSLabel = nullptr;
  LabelAtlas* _drawnBatchesLabel = nullptr;
  LabelAtlas* _drawnVerticesLabel = nullptr;
  // The counts the two count labels show.
  unsigned long _shownBatches = 0;
  unsigned long _shownVertices = 0;
  bool _paused = false;
  // drawScene is under way; a call from inside it (a callback) is refused.
  bool _drawingScene = false;
  // The purge is under way: no frame is drawn from its call-outs.
  bool _purging = false;
  unsigned int _totalFrames = 0;
  unsigned int _frames = 0;
  float _secondsPerFrame = 0.0f;
  Scene* _runningScene = nullptr;
  Scene* _nextScene = nullptr;
  bool _sendCleanupToScene = false;
  std::vector<Scene*> _scenesStack;  // each retained
  double _lastUpdate = 0.0;
  bool _nextDeltaTimeZero = false;
  ProjectionKind _projection = ProjectionKind::THREE_D;
  Size _winSizeInPoints;
  float _contentScaleFactor = 1.0f;
  Renderer* _renderer = nullptr;
  Console* _console = nullptr;
  host::Clock* _clock = nullptr;

  static std::atomic<Director*> s_sharedDirector;
  static thread_local Director* s_directorBeingMade;
  static Director* createInstance();

 private:
  friend class TransitionScene;
  // The running transition's hand-over to its incoming scene, which it has
  // already entered: no request of the game, so not held to replaceScene's
  // refusal of running scenes.
  void handOverTo(Scene* scene);
  // Writes the stack and the pending scene for a change already allowed.
  void switchToScene(Scene* scene);
  // True (with one log line) while the purge runs: the scenes it lets go of
  // take no new scene, nor a hand-over that would keep one running.
  bool refusesSceneChange(const char* call) const;
};

// The director driven by the platform's display link.
class DisplayLinkDirector : public Director {
 public:
  DisplayLinkDirector() = default;

  void mainLoop() override;
  void setAnimationInterval(double interval) override;
  void startAnimation() override;
  void stopAnimation() override;
  bool isAnimationStopped() const { return _invalid; }

 protected:
  bool _invalid = false;
  bool _inMainLoop = false;
  // A nested main loop was refused with an end pending: the tick under way
  // purges when it ends.
  bool _purgeWhenLoopEnds = false;
};

}  // namespace vane
