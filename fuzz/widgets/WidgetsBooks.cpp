// The widgets target's books and the end of an input.
#include <algorithm>
#include <cstdio>

#include "WidgetsInterpreter.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "engine/scene/DrawNode.h"
#include "engine/text/FontAtlasRegistry.h"
#include "engine/text/LabelAtlas.h"
#include "engine/widgets/ArmatureDataManager.h"

namespace vane {
namespace fuzzwidgets {

// Walks up through getParent to the topmost ancestor, then requires the node's running flag to be
// true exactly when that ancestor is the director's running scene. A detached node or one under
// another scene must therefore report not running.
void Interpreter::checkNode(Node* node) {
  Node* root = node;
  while (root->getParent()) root = root->getParent();
  Scene* running = Director::getInstance()->getRunningScene();
  if (!running || !running->isRunning()) return;  // between scenes
  check(node->isRunning() == (root == running), "a node runs iff it is under the running scene");
}

// A widget's touch switch is compared with the dispatcher's listeners for it. isTouchEnabled must
// be true exactly when at least one TOUCH_ONE_BY_ONE listener is registered with the widget as
// target; a listener of any other type does not count.
void Interpreter::checkWidget(ui::Widget* widget) {
  bool listens = false;
  for (EventListener* listener : Director::getInstance()->getEventDispatcher()->getListenersForTarget(widget)) {
    listens = listens || listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE;
  }
  check(widget->isTouchEnabled() == listens, "a widget's touch switch agrees with the dispatcher");
  // A widget that is also a layout gets the layout checks as well.
  if (auto* layout = dynamic_cast<ui::Layout*>(widget)) checkLayout(layout);
}

void Interpreter::checkLayout(ui::Layout* layout) {
  const Vector<Node*>& own = layout->getProtectedChildren();
  // Each background renderer must be null or one of the layout's protected children; the lambda
  // lets a null renderer pass.
  auto held = [&own](Node* node) { return !node || own.contains(node); };
  check(held(layout->getColorLayer()), "a layout's colour layer is its own child");
  check(held(layout->getGradientLayer()), "a layout's gradient layer is its own child");
  check(held(layout->getBackGroundImage()), "a layout's background image is its own child");
  // A stencil node must exist exactly when clipping is enabled and the clipping type is STENCIL; a
  // layout clipping another way, or not clipping, must have none.
  const bool stencil = layout->isClippingEnabled() && layout->getClippingType() == ui::Layout::ClippingType::STENCIL;
  check((layout->getClippingStencil() != nullptr) == stencil, "a layout has a stencil iff it clips by one");
  if (DrawNode* s = layout->getClippingStencil()) {
    check(s->isRunning() == layout->isRunning(), "a layout's stencil runs iff the layout does");
  }
}

// A label's batch-node list must start with the label itself, and every later page must be
// parented to the label. An empty list fails the first check. An atlas, if there is one, must have
// a name in the registry.
void Interpreter::checkLabel(Label* label) {
  const std::vector<SpriteBatchNode*>& pages = label->getBatchNodes();
  check(!pages.empty() && pages[0] == label, "a label is its own first page");
  for (size_t i = 1; i < pages.size(); ++i) check(pages[i]->getParent() == label, "a label's page is its child");
  if (FontAtlas* atlas = label->getFontAtlas()) {
    check(!FontAtlasRegistry::nameOf(atlas).empty(), "a label's atlas is kept by the registry");
  }
}

// Runs the per-object checks over every object in _objects, then the two process-wide ones. reset
// calls it before anything is released, so every object checked is still alive.
void Interpreter::books() {
  for (Node* node : _objects) {
    checkNode(node);
    if (auto* widget = dynamic_cast<ui::Widget*>(node)) checkWidget(widget);
    if (auto* label = dynamic_cast<Label*>(node)) checkLabel(label);
  }
  // The widget the focus static points to must also report isFocused.
  if (ui::Widget* focused = ui::Widget::getCurrentFocusedWidget()) {
    check(focused->isFocused(), "the focused widget knows it has the focus");
  }
  // The shared stencil-layer value must read -1 whenever the books are run.
  check(ui::Layout::getStencilLayer() == -1, "a stencil layer stays in use after the call");
}

// --- the end of an input --------------------------------------------------------

void Interpreter::reset() {
  _calls = kMaxCalls;  // no body runs while the input is taken down
  Director* director = Director::getInstance();
  // Undoes a pause the input may have left through serviceCall, before the frames below are
  // stepped.
  director->resume();
  // Every live tracked node has its hooks reset to empty, so nothing the input installed runs
  // while its nodes are taken down. A node that matches several of these types has each of them
  // cleared.
  for (Node* node : liveTracked()) {
    if (auto* w = dynamic_cast<Widget*>(node)) w->hooks = Hooks();
    if (auto* l = dynamic_cast<Layout*>(node)) l->hooks = Hooks();
    if (auto* l = dynamic_cast<Tracked<Label>*>(node)) l->hooks = Hooks();
    if (auto* n = dynamic_cast<Tracked<extension::Scale9Sprite>*>(node)) n->hooks = Hooks();
    if (auto* n = dynamic_cast<Tracked<Node>*>(node)) n->hooks = Hooks();
    if (auto* n = dynamic_cast<Tracked<LabelAtlas>*>(node)) n->hooks = Hooks();
  }
  // Touches still down are cancelled, as a window losing them would.
  for (intptr_t id : std::vector<intptr_t>(_down.begin(), _down.end())) touch(static_cast<uint8_t>(id), 3, 0);
  Scene* base = _stage.scene();
  // At most three single frames are stepped to return to the stage's first scene. replaceScene is
  // asked only when the base is not already the next scene, so a pending switch is not queued
  // twice.
  for (int i = 0; i < 3 && director->getRunningScene() != base; ++i) {
    if (director->getNextScene() != base) director->replaceScene(base);
    _stage.frames(1);
  }
  check(director->getRunningScene() == base, "the director returns to the first scene");
  _frames = 0;
  // The books run only after touches and scenes have settled and before any reference is dropped.
  books();
  // The base scene is emptied first, then each object loses its children and the reference
  // _objects held on it. Actions are removed and the current release pool is drained, so
  // autoreleased objects can reach zero as well.
  base->removeAllChildren();
  for (Node* node : _objects) {
    node->removeAllChildren();
    node->release();
  }
  _objects.clear();
  director->getActionManager()->removeAllActions();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  // Clears a focus left on any widget so it does not carry over into the next input.
  ui::Widget* focused = ui::Widget::getCurrentFocusedWidget();
  if (focused) focused->setFocused(false);
  // Nothing of the input is left: no node, no atlas, no editor record.
  if (!liveTracked().empty()) {
    // The count is printed before the check so a failing run shows how many objects remained.
    std::fprintf(stderr, "fuzz_widgets: %zu objects outlive their input\n", liveTracked().size());
  }
  check(liveTracked().empty(), "every object of the input is gone at its end");
  check(FontAtlasRegistry::getAtlasCount() == 0, "no font atlas is kept after its labels are gone");
  // The armature data manager is destroyed last, after the checks, so the next input starts
  // without one.
  editordata::ArmatureDataManager::destroyInstance();
}

}  // namespace fuzzwidgets
}  // namespace vane
