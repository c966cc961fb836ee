#include "engine/scene/TransitionScene.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"

namespace vane {

TransitionScene* TransitionScene::create(float duration, Scene* scene) {
  auto* transition = new TransitionScene();
  if (transition->initWithDuration(duration, scene)) {
    transition->autorelease();
    return transition;
  }
  delete transition;
  return nullptr;
}

bool TransitionScene::initWithDuration(float duration, Scene* scene) {
  if (!scene) {
    log("TransitionScene: no scene to lead to");
    return false;
  }
  Director* director = Director::getInstance();
  // Leading a scene into itself, or into one another transition has
  // entered, would enter it twice with one exit.
  if (scene == director->getRunningScene() || scene->isRunning()) {
    log("TransitionScene: the scene to lead to is already running");
    return false;
  }
  if (!Scene::init()) return false;
  _duration = duration;
  _inScene = scene;
  _inScene->retain();
  _outScene = director->getRunningScene();
  if (!_outScene) _outScene = Scene::create();
  _outScene->retain();
  sceneOrder();
  return true;
}

TransitionScene::~TransitionScene() {
  safeRelease(_inScene);
  safeRelease(_outScene);
}

void TransitionScene::sceneOrder() { _isInSceneOnTop = true; }

void TransitionScene::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
  Scene::draw(renderer, transform, flags);
  if (_isInSceneOnTop) {
    _outScene->visit(renderer, transform, flags);
    _inScene->visit(renderer, transform, flags);
  } else {
    _inScene->visit(renderer, transform, flags);
    _outScene->visit(renderer, transform, flags);
  }
}

void TransitionScene::onEnter() {
  Scene::onEnter();
  _hasRun = true;
  _eventDispatcher->setEnabled(false);
  _outScene->onExitTransitionStarted();
  // Another transition may have entered it since this one was made.
  if (!_inScene->isRunning()) _inScene->onEnter();
}

bool TransitionScene::isHandingOver() const { return Director::getInstance()->getNextScene() == _inScene; }

void TransitionScene::onExit() {
  Scene::onExit();
  // The director's end has turned input off for good: the scenes leaving
  // under it hear nothing more.
  if (!Director::getInstance()->_purging) _eventDispatcher->setEnabled(true);
  if (_outScene->isRunning()) _outScene->onExit();
  if (isHandingOver()) {
    _inScene->onEnterTransitionFinished();
  } else if (_inScene->isRunning()) {
    // Interrupted by another scene: the incoming scene never becomes the
    // running one, so it leaves with the transition.
    _inScene->onExit();
  }
}

void TransitionScene::cleanup() {
  // A transition dropped before it ran leaves the two scenes alone: the
  // outgoing one is still the director's running scene.
  // One that ran has exited the outgoing scene, whoever asked for the
  // hand-over (its own timer, or a game replacing it by its incoming scene).
  const bool interrupted = _hasRun && !isHandingOver();
  Scene::cleanup();
  if (_isSendCleanupToScene || _hasRun) _outScene->cleanup();
  if (interrupted) _inScene->cleanup();
}

void TransitionScene::finish() {
  _inScene->setVisible(true);
  _inScene->setPosition(0, 0);
  _inScene->setScale(1.0f);
  _inScene->setRotation(0.0f);
  _inScene->setAdditionalTransform(nullptr);
  _outScene->setVisible(false);
  _outScene->setPosition(0, 0);
  _outScene->setScale(1.0f);
  _outScene->setRotation(0.0f);
  _outScene->setAdditionalTransform(nullptr);
  schedule(selectorOf(&TransitionScene::setNewScene), 0);
}

void TransitionScene::setNewScene(float) {
  Director* director = Director::getInstance();
  // Entered by another transition that has not handed over to it yet: this
  // one hands over once that one has (its timer runs again next frame).
  const auto* outer = dynamic_cast<TransitionScene*>(director->getRunningScene());
  if (outer && outer != this && outer->getInScene() == this && isRunning()) return;
  unschedule(selectorOf(&TransitionScene::setNewScene));
  // Once another scene change has replaced this transition, handing over
  // would undo that change.
  if (director->getRunningScene() == this && !director->getNextScene()) {
    _isSendCleanupToScene = director->isSendCleanupToScene();
    director->handOverTo(_inScene);
  }
  _outScene->setVisible(true);
}

void TransitionScene::hideOutShowIn() {
  _inScene->setVisible(true);
  _outScene->setVisible(false);
}

}  // namespace vane
