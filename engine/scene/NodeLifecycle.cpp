// The node's visit, life cycle, actions, scheduled callbacks, services and
// colour cascade.
#include <unordered_map>

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Node.h"
#include "engine/scene/ComponentContainer.h"

#include "engine/foundation/Director.h"

namespace vane {

// --- visiting -------------------------------------------------------------

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags) {
  uint32_t flags = parentFlags;
  if (_transformUpdated) flags |= FLAGS_TRANSFORM_DIRTY;
  if (_contentSizeDirty) flags |= FLAGS_CONTENT_SIZE_DIRTY;

  if (_usingNormalizedPosition && _parent && ((flags & FLAGS_CONTENT_SIZE_DIRTY) || _normalizedPositionDirty)) {
    const Size& parentSize = _parent->getContentSize();
    _position.set(_normalizedPosition.x * parentSize.width, _normalizedPosition.y * parentSize.height);
    _normalizedPositionDirty = false;
    markTransformDirty();
    flags |= FLAGS_TRANSFORM_DIRTY;
  }

  if (flags & FLAGS_DIRTY_MASK) _modelViewTransform = transform(parentTransform);

  _transformUpdated = false;
  _contentSizeDirty = false;
  return flags;
}

Mat4 Node::transform(const Mat4& parentTransform) {
  ++s_matrixComputations;
  return parentTransform * getNodeToParentTransform();
}

template <bool BelowZero>
inline void Node::walkChildList(const Vector<Node*>& list, uint64_t mark, Renderer* renderer, const Mat4& transform,
                                uint32_t flags, const Node* skip) {
  for (size_t i = 0; i < list.size();) {
    Node* child = list[i];
    if (child->_visitMark == mark || child == skip) {
      ++i;
      continue;
    }
    if (BelowZero && child->_localZOrder >= 0) return;
    child->_visitMark = mark;
    child->retain();  // its draw may remove it
    const uint64_t changes = list.changeCount();
    child->visit(renderer, transform, flags);
    // Changed under the visit (also when the child ends at the same index,
    // with a newcomer before it): from the start again, the marks skip what
    // was visited.
    const bool same = list.changeCount() == changes;
    child->release();
    i = same ? i + 1 : 0;
  }
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (!_visible) return;
  // Nothing changed here or above: the model-view transform of the last frame stands.
  const bool still = (parentFlags & FLAGS_DIRTY_MASK) == 0 && !_transformUpdated && !_contentSizeDirty &&
                     !_normalizedPositionDirty;
  const uint32_t flags = still ? parentFlags : processParentFlags(parentTransform, parentFlags);

  // Nodes that draw outside the renderer's commands read the director's stack.
  Director* director = Director::getInstance();
  director->pushModelViewMatrix(_modelViewTransform);
  if (_children.empty()) {
    draw(renderer, _modelViewTransform, flags);
  } else {
    if (_reorderChildDirty) sortAllChildren();
    const uint64_t mark = takeVisitMark();
    walkChildList<true>(_children, mark, renderer, _modelViewTransform, flags, nullptr);
    draw(renderer, _modelViewTransform, flags);
    walkChildList<false>(_children, mark, renderer, _modelViewTransform, flags, nullptr);
  }
  director->popModelViewMatrix();
}

uint64_t Node::s_visitMarks = 0;

void Node::visitChildList(const Vector<Node*>& list, uint64_t mark, bool belowZero, Renderer* renderer,
                          const Mat4& transform, uint32_t flags, const Node* skip) {
  if (belowZero) {
    walkChildList<true>(list, mark, renderer, transform, flags, skip);
  } else {
    walkChildList<false>(list, mark, renderer, transform, flags, skip);
  }
}

void Node::visit() {
  Director* director = Director::getInstance();
  visit(director->getRenderer(), director->getMatrix(Director::MatrixStackKind::MODELVIEW), FLAGS_TRANSFORM_DIRTY);
}

void Node::draw(Renderer*, const Mat4&, uint32_t) {}

void Node::draw() { draw(Director::getInstance()->getRenderer(), _modelViewTransform, FLAGS_TRANSFORM_DIRTY); }

// --- life cycle -----------------------------------------------------------

namespace {

bool sendBefore(Node* node, int scriptType, int action) {
  return scriptType == kScriptTypeProxy && ScriptEngineManager::sendNodeEvent(node, action);
}

void sendAfter(Node* node, int scriptType, int action) {
  if (scriptType == kScriptTypeHandler) ScriptEngineManager::sendNodeEventAlways(node, action);
}

}  // namespace

// The walks below go over a retaining copy of the children and skip any that
// left this node meanwhile, so callbacks may add and remove children safely.

// The children onEnter's first walk entered, in walk order (retained, so that
// no address is reused meanwhile), with each one's mark at its latest enter.
struct Node::EnteredChildren {
  Vector<Node*> children;
  std::unordered_map<const Node*, ReentryMarks::Mark> marks;
};

void Node::onEnter() {
  RefHold hold(this);  // the callbacks may release it
  const ReentryMarks::Mark mark = _marks.mark();
  _marks.countEnter();
  EnteredChildren entered;
  if (!enterSelfAndChildren(mark, &entered)) return;
  if (!enterChildrenPutBack(mark, &entered)) return;
  sendAfter(this, _scriptType, kNodeOnEnter);
}

bool Node::enterSelfAndChildren(const ReentryMarks::Mark& mark, EnteredChildren* entered) {
  const bool wasEntering = _marks.entering;
  _marks.entering = true;
  callAsCopy(_onEnterCallback);
  // Taken out meanwhile (a callback removed it, or a parent's): the exit
  // came later and stands, so the enter stops there. So does one whose
  // event a script takes.
  if (_marks.exitedSince(mark) || sendBefore(this, _scriptType, kNodeOnEnter)) {
    _marks.entering = wasEntering;
    return false;
  }
  _isTransitionFinished = false;
  // Each child is entered once, in child order. Children added during the
  // walk were added to a node not yet running, so they are entered by later
  // rounds. Whether a child was entered decides, not its running flag: a
  // child may stay not running after its enter (a subclass that does not
  // reach this one, a script that takes the event), and asking again would
  // never end. Only a child that ran after its enter and has been exited
  // since (removed and added back during the walk) is entered again.
  std::unordered_map<const Node*, bool> ranAfterEnter;
  for (bool added = true; added;) {
    added = false;
    const Vector<Node*> snapshot = _children;
    for (Node* child : snapshot) {
      if (!holds(child, ChildList::ORDINARY)) continue;
      const auto found = ranAfterEnter.find(child);
      if (found != ranAfterEnter.end()) {
        const bool exitedSince = found->second && !child->_running;
        if (!exitedSince) continue;
      }
      entered->children.pushBack(child);
      entered->marks[child] = child->_marks.mark();
      child->onEnter();
      if (_marks.exitedSince(mark)) {
        _marks.entering = wasEntering;
        return false;
      }
      ranAfterEnter[child] = child->_running;
      added = true;
    }
  }
  resume();
  _running = true;
  _marks.entering = wasEntering;
  return true;
}

bool Node::enterChildrenPutBack(const ReentryMarks::Mark& mark, EnteredChildren* entered) {
  // A child that took itself out and was added back within its own enter
  // (an override's work after the base's) was added while this node did not
  // run yet: it is entered once more, now that this node runs.
  for (Node* child : entered->children) {
    if (!holds(child, ChildList::ORDINARY) || child->_running) continue;
    ReentryMarks::Mark& atEnter = entered->marks[child];
    if (!child->_marks.addedSince(atEnter)) continue;
    atEnter = child->_marks.mark();
    child->onEnter();
    if (_marks.exitedSince(mark)) return false;
  }
  return true;
}

void Node::onEnterTransitionFinished() {
  RefHold hold(this);
  callAsCopy(_onEnterTransitionFinishedCallback);
  if (sendBefore(this, _scriptType, kNodeOnEnterTransitionDidFinish)) return;
  _isTransitionFinished = true;
  forEachHeldChild(_children, ChildList::ORDINARY, [](Node* child) { child->onEnterTransitionFinished(); });
  sendAfter(this, _scriptType, kNodeOnEnterTransitionDidFinish);
}

void Node::onExitTransitionStarted() {
  RefHold hold(this);
  callAsCopy(_onExitTransitionStartedCallback);
  if (sendBefore(this, _scriptType, kNodeOnExitTransitionDidStart)) return;
  forEachHeldChild(_children, ChildList::ORDINARY, [](Node* child) { child->onExitTransitionStarted(); });
  sendAfter(this, _scriptType, kNodeOnExitTransitionDidStart);
}

void Node::onExit() {
  // Put back under a running parent before this call (by an override's work
  // ahead of it): the node stays in the scene, so it goes on running.
  if (_running && _parent && _parent->_running && !_marks.detaching) return;
  // Exited already, by a removal an override's work ahead of this call made:
  // a node hears one exit for each enter.
  if (!_running && !_marks.entering) return;
  RefHold hold(this);  // the callbacks may release it
  const ReentryMarks::Mark mark = _marks.mark();
  _marks.countExit();
  // An enter under way stops at its next check: the node is not entering
  // any more, so a parent that runs again enters it anew.
  _marks.entering = false;
  // Marked, so that a callback removing this node does not exit it again.
  const bool wasExiting = _marks.exiting;
  _marks.exiting = true;
  callAsCopy(_onExitCallback);
  // Put back meanwhile (a callback added it again): the enter came later and
  // stands, so the exit stops there; the enter has entered the children.
  // So does one whose event a script takes.
  if (_marks.enteredSince(mark) || sendBefore(this, _scriptType, kNodeOnExit)) {
    _marks.exiting = wasExiting;
    return;
  }
  pause();
  _running = false;
  const Vector<Node*> snapshot = _children;
  for (Node* child : snapshot) {
    if (holds(child, ChildList::ORDINARY) && !child->_marks.exiting) child->onExit();
    if (_marks.enteredSince(mark)) {
      _marks.exiting = wasExiting;
      return;
    }
  }
  _marks.exiting = wasExiting;
  sendAfter(this, _scriptType, kNodeOnExit);
}

void Node::enterListWhileRunning(const Vector<Node*>& list, ChildList which) {
  RefHold hold(this);  // the callbacks may release it
  if (!_running) return;
  const ReentryMarks::Mark mark = _marks.mark();
  const Vector<Node*> snapshot = list;
  for (Node* child : snapshot) {
    // Taken out meanwhile: the exit came later and stands.
    if (_marks.exitedSince(mark)) return;
    // One added (or put back) since this node runs was entered by its add;
    // one whose exit is under way (its hook put this node back) is entered
    // again, as the ordinary children are, and its exit stops there.
    if (!holds(child, which) || child->_marks.inOrEntering(child->_running)) continue;
    child->onEnter();
  }
}

void Node::exitListWhenStopped(const Vector<Node*>& list, ChildList which) {
  RefHold hold(this);  // the callbacks may release it
  // Put back meanwhile, or a script took the exit: it goes on running.
  if (_running) return;
  const ReentryMarks::Mark mark = _marks.mark();
  const Vector<Node*> snapshot = list;
  for (Node* child : snapshot) {
    if (_marks.enteredSince(mark)) return;
    if (holds(child, which) && child->_marks.inOrEntering(child->_running)) child->onExit();
  }
}

void Node::cleanup() {
  RefHold hold(this);
  _actionManager->removeAllActionsFromTarget(this);
  _scheduler->unscheduleAllForTarget(this);
  if (_scriptType != kScriptTypeNone) {
    if (ScriptEngineProtocol* engine = ScriptEngineManager::currentEngine()) {
      int action = kNodeOnCleanup;
      NodeScriptData data{this, &action};
      ScriptEvent event(kNodeEvent, &data);
      engine->sendEvent(&event);
    }
  }
  forEachHeldChild(_children, ChildList::ORDINARY, [](Node* child) { child->cleanup(); });
}

void Node::pause() {
  _scheduler->pauseTarget(this);
  _actionManager->pauseTarget(this);
  _eventDispatcher->pauseEventListenersForTarget(this, false);
}

void Node::resume() {
  _scheduler->resumeTarget(this);
  _actionManager->resumeTarget(this);
  _eventDispatcher->resumeEventListenersForTarget(this, false);
}

// --- actions --------------------------------------------------------------

Action* Node::runAction(Action* action) {
  if (!action) return nullptr;
  _actionManager->addAction(action, this, !_running);
  return action;
}

void Node::stopAllActions() { _actionManager->removeAllActionsFromTarget(this); }

void Node::stopActionByTag(int tag) { _actionManager->removeActionByTag(tag, this); }

Action* Node::getActionByTag(int tag) { return _actionManager->getActionByTag(tag, this); }

size_t Node::getNumberOfRunningActions() const { return _actionManager->getNumberOfRunningActionsInTarget(this); }

// --- scheduling -----------------------------------------------------------

void Node::schedule(SelSchedule selector, float interval) {
  if (!selector) return;
  _scheduler->scheduleSelector(selector, this, interval, Scheduler::kRepeatForever, 0.0f, !_running);
}

void Node::scheduleOnce(SelSchedule selector, float delay) {
  if (!selector) return;
  _scheduler->scheduleSelector(selector, this, 0.0f, 0, delay, !_running);
}

void Node::unschedule(SelSchedule selector) {
  if (!selector) return;
  _scheduler->unscheduleSelector(selector, this);
}

void Node::unscheduleUpdate() {
  // The update's function may hold the last reference to this node.
  RefHold hold(this);
  _scheduler->unscheduleUpdate(this);
  if (_updateScriptHandler) {
    if (ScriptEngineProtocol* engine = ScriptEngineManager::currentEngine()) {
      engine->removeScriptHandler(_updateScriptHandler);
    }
    _updateScriptHandler = 0;
  }
}

void Node::update(float delta) {
  if (_componentContainer && !_componentContainer->isEmpty()) _componentContainer->visit(delta);
}

bool Node::addComponent(Component* component) {
  if (!_componentContainer) _componentContainer = new ComponentContainer(this);
  return _componentContainer->add(component);
}

bool Node::removeComponent(const std::string& name) {
  return _componentContainer && _componentContainer->remove(name);
}

void Node::removeAllComponents() {
  if (_componentContainer) _componentContainer->removeAll();
}

Component* Node::getComponent(const std::string& name) const {
  return _componentContainer ? _componentContainer->get(name) : nullptr;
}

// --- services -------------------------------------------------------------

void Node::setEventDispatcher(EventDispatcher* dispatcher) {
  if (dispatcher == _eventDispatcher || !dispatcher) return;
  // A listener's function may hold the last reference to this node.
  RefHold hold(this);
  _eventDispatcher->removeEventListenersForTarget(this, false);
  dispatcher->retain();
  _eventDispatcher->release();
  _eventDispatcher = dispatcher;
}

void Node::setActionManager(ActionManager* actionManager) {
  if (actionManager == _actionManager || !actionManager) return;
  // The old manager may hold the last reference to this node.
  RefHold hold(this);
  _actionManager->removeAllActionsFromTarget(this);
  actionManager->retain();
  _actionManager->release();
  _actionManager = actionManager;
}

void Node::setScheduler(Scheduler* scheduler) {
  if (scheduler == _scheduler || !scheduler) return;
  // A timer's function may hold the last reference to this node.
  RefHold hold(this);
  _scheduler->unscheduleAllForTarget(this);
  scheduler->retain();
  _scheduler->release();
  _scheduler = scheduler;
}

// --- colour and opacity -----------------------------------------------------

namespace {

// real x parent / 255, truncated toward zero.
uint8_t cascade(uint8_t real, uint8_t parent) {
  return static_cast<uint8_t>(static_cast<int>(real) * static_cast<int>(parent) / 255.0);
}

}  // namespace

void Node::setOpacity(uint8_t opacity) {
  _displayedOpacity = _realOpacity = opacity;
  updateCascadeOpacity();
}

// The cascades run colour hooks, which may change the tree (this node's place
// in it included): the node is held, and the children are walked as a held
// copy that skips those which left meanwhile.
void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
  RefHold hold(this);
  _displayedOpacity = cascade(_realOpacity, parentOpacity);
  updateColor();
  if (_cascadeOpacityEnabled) {
    forEachHeldChild(_children, ChildList::ORDINARY,
                     [this](Node* child) { child->updateDisplayedOpacity(_displayedOpacity); });
  }
}

void Node::setCascadeOpacityEnabled(bool enabled) {
  if (_cascadeOpacityEnabled == enabled) return;
  _cascadeOpacityEnabled = enabled;
  if (enabled) updateCascadeOpacity();
  else disableCascadeOpacity();
}

void Node::updateCascadeOpacity() {
  uint8_t parentOpacity = 255;
  if (_parent && _parent->isCascadeOpacityEnabled()) parentOpacity = _parent->getDisplayedOpacity();
  updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity() {
  RefHold hold(this);
  _displayedOpacity = _realOpacity;
  forEachHeldChild(_children, ChildList::ORDINARY, [](Node* child) { child->updateDisplayedOpacity(255); });
}

void Node::setColor(const Color3B& color) {
  _displayedColor = _realColor = color;
  updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
  RefHold hold(this);
  _displayedColor.r = cascade(_realColor.r, parentColor.r);
  _displayedColor.g = cascade(_realColor.g, parentColor.g);
  _displayedColor.b = cascade(_realColor.b, parentColor.b);
  updateColor();
  if (_cascadeColorEnabled) {
    forEachHeldChild(_children, ChildList::ORDINARY,
                     [this](Node* child) { child->updateDisplayedColor(_displayedColor); });
  }
}

void Node::setCascadeColorEnabled(bool enabled) {
  if (_cascadeColorEnabled == enabled) return;
  _cascadeColorEnabled = enabled;
  if (enabled) updateCascadeColor();
  else disableCascadeColor();
}

void Node::updateCascadeColor() {
  Color3B parentColor = Color3B::WHITE;
  if (_parent && _parent->isCascadeColorEnabled()) parentColor = _parent->getDisplayedColor();
  updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor() {
  RefHold hold(this);
  forEachHeldChild(_children, ChildList::ORDINARY, [](Node* child) { child->updateDisplayedColor(Color3B::WHITE); });
}

}  // namespace vane
