#include "engine/scene/SpriteBatchNode.h"

#include <algorithm>
#include <new>

#include "engine/foundation/Assert.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Sprite.h"

namespace vane {

namespace {

// The sprite and every sprite below it.
ssize_t subtreeSize(Node* node) {
  ssize_t count = 1;
  for (Node* child : node->getChildren()) count += subtreeSize(child);
  return count;
}

Sprite* asSprite(Node* child) {
  auto* sprite = dynamic_cast<Sprite*>(child);
  VANE_ASSERT(sprite, "a sprite batch node takes only sprites as children");
  return sprite;
}

}  // namespace

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, ssize_t capacity) {
  auto* batch = new (std::nothrow) SpriteBatchNode();
  if (batch && batch->initWithTexture(texture, capacity)) {
    batch->autorelease();
    return batch;
  }
  safeRelease(batch);
  return nullptr;
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& filename, ssize_t capacity) {
  auto* batch = new (std::nothrow) SpriteBatchNode();
  if (batch && batch->initWithFile(filename, capacity)) {
    batch->autorelease();
    return batch;
  }
  safeRelease(batch);
  return nullptr;
}

SpriteBatchNode::~SpriteBatchNode() {
  // Sprites that outlive the batch node must not keep pointing at its atlas.
  unhookDescendants();
  safeRelease(_textureAtlas);
}

void SpriteBatchNode::unhookDescendants() {
  // The books are emptied before any sprite hears of it: a sprite's override
  // may take others out (which then finds no quad of theirs to remove) or
  // take one in again (which keeps its fresh quad).
  Vector<Sprite*> unhooked;
  for (Sprite* sprite : _descendants) {
    unhooked.pushBack(sprite);
    sprite->setAtlasIndex(Sprite::INDEX_NOT_INITIALIZED);
  }
  _descendants.clear();
  if (_textureAtlas) _textureAtlas->removeAllQuads();
  for (Sprite* sprite : unhooked) {
    const bool takenInAgain = std::find(_descendants.begin(), _descendants.end(), sprite) != _descendants.end();
    if (sprite->getBatchNode() == this && !takenInAgain) sprite->setBatchNode(nullptr);
  }
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, ssize_t capacity) {
  // Sprites point at the atlas it has: its descendants, and sprites that
  // write quads without being listed (a label's letters). A new atlas would
  // leave them pointing at a freed one, so a batch is made once.
  if (_textureAtlas) {
    log("sprite batch node: initialised again; refused, its sprites keep the atlas they have");
    return false;
  }
  _blendFunc = texture && texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                           : BlendFunc::ALPHA_NON_PREMULTIPLIED;
  if (capacity == 0) capacity = DEFAULT_CAPACITY;
  auto* atlas = new (std::nothrow) TextureAtlas();
  if (!atlas || !atlas->initWithTexture(texture, capacity)) {
    log("sprite batch node: no atlas of %zd quads", capacity);
    safeRelease(atlas);
    return false;
  }
  safeRelease(_textureAtlas);
  _textureAtlas = atlas;
  updateBlendFunc();
  _children.reserve(static_cast<size_t>(_textureAtlas->getCapacity()));
  _descendants.reserve(static_cast<size_t>(_textureAtlas->getCapacity()));
  GLProgramState* state = GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
  setGLProgramState(state);
  return true;
}

bool SpriteBatchNode::initWithFile(const std::string& filename, ssize_t capacity) {
  TextureCache* cache = TextureCache::current("sprite batch node", filename);
  if (!cache) return false;
  Texture2D* texture = filename.empty() ? nullptr : cache->addImage(filename);
  if (!texture) {
    log("sprite batch node: cannot load image \"%s\"", filename.c_str());
    return false;
  }
  return initWithTexture(texture, capacity);
}

bool SpriteBatchNode::init() {
  auto* texture = new (std::nothrow) Texture2D();
  if (!texture) return false;
  texture->autorelease();
  return initWithTexture(texture, 0);
}

std::string SpriteBatchNode::description() const { return formatText("<SpriteBatchNode | tag = %d>", _tag); }

Texture2D* SpriteBatchNode::getTexture() const { return _textureAtlas ? _textureAtlas->getTexture() : nullptr; }

void SpriteBatchNode::setTexture(Texture2D* texture) {
  if (!_textureAtlas) return;
  _textureAtlas->setTexture(texture);
  updateBlendFunc();
}

void SpriteBatchNode::updateBlendFunc() {
  Texture2D* texture = getTexture();
  if (!texture || !texture->hasPremultipliedAlpha()) _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

// --- children ---------------------------------------------------------------

bool SpriteBatchNode::canTake(Sprite* sprite) const {
  const ssize_t needed = subtreeSize(sprite);
  if (_textureAtlas && _textureAtlas->getTotalQuads() + needed <= TextureAtlas::MAX_QUADS) return true;
  log("sprite batch node: no room for %zd more quads (at most %zd)", needed, TextureAtlas::MAX_QUADS);
  return false;
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, int tag) {
  if (!child) return;
  RefHold hold(this);
  Sprite* sprite = asSprite(child);
  if (!canTake(sprite)) return;
  // Into the atlas before entering: a sprite that leaves in its own onEnter
  // then takes its quads out again instead of leaving them behind.
  appendChild(sprite);
  Node::addChild(child, localZOrder, tag);
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, const std::string& name) {
  if (!child) return;
  RefHold hold(this);
  Sprite* sprite = asSprite(child);
  if (!canTake(sprite)) return;
  // Into the atlas before entering: a sprite that leaves in its own onEnter
  // then takes its quads out again instead of leaving them behind.
  appendChild(sprite);
  Node::addChild(child, localZOrder, name);
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup) {
  // Anything else would take another sprite's quad out of the atlas.
  if (!child || child->getParent() != this) return;
  // Only sprites hold quads; a label's page batches are children too.
  auto* sprite = dynamic_cast<Sprite*>(child);
  if (!sprite) {
    Node::removeChild(child, cleanup);
    return;
  }
  // The detach's callbacks may release the sprite and this batch; both are
  // looked at once more below.
  RefHold holdThis(this), holdSprite(sprite);
  removeSpriteFromAtlas(sprite);
  Node::removeChild(sprite, cleanup);
  removeSpriteFromAtlasIfNotBelow(sprite);
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
  // Emptied before any callback runs, so that a sprite a callback adds during
  // the walk takes a fresh quad; each child then leaves as removeChild takes
  // it, which also takes out a sprite a callback put back meanwhile.
  RefHold hold(this);
  unhookDescendants();
  const Vector<Node*> snapshot = _children;
  for (Node* child : snapshot) {
    if (child->getParent() == this) SpriteBatchNode::removeChild(child, cleanup);
  }
}

void SpriteBatchNode::reorderChild(Node* child, int localZOrder) {
  if (!child || localZOrder == child->getLocalZOrder()) return;
  Node::reorderChild(child, localZOrder);
}

void SpriteBatchNode::sortAllChildren() {
  if (!_reorderChildDirty) return;
  Node::sortAllChildren();
  if (!_children.empty()) {
    // A child's sort (an override) may change the tree.
    RefHold hold(this);
    forEachHeldChild(_children, ChildList::ORDINARY, [](Node* child) { child->sortAllChildren(); });
    ssize_t index = 0;
    for (Node* child : _children) updateAtlasIndex(static_cast<Sprite*>(child), &index);
  }
  _reorderChildDirty = false;
}

void SpriteBatchNode::takeIndex(Sprite* sprite, ssize_t* index) {
  const ssize_t old = sprite->getAtlasIndex();
  sprite->setAtlasIndex(*index);
  sprite->setOrderOfArrival(0);
  if (old != *index) swap(old, *index);
  ++*index;
}

void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, ssize_t* index) {
  const Vector<Node*>& children = sprite->getChildren();
  if (children.empty()) {
    takeIndex(sprite, index);
    return;
  }
  bool needsIndex = true;
  if (children.at(0)->getLocalZOrder() >= 0) {
    takeIndex(sprite, index);
    needsIndex = false;
  }
  for (Node* child : children) {
    if (needsIndex && child->getLocalZOrder() >= 0) {
      takeIndex(sprite, index);
      needsIndex = false;
    }
    updateAtlasIndex(static_cast<Sprite*>(child), index);
  }
  if (needsIndex) takeIndex(sprite, index);
}

void SpriteBatchNode::swap(ssize_t oldIndex, ssize_t newIndex) {
  const auto count = static_cast<ssize_t>(_descendants.size());
  if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count) {
    log("sprite batch node: swap of atlas indices %zd and %zd refused (%zd sprites)", oldIndex, newIndex, count);
    return;
  }
  _textureAtlas->swapQuads(oldIndex, newIndex);
  _descendants[static_cast<size_t>(newIndex)]->setAtlasIndex(oldIndex);
  std::swap(_descendants[static_cast<size_t>(oldIndex)], _descendants[static_cast<size_t>(newIndex)]);
}

bool SpriteBatchNode::increaseAtlasCapacity() {
  const ssize_t capacity = _textureAtlas->getCapacity();
  if (capacity >= TextureAtlas::MAX_QUADS) {
    log("sprite batch node: the atlas is at its largest (%zd quads)", capacity);
    return false;
  }
  const ssize_t quantity = std::min((capacity * 4 + 4) / 3, TextureAtlas::MAX_QUADS);
  if (!_textureAtlas->resizeCapacity(quantity)) {
    log("sprite batch node: the atlas cannot grow to %zd quads", quantity);
    return false;
  }
  return true;
}

void SpriteBatchNode::appendChild(Sprite* sprite) {
  // The sprites' marks (overrides) may change the tree under them.
  RefHold hold(sprite);
  _reorderChildDirty = true;
  sprite->setBatchNode(this);
  sprite->setDirty(true);
  if (_textureAtlas->getTotalQuads() == _textureAtlas->getCapacity() && !increaseAtlasCapacity()) {
    sprite->setBatchNode(nullptr);
    return;
  }
  // After every quad: a label's page holds quads of letters that have no sprite.
  const ssize_t index = _textureAtlas->getTotalQuads();
  if (!_textureAtlas->insertQuad(&sprite->getQuad(), index)) {
    sprite->setBatchNode(nullptr);
    return;
  }
  _descendants.push_back(sprite);
  sprite->setAtlasIndex(index);
  const Vector<Node*> children = sprite->getChildren();
  for (Node* child : children) {
    if (child->getParent() != sprite) continue;  // taken out by an earlier mark
    // Every descendant keeps a quad, so every descendant must be a sprite.
    auto* childSprite = dynamic_cast<Sprite*>(child);
    VANE_ASSERT(childSprite, "a sprite batch node takes only sprites, at every depth");
    appendChild(childSprite);
  }
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite) {
  if (!sprite) return;
  if (sprite->getAtlasIndex() != Sprite::INDEX_NOT_INITIALIZED) _textureAtlas->removeQuadAtIndex(sprite->getAtlasIndex());
  RefHold hold(sprite), holdBatch(this);  // its overrides may change the tree, or let either go
  // The books before the sprite hears of it: its overrides may take others out.
  auto it = std::find(_descendants.begin(), _descendants.end(), sprite);
  if (it != _descendants.end()) {
    for (auto later = it + 1; later != _descendants.end(); ++later) (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
    _descendants.erase(it);
  }
  sprite->setBatchNode(nullptr);
  const Vector<Node*> children = sprite->getChildren();
  for (Node* child : children) {
    if (child->getParent() != sprite) continue;
    if (auto* childSprite = dynamic_cast<Sprite*>(child)) removeSpriteFromAtlas(childSprite);
  }
}

void SpriteBatchNode::removeSpriteFromAtlasIfNotBelow(Sprite* sprite) {
  SpriteBatchNode* batch = sprite ? sprite->getBatchNode() : nullptr;
  if (!batch) return;
  for (Node* node = sprite->getParent(); node; node = node->getParent()) {
    if (node == batch) return;
  }
  batch->removeSpriteFromAtlas(sprite);
}

void SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, ssize_t index) {
  if (!sprite || index < 0) return;
  while (index >= _textureAtlas->getCapacity() || _textureAtlas->getCapacity() == _textureAtlas->getTotalQuads()) {
    if (!increaseAtlasCapacity()) return;
  }
  sprite->setBatchNode(this);
  sprite->setAtlasIndex(index);
  _textureAtlas->insertQuad(&sprite->getQuad(), index);
  sprite->setDirty(true);
  sprite->updateTransform();
}

SpriteBatchNode* SpriteBatchNode::addSpriteWithoutQuad(Sprite* child, int z, int tag) {
  if (!child) return this;
  child->setAtlasIndex(z);
  auto it = std::find_if(_descendants.begin(), _descendants.end(),
                         [z](Sprite* sprite) { return sprite->getAtlasIndex() >= z; });
  _descendants.insert(it, child);
  Node::addChild(child, z, tag);
  _reorderChildDirty = false;
  return this;
}

// --- drawing ----------------------------------------------------------------

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (!_visible) return;
  sortAllChildren();
  const uint32_t flags = processParentFlags(parentTransform, parentFlags);
  Director* director = Director::getInstance();
  director->pushModelViewMatrix(_modelViewTransform);
  draw(renderer, _modelViewTransform, flags);
  director->popModelViewMatrix();
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
  if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0) return;
  // A sprite's updateTransform may be a game's, which may change the batch.
  RefHold hold(this);
  forEachHeldChild(_children, ChildList::ORDINARY, [](Node* child) { child->updateTransform(); });
  if (!renderer || !_textureAtlas) return;
  _batchCommand.init(_globalZOrder, _glProgramState ? _glProgramState->getGLProgram() : nullptr, _blendFunc,
                     _textureAtlas, transform);
  renderer->addCommand(&_batchCommand, this);
}

}  // namespace vane
