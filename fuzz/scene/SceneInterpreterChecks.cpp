// The books checked after each frame, and the teardown that ends an input.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <typeinfo>
#include <vector>

#include "SceneInterpreter.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/AnimationCache.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"
#include "engine/widgets/Layout.h"

namespace vane {
namespace fuzzscene {

// --- the books ---

// Every list a node keeps children in: the ordinary one and, for a
// protected node, the protected one.
std::vector<Node*> Interpreter::allChildren(Node* node) {
  // Ordinary children come first, then a protected node's protected children, so the tree walks
  // and checkListedOnce see both lists as one flat vector.
  std::vector<Node*> out(node->getChildren().begin(), node->getChildren().end());
  if (auto* p = dynamic_cast<ProtectedNode*>(node)) {
    out.insert(out.end(), p->getProtectedChildren().begin(), p->getProtectedChildren().end());
  }
  return out;
}

// A node is listed exactly once, in exactly one list of the parent it names.
void Interpreter::checkListedOnce(Node* node) {
  // A node with no parent, such as the scene, has nothing to be listed by and passes.
  Node* parent = node->getParent();
  if (!parent) return;
  // Matches are counted over both lists together, so a parent listing the node in both, or twice
  // in one (children [a, b, a] gives 2), fails just as an absent entry (0) does.
  size_t listed = 0;
  for (Node* child : allChildren(parent)) listed += child == node;
  check(listed == 1, "a node is not listed exactly once by the parent it names");
}

// The seen set is shared by the whole walk from the scene, so a node reached a second time,
// through another parent or a repeated entry, fails here before its subtree is walked again.
void Interpreter::checkTree(Node* node, std::set<Node*>& seen) {
  check(seen.insert(node).second, "a node is in the tree twice");
  for (Node* child : allChildren(node)) {
    // The parent pointer is checked before descending, so a child that names another parent is
    // reported at the list that holds it.
    check(child->getParent() == node, "a child's parent is not the node that lists it");
    checkTree(child, seen);
  }
  // Label is tested before SpriteBatchNode because a label is its own first page, so it would also
  // match the batch cast.
  if (auto* label = dynamic_cast<Label*>(node)) {
    checkLabel(label);
  } else if (auto* batch = dynamic_cast<SpriteBatchNode*>(node)) {
    // A label's page holds quads of letters without sprites: the label checks it.
    if (!dynamic_cast<Label*>(node->getParent())) checkBatch(batch);
  }
}

// Only ordinary children are followed, and the descent stops at any child that is not a sprite, so
// sprites below a non-sprite child are not collected.
void Interpreter::spritesBelow(Node* node, std::set<Sprite*>& out) {
  for (Node* child : node->getChildren()) {
    if (auto* sprite = dynamic_cast<Sprite*>(child)) {
      out.insert(sprite);
      spritesBelow(sprite, out);
    }
  }
}

// Every descendant must have an in-range atlas slot, no slot used twice, and the batch as its
// batch node; an empty descendant list passes.
void Interpreter::checkAtlasSlots(SpriteBatchNode* batch) {
  TextureAtlas* atlas = batch->getTextureAtlas();
  check(atlas != nullptr, "a batch has no atlas");
  std::set<ssize_t> slots;
  for (Sprite* sprite : batch->getDescendants()) {
    const ssize_t index = sprite->getAtlasIndex();
    check(index >= 0 && index < atlas->getTotalQuads(), "a batched sprite's atlas slot is outside the atlas");
    check(slots.insert(index).second, "two batched sprites share an atlas slot");
    check(sprite->getBatchNode() == batch, "a batched sprite names another batch");
  }
}

void Interpreter::checkBatch(SpriteBatchNode* batch) {
  std::set<Sprite*> below;
  spritesBelow(batch, below);
  // The set drops repeats, so a smaller set than vector means a duplicate: descendants [s1, s2,
  // s1] give a set of 2 against a vector of 3.
  const std::set<Sprite*> listed(batch->getDescendants().begin(), batch->getDescendants().end());
  check(listed.size() == batch->getDescendants().size(), "a batch lists a sprite twice");
  check(listed == below, "a batch's descendants are not the sprites below it");
  checkAtlasSlots(batch);
  // With slots that are unique and in range, equal counts mean each quad belongs to exactly one
  // listed sprite.
  check(batch->getTextureAtlas()->getTotalQuads() == static_cast<ssize_t>(listed.size()),
        "a batch's atlas holds quads of no sprite");
  checkAtlasOrder(batch);
}

// Once sorted (its reorder mark clear), a batch's atlas order is its
// descendants in visit order: children below Z 0, the sprite, the rest,
// depth first, every child list sorted by local Z.
void Interpreter::visitOrder(Node* node, std::vector<Node*>& out, bool self) {
  // The children must already be sorted by local Z; each list is checked as the walk reaches it.
  const Vector<Node*>& children = node->getChildren();
  for (size_t i = 1; i < children.size(); ++i) {
    check(children.at(i - 1)->getLocalZOrder() <= children.at(i)->getLocalZOrder(),
          "a sorted batch keeps children out of local Z order");
  }
  size_t i = 0;
  // Children with negative Z come before the node itself and Z 0 comes after it: for children A (Z
  // -1), B (Z 0) and C (Z 2) of sprite S the order is A's subtree, S, B's subtree, C's subtree.
  for (; i < children.size() && children.at(i)->getLocalZOrder() < 0; ++i) visitOrder(children.at(i), out, true);
  if (self) out.push_back(node);
  for (; i < children.size(); ++i) visitOrder(children.at(i), out, true);
}

void Interpreter::checkAtlasOrder(SpriteBatchNode* batch) {
  // While the reorder mark is set the batch has not sorted yet, so its order is checked after a
  // later sort instead.
  if (batch->isReorderChildDirty()) return;
  std::vector<Node*> order;
  // The batch itself is passed with self false because it has no quad of its own.
  visitOrder(batch, order, false);
  const std::vector<Sprite*>& descendants = batch->getDescendants();
  check(order.size() == descendants.size(), "a batch lists other than the sprites below it");
  for (size_t i = 0; i < order.size(); ++i) {
    check(order[i] == descendants[i], "a sorted batch's atlas order is not its visit order");
    // Slot i must hold the i-th sprite in visit order, so the slots are exactly 0 to n-1.
    check(descendants[i]->getAtlasIndex() == static_cast<ssize_t>(i), "a sorted batch's atlas slots are not dense");
  }
}

void Interpreter::checkLabel(Label* label) {
  const auto& pages = label->getBatchNodes();
  // Checking pages[0] first keeps the range that begins at pages.begin() + 1 valid.
  check(!pages.empty() && pages[0] == label, "a label's first page is not the label");
  std::set<Node*> pageChildren;
  for (Node* child : label->getChildren()) {
    if (dynamic_cast<SpriteBatchNode*>(child)) pageChildren.insert(child);
  }
  // Any batch child of the label must be one of its pages, and every page after the first must be
  // such a child.
  check(std::set<Node*>(pages.begin() + 1, pages.end()) == pageChildren, "a label's pages are not its page children");
  // A system-font label draws its text as one texture, so it must have no page batches, and it has
  // no letters to check.
  if (label->getLabelType() == Label::LabelType::STRING_TEXTURE) {
    check(pageChildren.empty(), "a system-font label keeps page batches");
    return;
  }
  // While the content is dirty the letters have not been laid out again, so slots and letter infos
  // may disagree until the next update.
  if (label->isContentDirty()) return;
  FontAtlas* font = label->getFontAtlas();
  for (size_t page = 0; page < pages.size(); ++page) {
    SpriteBatchNode* batch = pages[page];
    checkAtlasSlots(batch);
    if (page > 0) {
      check(batch->getParent() == label, "a label page is not the label's child");
      // The texture is compared only for pages the font has and that hold quads; an empty page may
      // keep a texture from before.
      if (font && static_cast<int>(page) < font->getPageCount() && batch->getTextureAtlas()->getTotalQuads() > 0) {
        check(batch->getTexture() == font->getTexture(static_cast<int>(page)),
              "a label page draws from another font's texture");
      }
    }
    const auto& letters = label->getLetterInfos();
    for (Sprite* sprite : batch->getDescendants()) {
      // A letter sprite's tag is the index of its letter; sprites with a negative tag or that are
      // not direct children of this page are skipped.
      const int index = sprite->getTag();
      if (index < 0 || sprite->getParent() != batch) continue;
      check(index < label->getLetterCount(), "a letter sprite outlives its letter");
      check(letters[index].def.textureID == static_cast<int>(page), "a letter sprite is on another page");
      // The details are printed before the check so that a failure names the letter, the string
      // and both slots.
      if (sprite->getAtlasIndex() != letters[index].atlasIndex) {
        std::fprintf(stderr, "fuzz_scene: letter %d of \"%s\" on page %zu: slot %zd, its letter's %d\n", index,
                     label->getString().c_str(), page, sprite->getAtlasIndex(), letters[index].atlasIndex);
      }
      check(sprite->getAtlasIndex() == letters[index].atlasIndex, "a letter sprite is not on its letter's slot");
    }
  }
}

void Interpreter::checkBooks() {
  std::set<Node*> inTree;
  // The scene tree is checked first, so structural faults are reported before the per-node
  // bookkeeping below.
  checkTree(_scene, inTree);
  Scheduler* scheduler = _director->getScheduler();
  ActionManager* actions = _director->getActionManager();
  EventDispatcher* dispatcher = _director->getEventDispatcher();
  // The fuzzer's nodes and everything below them, protected children included.
  std::set<Node*> reached;
  // An explicit stack with the reached set walks from every slot, including nodes detached from
  // the scene, and visits a node shared by two slots only once.
  std::vector<Node*> pending;
  for (Node* node : _slots) {
    if (node) pending.push_back(node);
  }
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    if (!reached.insert(node).second) continue;
    for (Node* child : allChildren(node)) pending.push_back(child);
  }
  for (Node* node : reached) {
    checkListedOnce(node);
    if (auto* layer = dynamic_cast<Layer*>(node)) checkLayer(layer);
    // Running exactly below the running scene; out of it, nothing steps.
    const bool belowScene = isAncestorOrSelf(_scene, node) && _scene->isRunning();
    check(node->isRunning() == belowScene,
          belowScene ? "a node below the running scene is not running" : "a node out of the running scene runs");
    // A node out of the running scene may keep actions only while its target is paused, and each
    // of its listeners must be paused.
    if (!node->isRunning()) {
      check(actions->getNumberOfRunningActionsInTarget(node) == 0 || actions->isTargetPaused(node),
            "a node out of the scene steps its actions");
      for (EventListener* listener : dispatcher->getListenersForTarget(node)) {
        check(listener->isPaused(), "a node out of the scene is listened to");
      }
    }
  }
  for (Node* node : _slots) {
    if (!node) continue;
    Books* books = booksOf(node);
    if (!books) continue;
    // Each timer key must be scheduled exactly when the books expect it, so timers that are lost
    // and timers that are left over both fail.
    for (int key = 0; key < kKeys; ++key) {
      check(scheduler->isScheduled(kKeyNames[key], node) == books->expectScheduled[key],
            books->expectScheduled[key] ? "a timer is gone that should still run" : "a timer runs that should be gone");
    }
    // A cleaned-up node keeps its listeners until it goes, paused while it is
    // out of the running scene.
    if (books->cleaned) check(actions->getNumberOfRunningActionsInTarget(node) == 0, "a cleaned-up node still runs actions");
  }
  // Nothing is kept for a node that is gone (looked up by address only).
  for (Node* node : _freed) {
    // Freed nodes are only compared as addresses against each registry, never dereferenced.
    check(dispatcher->getListenersForTarget(node).empty(), "a freed node is still listened to");
    check(actions->getNumberOfRunningActionsInTarget(node) == 0, "a freed node still runs actions");
    for (const char* key : kKeyNames) check(!scheduler->isScheduled(key, node), "a freed node is still scheduled");
  }
  checkFrameBooks();
}

// What a drawn frame leaves behind.
void Interpreter::checkFrameBooks() {
  // A begin left without its end keeps its matrices pushed until the
  // frame it is recorded for ends (none ends while no frame is drawn).
  const size_t open = _director->getRenderer()->getOpenGroupCount();
  // Each open group adds one level to both stacks: with a baseline of 2 and one group left open,
  // the expected depth is 3.
  check(_director->getMatrixStackDepth(Director::MatrixStackKind::MODELVIEW) == _modelViewDepth + open,
        "a frame leaves the model-view stack at another depth");
  check(_director->getMatrixStackDepth(Director::MatrixStackKind::PROJECTION) == _projectionDepth + open,
        "a frame leaves the projection stack at another depth");
  // -1 means no stencil layer is in use.
  check(ui::Layout::getStencilLayer() == -1, "a stencil layer stays in use after the frame");
  for (Node* node : _slots) {
    if (auto* label = dynamic_cast<LabelAtlas*>(node)) {
      // size() counts bytes, so one quad is expected per byte of the string.
      const auto letters = static_cast<ssize_t>(label->getString().size());
      check(label->getQuadsToDraw() == letters, "an atlas label draws other than one quad per letter");
      check(label->getTextureAtlas() && label->getTextureAtlas()->getCapacity() >= letters,
            "an atlas label has fewer slots than letters");
    } else if (auto* rt = dynamic_cast<TrackedRenderTexture*>(node)) {
      checkStrokes(rt);
    }
  }
}

// Each stroke covers the texture with white at half alpha: k strokes since
// the clear leave an alpha of 1 - (1/2)^k.
void Interpreter::checkStrokes(TrackedRenderTexture* rt) {
  // The readback is skipped while the director is stopped, for stroke counts outside 1 to 4, when
  // the texture began again after its stroke, or when a clean came after the stroke and the
  // strokes were never drawn.
  if (_stopped || rt->strokes < 1 || rt->strokes > 4 || rt->begins != rt->beginsAtStroke ||
      (rt->cleansAtStroke != _cleans && !rt->strokesDrawn)) {
    return;
  }
  Image* image = rt->newImage(true);
  check(image != nullptr, "a render texture cannot be read back");
  const int x = image->getWidth() / 2, y = image->getHeight() / 2;
  // The data is taken as four bytes per pixel in rows, and byte 3 of the centre pixel is its
  // alpha.
  const int alpha = image->getData()[(static_cast<size_t>(y) * image->getWidth() + x) * 4 + 3];
  image->release();
  // Worked values: one stroke expects 255 × (1 − 127/255) = 128, and two strokes expect about
  // 191.7; a read within 3 of the value passes.
  const double expected = 255.0 * (1.0 - std::pow(1.0 - 128.0 / 255.0, rt->strokes));
  if (std::abs(alpha - expected) > 3) {
    std::fprintf(stderr, "fuzz_scene: %d strokes: alpha %d, not %.0f\n", rt->strokes, alpha, expected);
  }
  check(std::abs(alpha - expected) <= 3, "a render texture holds other than the strokes drawn into it");
  // Reached only when the check passed; the mark lets a later clean keep the texture checkable.
  rt->strokesDrawn = true;
}

// Every input starts from an empty scene: what it made goes, with its
// timers, actions and listeners.
void Interpreter::tearDown() {
  // A depth past the maximum also keeps runFrames and touches, which run only at depth 0, from
  // being driven by callbacks.
  _depth = kMaxDepth + 1;  // callbacks run during the teardown do nothing
  _tearingDown = true;
  // The next input starts from a running, unpaused director.
  if (_stopped) _director->startAnimation();
  _stopped = false;
  resizeView(false);
  _director->resume();
  GLViewProtocol* view = _director->getOpenGLView();
  // Touch ids 0 and 1 are cancelled so that no touch held by this input carries into the next one.
  for (intptr_t id = 0; id < 2; ++id) {
    intptr_t ids[1] = {id};
    float xs[1] = {0}, ys[1] = {0};
    view->handleTouchesCancel(1, ids, xs, ys);
  }
  std::vector<Node*> live;
  // Each live node is retained so that it survives its removal from the scene and can still be
  // emptied and cleaned below.
  for (Node* n : _slots) {
    if (n && n != _scene) {
      n->retain();
      live.push_back(n);
    }
  }
  for (Node* n : live) {
    // Enter and exit scripts are dropped before any node leaves the scene.
    if (Books* b = booksOf(n)) b->onEnter = b->onExit = nullptr;
  }
  _director->getScheduler()->setTimeScale(1);
  AnimationCache::getInstance()->removeAnimation("fz.anim");
  // The scene itself is kept for the next input; only its children, actions, timers, listeners and
  // books are cleared.
  _scene->removeAllChildrenWithCleanup(true);
  _scene->cleanup();
  _director->getEventDispatcher()->removeEventListenersForTarget(_scene);
  if (Books* b = booksOf(_scene)) *b = Books();
  for (Node* n : live) {
    // Nodes outside the scene are emptied too, protected children included, and their listeners go
    // with their children's.
    if (auto* p = dynamic_cast<ProtectedNode*>(n)) p->removeAllProtectedChildrenWithCleanup(true);
    n->removeAllChildrenWithCleanup(true);
    n->cleanup();
    _director->getEventDispatcher()->removeEventListenersForTarget(n, true);
  }
  // These letters were retained when they were picked; the removal and release drop that hold.
  for (Node* n : _letters) {
    n->removeFromParentAndCleanup(true);
    n->release();
  }
  _letters.clear();
  // Only after every node is emptied is the extra reference dropped, so no node is freed while
  // another still refers to it.
  for (Node* n : live) n->release();
  // Clearing the pool frees autoreleased nodes now rather than at a later frame, before the slots
  // are checked.
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  // One frame is run while callbacks are still off, so deferred work from the teardown completes.
  runFrames(1);
  _depth = 0;
  _tearingDown = false;
  _selves.clear();
  for (Node* n : _slots) {
    if (n && n != _scene) {
      // The type and reference count are printed before the check so that a failure shows which
      // node survived.
      std::fprintf(stderr, "fuzz_scene: a %s outlives its input, %u references\n", typeid(*n).name(),
                   n->getReferenceCount());
    }
    check(n == nullptr || n == _scene, "a node outlives its input");
  }
  _slots.clear();
  _freed.clear();
  // Queued saves were drawn in the last frame at the latest.
  for (const auto& save : _saves) check(save->told == 1, "a save is never told");
  _saves.clear();
  const GLObjects now = GLObjects::count();
  // All three counts are printed together before the separate checks, so one report shows every
  // difference from the baseline.
  if (now.textures != _glBaseline.textures || now.framebuffers != _glBaseline.framebuffers ||
      now.renderbuffers != _glBaseline.renderbuffers) {
    std::fprintf(stderr, "fuzz_scene: GL textures %d, framebuffers %d, renderbuffers %d; %d, %d, %d before\n",
                 now.textures, now.framebuffers, now.renderbuffers, _glBaseline.textures, _glBaseline.framebuffers,
                 _glBaseline.renderbuffers);
  }
  check(now.textures == _glBaseline.textures, "GL textures outlive their input");
  check(now.framebuffers == _glBaseline.framebuffers, "GL framebuffers outlive their input");
  check(now.renderbuffers == _glBaseline.renderbuffers, "GL renderbuffers outlive their input");
}

}  // namespace fuzzscene
}  // namespace vane
