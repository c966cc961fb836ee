#include "engine/foundation/Director.h"

#include <cfloat>
#include <climits>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Console.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThreadQueue.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/TeardownHooks.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"
#include "engine/gl/GLExtensions.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/linux/Application.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/StatsDigitsImage.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/TransitionScene.h"
#include "engine/text/LabelAtlas.h"

namespace vane {

const char* Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* Director::EVENT_AFTER_DRAW = "director_after_draw";
const char* Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* Director::EVENT_AFTER_UPDATE = "director_after_update";

std::atomic<Director*> Director::s_sharedDirector{nullptr};
thread_local Director* Director::s_directorBeingMade = nullptr;

Director* Director::createInstance() {
  if (Director* director = s_sharedDirector.load(std::memory_order_acquire)) return director;
  // Asked for again while it is made: the one being made, on this thread only.
  if (s_directorBeingMade) return s_directorBeingMade;
  Director* director = new DisplayLinkDirector();
  s_directorBeingMade = director;
  director->init();
  s_directorBeingMade = nullptr;
  // Other threads (a log line) see it only once it is whole.
  s_sharedDirector.store(director, std::memory_order_release);
  setLogConsole(director->_console);
  return director;
}

Director::Director() = default;

bool Director::init() {
  Configuration* conf = Configuration::getInstance();
  const int fps = conf->getValue(Configuration::KEY_FPS, DataValue(Configuration::DEFAULT_FPS)).asInt();
  // A rate of zero or below would make an infinite interval.
  _animationInterval = 1.0 / (fps > 0 ? fps : Configuration::DEFAULT_FPS);
  _oldAnimationInterval = _animationInterval;
  _displayStats =
      conf->getValue(Configuration::KEY_DISPLAY_FPS, DataValue(Configuration::DEFAULT_DISPLAY_FPS)).asBool();
  const std::string pngFormat =
      conf->getValue(Configuration::KEY_PIXEL_FORMAT_FOR_PNG, DataValue(Configuration::DEFAULT_PIXEL_FORMAT_FOR_PNG))
          .asString();
  if (pngFormat == "rgba4444") {
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
  } else if (pngFormat == "rgba5551") {
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGB5A1);
  } else {
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA8888);
  }
  Texture2D::setPVRPremultipliedAlpha(conf->getValue(Configuration::KEY_PVRV2_HAS_ALPHA_PREMULTIPLIED,
                                                     DataValue(Configuration::DEFAULT_PVRV2_HAS_ALPHA_PREMULTIPLIED))
                                          .asBool());
  const std::string projection =
      conf->getValue(Configuration::KEY_GL_PROJECTION, DataValue(Configuration::DEFAULT_GL_PROJECTION)).asString();
  if (projection == "2d") {
    _projection = ProjectionKind::TWO_D;
  } else if (projection == "custom") {
    _projection = ProjectionKind::CUSTOM;
  } else {
    _projection = ProjectionKind::THREE_D;
  }
  _runningScene = nullptr;
  _nextScene = nullptr;
  _scenesStack.reserve(15);
  _accumDt = 0.0f;
  _frameRate = 0.0f;
  _totalFrames = _frames = 0;
  _FPSLabel = _drawnBatchesLabel = _drawnVerticesLabel = nullptr;
  _paused = false;
  _purgeDirectorInNextLoop = false;
  _winSizeInPoints = Size::ZERO;
  _openGLView = nullptr;
  _view = nullptr;
  _viewOwner = nullptr;
  _contentScaleFactor = 1.0f;
  if (!_clock) _clock = host::Clock::real();
  // A frame drawn before the animation starts (a layout draws one) measures
  // its delta from here rather than from an unset time.
  _lastUpdate = _clock->now();
  _nextDeltaTimeZero = true;

  _scheduler = new Scheduler();
  _actionManager = new ActionManager();
  _scheduler->scheduleUpdate(_actionManager, Scheduler::kPriorityLowest, false);
  MainThreadQueue::attach(_scheduler);

  _eventDispatcher = new EventDispatcher();  // switched on with the GL view
  _eventAfterDraw = new EventCustom(EVENT_AFTER_DRAW);
  _eventAfterDraw->setUserData(this);
  _eventAfterVisit = new EventCustom(EVENT_AFTER_VISIT);
  _eventAfterVisit->setUserData(this);
  _eventAfterUpdate = new EventCustom(EVENT_AFTER_UPDATE);
  _eventAfterUpdate->setUserData(this);
  _eventProjectionChanged = new EventCustom(EVENT_PROJECTION_CHANGED);
  _eventProjectionChanged->setUserData(this);

  _textureCache = new TextureCache();
  resetMatrixStack();
  _renderer = new Renderer();
  _console = new Console();
  linkRendering();
  return true;
}

void Director::linkRendering() {
  // Rendering sits below the director and reads these through the link.
  DirectorLink& link = DirectorLink::get();
  link.projectionMatrix = [this] { return getMatrix(MatrixStackKind::PROJECTION); };
  link.modelViewMatrix = [this] { return getMatrix(MatrixStackKind::MODELVIEW); };
  link.winSize = [this] { return getWinSize(); };
  link.totalFrames = [this] { return getTotalFrames(); };
  link.animationInterval = [this] { return static_cast<double>(getAnimationInterval()); };
  link.renderer = [this] { return getRenderer(); };
  link.resetMatrixStacks = [this] { resetMatrixStack(); };
  link.scheduler = [this] { return getScheduler(); };
  link.contentScaleFactor = [this] { return getContentScaleFactor(); };
  link.textureCache = [this] { return getTextureCache(); };
}

Director::~Director() {
  // No log line reaches the console from here on (any thread may log): the
  // forwarding ends before the console goes.
  clearLogConsole(_console);
  // First, so that its worker is gone before anything it reaches.
  safeRelease(_console);
  _console = nullptr;
  // The purge releases the labels and clears the pointers, so each label is
  // released exactly once.
  safeRelease(_FPSLabel);
  safeRelease(_drawnBatchesLabel);
  safeRelease(_drawnVerticesLabel);
  safeRelease(_runningScene);
  // Commands queued and never drawn let go of their nodes while the
  // scheduler and the dispatcher those nodes leave are still here.
  if (_renderer) _renderer->clean();
  // Other threads' work for the main thread waits for the next director.
  MainThreadQueue::detach(_scheduler);
  if (_actionManager) _actionManager->removeAllActions();
  safeRelease(_scheduler);
  safeRelease(_actionManager);
  delete _eventAfterUpdate;
  delete _eventAfterVisit;
  delete _eventAfterDraw;
  delete _eventProjectionChanged;
  DirectorLink::reset();
  delete _renderer;
  safeRelease(_eventDispatcher);
  if (_textureCache) {
    _textureCache->waitForQuit();
    _textureCache->release();
  }
  Configuration::destroyInstance();
  Director* self = this;
  s_sharedDirector.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  for (Scene* scene : _scenesStack) scene->release();
  _scenesStack.clear();
  _projectionMatrixStack.clear();
  _textureMatrixStack.clear();
}

void Director::setClock(host::Clock* clock) {
  _clock = clock ? clock : host::Clock::real();
  _lastUpdate = _clock->now();
}

void Director::attachOpenGLView(GLView* view, GLViewProtocol* protocol, Ref* owner) {
  if (view == _openGLView) return;
  // The programs, textures and buffers made so far live in the first view's
  // share group; a view outside it (a window after a headless view) would
  // know none of them and draw nothing.
  const unsigned group = protocol ? protocol->contextShareGroup() : 0;
  if (group != 0 && _contextShareGroup != 0 && group != _contextShareGroup) {
    log("director: the new view's context shares nothing with the one the scene was made in; the view is not "
        "attached");
    return;
  }
  if (group != 0) _contextShareGroup = group;
  Configuration::getInstance()->gatherGPUInfo();
  safeRetain(owner);
  // The new view is the director's before the old one is let go: the old
  // one's end tells its text fields' owners, who may ask for the view (or
  // give the director yet another, which that call then sets up).
  Ref* oldOwner = _viewOwner;
  _openGLView = view;
  _view = protocol;
  _viewOwner = owner;
  safeRelease(oldOwner);
  if (!_view || _viewOwner != owner) return;
  // Releasing the old view may have ended its context; what follows (the
  // statistics labels' programs, the GL defaults) needs the new one current.
  // Its GL state is not what the tracker remembers of the one before.
  _view->makeCurrent();
  GLStateTracker::contextChanged(_view->contextSerial());
  _winSizeInPoints = _view->getDesignResolutionSize();
  createStatsLabel();
  setGLDefaultValues();
  _renderer->initGLView();
  _eventDispatcher->setEnabled(true);
}

void Director::setGLDefaultValues() {
  GLStateTracker::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  setProjection(_projection);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void Director::setViewport() {
  if (_view) _view->setViewPortInPoints(0, 0, _winSizeInPoints.width, _winSizeInPoints.height);
}

void Director::setProjection(ProjectionKind projection) {
  const Size size = _winSizeInPoints;
  setViewport();
  switch (projection) {
    case ProjectionKind::TWO_D: {
      Mat4 orthographic;
      Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1024, 1024, &orthographic);
      loadIdentityMatrix(MatrixStackKind::PROJECTION);
      multiplyMatrix(MatrixStackKind::PROJECTION, orthographic);
      loadIdentityMatrix(MatrixStackKind::MODELVIEW);
      break;
    }
    case ProjectionKind::THREE_D: {
      const float zEye = size.height / 1.1566f;
      Mat4 perspective;
      Mat4::createPerspective(60, size.width / size.height, 10, zEye + size.height / 2, &perspective);
      Mat4 lookAt;
      Mat4::createLookAt(Vec3(size.width / 2, size.height / 2, zEye), Vec3(size.width / 2, size.height / 2, 0),
                         Vec3(0, 1, 0), &lookAt);
      loadIdentityMatrix(MatrixStackKind::PROJECTION);
      multiplyMatrix(MatrixStackKind::PROJECTION, perspective);
      multiplyMatrix(MatrixStackKind::PROJECTION, lookAt);
      loadIdentityMatrix(MatrixStackKind::MODELVIEW);
      break;
    }
    case ProjectionKind::CUSTOM:
      break;
  }
  _projection = projection;
  GLStateTracker::projectionChanged();
  _eventDispatcher->dispatchEvent(_eventProjectionChanged);
}

// Scenes --------------------------------------------------------------------

bool Director::refusesSceneChange(const char* call) const {
  if (!_purging) return false;
  log("%s while the director ends; refused", call);
  return true;
}

void Director::runWithScene(Scene* scene) {
  if (!scene || refusesSceneChange("runWithScene")) return;
  if (!_scenesStack.empty()) {
    // Pushed on the running one, the scenes under it would stay entered and
    // held for good: it replaces the running scene instead.
    replaceScene(scene);
    startAnimation();
    return;
  }
  _sendCleanupToScene = false;
  scene->retain();
  _scenesStack.push_back(scene);
  _nextScene = scene;
  startAnimation();
}

void Director::replaceScene(Scene* scene) {
  if (!scene || scene == _nextScene || refusesSceneChange("replaceScene")) return;
  if (_scenesStack.empty()) {
    log("replaceScene needs a running scene; use runWithScene first");
    return;
  }
  const auto* transition = dynamic_cast<TransitionScene*>(scene);
  if (scene == _runningScene || (transition && transition->getInScene()->isRunning())) {
    // Switching a scene for itself would exit and clean it up, losing its
    // timers and actions, and enter it again; so would a transition made
    // earlier into a scene that runs now (or that another one entered).
    log("replaceScene: the scene is already running; refused");
    return;
  }
  switchToScene(scene);
}

void Director::handOverTo(Scene* scene) {
  if (!scene || scene == _nextScene || _scenesStack.empty() || refusesSceneChange("a transition's hand-over")) return;
  switchToScene(scene);
}

void Director::switchToScene(Scene* scene) {
  // The books are written before the pending scene hears anything and
  // before the stack lets go of its old scene: a hook or a destructor that
  // replaces the scene again finds them whole, and the last replace wins.
  Scene* pending = _nextScene;
  Scene* old = _scenesStack.back();
  scene->retain();
  _scenesStack.back() = scene;
  _nextScene = scene;
  _sendCleanupToScene = true;
  if (pending) {
    RefHold hold(pending);
    if (pending->isRunning()) pending->onExit();
    pending->cleanup();
  }
  old->release();
}

void Director::setNextScene() {
  const bool runningIsTransition = dynamic_cast<TransitionScene*>(_runningScene) != nullptr;
  const auto* transition = dynamic_cast<TransitionScene*>(_nextScene);
  // A transition leads out of the scene that ran when it was made; one that
  // ran since is left here like any replaced scene, or it would stay entered.
  if (_runningScene && (!transition || transition->getOutScene() != _runningScene)) {
    _runningScene->onExitTransitionStarted();
    _runningScene->onExit();
    if (_sendCleanupToScene) _runningScene->cleanup();
  }
  safeRelease(_runningScene);
  _runningScene = _nextScene;
  safeRetain(_runningScene);
  _nextScene = nullptr;
  // A transition has already entered the scene it hands over to; a scene
  // that interrupted a transition still has to enter.
  if (_runningScene && !(runningIsTransition && _runningScene->isRunning())) {
    _runningScene->onEnter();
    _runningScene->onEnterTransitionFinished();
  }
}

// Frame loop ----------------------------------------------------------------

void Director::end() { _purgeDirectorInNextLoop = true; }

void Director::pause() {
  if (_paused) return;
  _oldAnimationInterval = _animationInterval;
  // Nothing moves while paused; four frames a second keep the screen alive.
  setAnimationInterval(1.0 / 4.0);
  _paused = true;
}

void Director::resume() {
  if (!_paused) return;
  setAnimationInterval(_oldAnimationInterval);
  _paused = false;
  _deltaTime = 0;
  _nextDeltaTimeZero = true;
}

void Director::calculateDeltaTime() {
  const double now = _clock->now();
  if (_nextDeltaTimeZero) {
    _deltaTime = 0;
    _nextDeltaTimeZero = false;
  } else {
    const float delta = static_cast<float>(now - _lastUpdate);
    // A clock set back gives no negative time.
    _deltaTime = delta > 0 ? delta : 0;
  }
  _lastUpdate = now;
}

bool Director::canDraw() const { return _view && _view->isOpenGLReady(); }

void Director::drawScene() {
  if (_drawingScene || (_renderer && _renderer->isRendering())) {
    // The frame under way would be emptied under its own walk.
    log("director: drawScene called while a frame is drawn (from a callback); refused");
    return;
  }
  if (_purging) {
    // A scene's exit hook (or a view's layout) under the end: a frame now
    // would switch scenes the purge is letting go of.
    log("director: drawScene called while the director ends; refused");
    return;
  }
  _drawingScene = true;
  drawFrame();
  _drawingScene = false;
}

void Director::drawFrame() {
  calculateDeltaTime();
  if (_deltaTime < FLT_EPSILON) return;
  if (_view) _view->pollInputEvents();
  if (!_paused) {
    _scheduler->update(_deltaTime);
    _eventDispatcher->dispatchEvent(_eventAfterUpdate);
  }
  // An incomplete framebuffer is not drawn to; the frame's logic still runs.
  const bool drawable = canDraw();
  // The view the frame is drawn for: a callback of the frame may give the
  // director another view, or none.
  const GLViewProtocol* drawnFor = _view;
  if (drawable) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (_nextScene) setNextScene();
  pushMatrix(MatrixStackKind::MODELVIEW);
  if (_runningScene) {
    _runningScene->visit(_renderer, Mat4::IDENTITY, 0);
    _eventDispatcher->dispatchEvent(_eventAfterVisit);
  }
  if (_displayStats) showStats();
  if (drawable) {
    _renderer->render();
  } else {
    // Render textures do not need the window: their passes and saves are
    // drawn, the rest of the frame is forgotten.
    _renderer->renderOffscreen();
  }
  _eventDispatcher->dispatchEvent(_eventAfterDraw);
  popMatrix(MatrixStackKind::MODELVIEW);
  ++_totalFrames;
  // Only the view the frame was drawn for presents it; one switched to
  // within the frame shows its first frame on the next tick.
  if (drawable && _view && _view == drawnFor) _view->swapBuffers();
  if (_displayStats) _secondsPerFrame = static_cast<float>(_clock->now() - _lastUpdate);
}

void Director::showStats() {
  ++_frames;
  _accumDt += _deltaTime;
  if (!_displayStats || !_FPSLabel || !_drawnBatchesLabel || !_drawnVerticesLabel) return;
  if (_accumDt > 0.1f) {
    _frameRate = _frames / _accumDt;
    _frames = 0;
    _accumDt = 0;
    _FPSLabel->setString(formatText("%.1f / %.3f", _frameRate, _secondsPerFrame));
  }
  // The counts of the previous render: this frame's has not happened yet.
  const auto batches = static_cast<unsigned long>(_renderer->getDrawnBatches());
  const auto vertices = static_cast<unsigned long>(_renderer->getDrawnVertices());
  if (batches != _shownBatches) {
    _shownBatches = batches;
    _drawnBatchesLabel->setString(formatText("GL calls:%6lu", batches));
  }
  if (vertices != _shownVertices) {
    _shownVertices = vertices;
    _drawnVerticesLabel->setString(formatText("GL verts:%6lu", vertices));
  }
  _drawnVerticesLabel->visit(_renderer, Mat4::IDENTITY, 0);
  _drawnBatchesLabel->visit(_renderer, Mat4::IDENTITY, 0);
  _FPSLabel->visit(_renderer, Mat4::IDENTITY, 0);
}

LabelAtlas* Director::getStatsLabel(int which) const {
  switch (which) {
    case 0:
      return _FPSLabel;
    case 1:
      return _drawnBatchesLabel;
    case 2:
      return _drawnVerticesLabel;
    default:
      return nullptr;
  }
}

void Director::createStatsLabel() {
  static const char* const kDigitsKey = "/vn_fps_images";
  if (_FPSLabel || _drawnBatchesLabel || _drawnVerticesLabel) {
    safeRelease(_FPSLabel);
    safeRelease(_drawnBatchesLabel);
    safeRelease(_drawnVerticesLabel);
    _FPSLabel = _drawnBatchesLabel = _drawnVerticesLabel = nullptr;
    if (_textureCache) _textureCache->removeTextureForKey(kDigitsKey);
    FileUtils::getInstance()->purgeCachedEntries();
  }
  if (!_textureCache) return;

  // The digits need little colour depth; the format is put back afterwards.
  const Texture2D::PixelFormat previous = Texture2D::getDefaultAlphaPixelFormat();
  Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
  auto* image = new Image();
  Texture2D* texture = nullptr;
  if (image->initWithImageData(statsDigitsImage(), statsDigitsImageLength())) {
    texture = _textureCache->addImage(image, kDigitsKey);
  }
  image->release();
  Texture2D::setDefaultAlphaPixelFormat(previous);
  if (!texture) {
    log("director: the statistics digits do not decode; no statistics");
    return;
  }

  const float scale = _contentScaleFactor;
  auto makeLabel = [&](const char* text) -> LabelAtlas* {
    LabelAtlas* label = LabelAtlas::create();
    label->setIgnoreContentScaleFactor(true);
    if (!label->initWithString(text, texture, 12, 32, '.')) return nullptr;
    label->retain();
    label->setScale(1.0f / scale);
    return label;
  };
  _FPSLabel = makeLabel("00.0");
  _drawnBatchesLabel = makeLabel("000");
  _drawnVerticesLabel = makeLabel("00000");
  _shownBatches = _shownVertices = 0;
  const Vec2 origin = getVisibleOrigin();
  const float height = static_cast<float>(static_cast<int>(22 / scale));
  if (_FPSLabel) _FPSLabel->setPosition(origin);
  if (_drawnBatchesLabel) _drawnBatchesLabel->setPosition(Vec2(origin.x, origin.y + height));
  if (_drawnVerticesLabel) _drawnVerticesLabel->setPosition(Vec2(origin.x, origin.y + 2 * height));
}

void Director::purgeDirector() {
  _purging = true;  // for good: the purge ends with the director
  // Fingers still down are cancelled while the scene still listens; the
  // process-wide slots start free for the next director.
  GLViewProtocol::cancelTouchesUnderWay(_eventDispatcher);
  _scheduler->unscheduleAll();
  _eventDispatcher->setEnabled(false);
  // The end cuts short a hand-over under way: a scene a transition has
  // entered and was to hand over to on the next frame leaves with the
  // transition, which would otherwise leave it running for good.
  _nextScene = nullptr;
  if (_runningScene) {
    _runningScene->onExit();
    _runningScene->cleanup();
    _runningScene->release();
  }
  _runningScene = nullptr;
  _nextScene = nullptr;
  // Emptied before the scenes go: a destructor that replaces the scene finds
  // no stack (and is refused) instead of writing into the one walked here.
  std::vector<Scene*> scenes;
  scenes.swap(_scenesStack);
  for (Scene* scene : scenes) scene->release();
  // A node taken out of the tree without cleanup keeps its actions, and
  // their entries keep the node, which keeps the manager: the end lets go.
  _actionManager->removeAllActions();
  _scheduler->unscheduleAll();
  stopAnimation();
  safeRelease(_FPSLabel);
  safeRelease(_drawnBatchesLabel);
  safeRelease(_drawnVerticesLabel);
  _FPSLabel = _drawnBatchesLabel = _drawnVerticesLabel = nullptr;
  // Commands queued and never drawn (recorded outside a frame) let go of
  // their nodes, textures and program states before the caches go; what
  // they would draw into render textures (and saves) is drawn first, while
  // the context is there.
  if (_view) {
    _renderer->renderOffscreen();
  } else {
    _renderer->clean();
  }
  // The texture loader reads files; it must be stopped before anything it
  // reads through is torn down.
  if (_textureCache) _textureCache->waitForQuit();
  // The shared caches hold GL names and file answers of this director's
  // context; a later director starts from scratch.
  // Each layer registered its own (TeardownHooks.h).
  TeardownHook::runAll();
  GLStateTracker::invalidate();
  destroyTextureCache();
  if (_view) {
    _view->end();
    safeRelease(_viewOwner);
    _openGLView = nullptr;
    _view = nullptr;
  }
  release();
}

void Director::destroyTextureCache() {
  if (!_textureCache) return;
  _textureCache->waitForQuit();
  _textureCache->release();
  _textureCache = nullptr;
}

// Matrix stacks -------------------------------------------------------------

namespace {
std::vector<Mat4>* stackFor(Director::MatrixStackKind kind, std::vector<Mat4>* p, std::vector<Mat4>* t) {
  switch (kind) {
    case Director::MatrixStackKind::PROJECTION: return p;
    case Director::MatrixStackKind::TEXTURE: return t;
    case Director::MatrixStackKind::MODELVIEW: break;
  }
  return nullptr;
}
}  // namespace

void Director::pushMatrix(MatrixStackKind kind) {
  if (kind == MatrixStackKind::MODELVIEW) {
    _modelViewMatrixStack.push();
  } else if (auto* stack = stackFor(kind, &_projectionMatrixStack, &_textureMatrixStack)) {
    stack->push_back(stack->back());
  }
}

void Director::popMatrix(MatrixStackKind kind) {
  // The bottom matrix stays: every reader expects a top.
  bool popped = false;
  if (kind == MatrixStackKind::MODELVIEW) {
    popped = _modelViewMatrixStack.pop();
  } else if (auto* stack = stackFor(kind, &_projectionMatrixStack, &_textureMatrixStack)) {
    if (stack->size() > 1) {
      stack->pop_back();
      popped = true;
    }
  } else {
    return;
  }
  if (!popped) log("popMatrix: the matrix stack has only its bottom matrix left");
}

void Director::loadIdentityMatrix(MatrixStackKind kind) { loadMatrix(kind, Mat4::IDENTITY); }

void Director::loadMatrix(MatrixStackKind kind, const Mat4& mat) {
  if (kind == MatrixStackKind::MODELVIEW) {
    _modelViewMatrixStack.load(mat);
  } else if (auto* stack = stackFor(kind, &_projectionMatrixStack, &_textureMatrixStack)) {
    stack->back() = mat;
  }
}

void Director::multiplyMatrix(MatrixStackKind kind, const Mat4& mat) {
  loadMatrix(kind, getMatrix(kind) * mat);
}

Mat4 Director::getMatrix(MatrixStackKind kind) const {
  if (kind == MatrixStackKind::PROJECTION) return _projectionMatrixStack.back();
  if (kind == MatrixStackKind::TEXTURE) return _textureMatrixStack.back();
  return _modelViewMatrixStack.top();
}

size_t Director::getMatrixStackDepth(MatrixStackKind kind) const {
  if (kind == MatrixStackKind::PROJECTION) return _projectionMatrixStack.size();
  if (kind == MatrixStackKind::TEXTURE) return _textureMatrixStack.size();
  return _modelViewMatrixStack.depth();
}

void Director::resetMatrixStack() {
  _modelViewMatrixStack.reset();
  _projectionMatrixStack.clear();
  _textureMatrixStack.clear();
  _projectionMatrixStack.push_back(Mat4::IDENTITY);
  _textureMatrixStack.push_back(Mat4::IDENTITY);
}

void Director::getClipTransform(Mat4* transform) const {
  *transform = _projectionMatrixStack.back() * _modelViewMatrixStack.top();
}

Vec2 Director::convertToGL(const Vec2& point) const {
  if (!_view) {
    log("convertToGL needs a GL view");
    return point;
  }
  Mat4 transform;
  getClipTransform(&transform);
  const float zClip = transform.m[14] / transform.m[15];
  const Size designSize = _view->getDesignResolutionSize();
  const Vec4 clip(2.0f * point.x / designSize.width - 1.0f, 1.0f - 2.0f * point.y / designSize.height, zClip, 1);
  Mat4 inverse = transform.getInversed();
  Vec4 glCoord;
  inverse.transformVector(clip, &glCoord);
  return Vec2(glCoord.x / glCoord.w, glCoord.y / glCoord.w);
}

Size Director::getWinSizeInPixels() const {
  return Size(_winSizeInPoints.width * _contentScaleFactor, _winSizeInPoints.height * _contentScaleFactor);
}

Size Director::getVisibleSize() const { return _view ? _view->getVisibleSize() : Size::ZERO; }

Vec2 Director::getVisibleOrigin() const { return _view ? _view->getVisibleOrigin() : Vec2::ZERO; }

// DisplayLinkDirector -------------------------------------------------------

void DisplayLinkDirector::mainLoop() {
  if (_inMainLoop || _drawingScene) {
    // Purging or emptying the pool now would free what the frame under way
    // (this loop's, or one a view's layout draws) still uses; an end asked
    // for takes effect when that frame's loop ends, or at the next loop.
    log("director: mainLoop called from inside a frame (from a callback); refused%s",
        _purgeDirectorInNextLoop ? ", the director ends when the frame does" : "");
    if (_inMainLoop && _purgeDirectorInNextLoop) _purgeWhenLoopEnds = true;
    return;
  }
  _inMainLoop = true;  // stays up through the purge: the director is going
  if (_purgeDirectorInNextLoop) {
    _purgeDirectorInNextLoop = false;
    purgeDirector();  // destroys this director
    return;
  }
  // The console's commands run even while paused or stopped, so that it
  // can resume and start the director again.
  if (_console) _console->runPendingWork();
  if (!_invalid) {
    drawScene();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  }
  if (_purgeWhenLoopEnds && _purgeDirectorInNextLoop) {
    _purgeWhenLoopEnds = _purgeDirectorInNextLoop = false;
    purgeDirector();  // destroys this director
    return;
  }
  _purgeWhenLoopEnds = false;
  _inMainLoop = false;
}

void DisplayLinkDirector::startAnimation() {
  _lastUpdate = _clock->now();
  _invalid = false;
  if (Application* app = Application::getInstance()) app->setAnimationInterval(_animationInterval);
  _nextDeltaTimeZero = true;
}

void DisplayLinkDirector::stopAnimation() { _invalid = true; }

void DisplayLinkDirector::setAnimationInterval(double interval) {
  _animationInterval = interval;
  if (!_invalid) {
    stopAnimation();
    startAnimation();
  }
}

}  // namespace vane
