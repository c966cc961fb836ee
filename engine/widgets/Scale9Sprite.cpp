#include "engine/widgets/Scale9Sprite.h"

#include <algorithm>

#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

namespace vane {
namespace extension {

namespace {
enum Slice { kCentre, kTop, kBottom, kLeft, kRight, kTopLeft, kTopRight, kBottomLeft, kBottomRight };
}  // namespace

Scale9Sprite* Scale9Sprite::create() {
  auto* sprite = new Scale9Sprite();
  if (!sprite->init()) {
    delete sprite;
    return nullptr;
  }
  sprite->autorelease();
  return sprite;
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect, const Rect& capInsets) {
  auto* sprite = new Scale9Sprite();
  if (!sprite->initWithFile(file, rect, capInsets)) {
    delete sprite;
    return nullptr;
  }
  sprite->autorelease();
  return sprite;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
  auto* sprite = new Scale9Sprite();
  if (!sprite->initWithSpriteFrameName(name, capInsets)) {
    delete sprite;
    return nullptr;
  }
  sprite->autorelease();
  return sprite;
}

Scale9Sprite::~Scale9Sprite() {
  releaseSlices();
  safeRelease(_scale9Image);
}

void Scale9Sprite::releaseSlices() {
  for (Sprite*& slice : _slices) {
    safeRelease(slice);
    slice = nullptr;
  }
}

Sprite* Scale9Sprite::getSlice(int which) const { return which >= 0 && which < 9 ? _slices[which] : nullptr; }

bool Scale9Sprite::init() {
  // An empty nine-slice sprite: nothing to draw until a batch node comes.
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);
  setAnchorPoint(Vec2(0.5f, 0.5f));
  _positionsAreDirty = true;
  return true;
}

bool Scale9Sprite::initWithBatchNode(SpriteBatchNode* batch, const Rect& rect, bool rotated, const Rect& capInsets) {
  // Without a batch node there is no texture to cut.
  if (!batch) return false;
  // Made again while in use: a slice's exit callback may release it.
  RefHold hold(this);
  if (!updateWithBatchNode(batch, rect, rotated, capInsets)) return false;
  return init();
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets) {
  SpriteBatchNode* batch = SpriteBatchNode::create(file, 9);
  return batch && initWithBatchNodeUnrotated(batch, rect, capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
  if (!frame || !frame->getTexture()) return false;
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(frame->getTexture(), 9);
  return batch && initWithBatchNode(batch, frame->getRect(), frame->isRotated(), capInsets);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
  SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
  return frame && initWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::updateWithBatchNode(SpriteBatchNode* batch, const Rect& sourceRect, bool rotated,
                                       const Rect& capInsets) {
  // Asked for again from a slice's exit or the batch's enter callback: the
  // rebuild under way would then add what the inner one already added.
  if (_rebuilding) {
    log("scale9 sprite: rebuilt from a callback of its own rebuild; refused");
    return false;
  }
  RefHold hold(this);  // the removed children's exit callbacks may release it
  RefHold holdBatch(batch);  // and replace the batch node (a member passed in)
  struct Rebuilding {
    bool& flag;
    ~Rebuilding() { flag = false; }
  } rebuilding{_rebuilding};
  _rebuilding = true;
  const uint8_t opacity = getOpacity();
  const Color3B color = getColor();

  removeAllChildrenWithCleanup(true);
  releaseSlices();
  if (batch != _scale9Image) {
    safeRelease(_scale9Image);
    _scale9Image = batch;
    if (!batch) return false;
    batch->retain();
  }
  if (!_scale9Image || !takeBackBatch()) return false;
  _scale9Image->removeAllChildrenWithCleanup(true);
  _capInsets = capInsets;
  _spriteFrameRotated = rotated;

  Texture2D* texture = _scale9Image->getTextureAtlas() ? _scale9Image->getTextureAtlas()->getTexture() : nullptr;
  Rect rect = sourceRect;
  if (rect.equals(Rect::ZERO) && texture) rect = Rect(Vec2::ZERO, texture->getContentSize());
  _spriteRect = rect;
  _originalSize = rect.size;
  _preferredSize = _originalSize;
  _capInsetsInternal = capInsets;
  const float w = rect.size.width;
  const float h = rect.size.height;
  if (_capInsetsInternal.equals(Rect::ZERO)) _capInsetsInternal = Rect(w / 3, h / 3, w / 3, h / 3);

  const float l = _capInsetsInternal.origin.x;
  const float t = _capInsetsInternal.origin.y;
  const float cw = _capInsetsInternal.size.width;
  const float ch = _capInsetsInternal.size.height;
  const float rw = w - (l + cw);
  const float bh = h - (t + ch);
  Rect pieces[9];
  pieces[kTopLeft] = Rect(0, 0, l, t);
  pieces[kTop] = Rect(l, 0, cw, t);
  pieces[kTopRight] = Rect(l + cw, 0, rw, t);
  pieces[kLeft] = Rect(0, t, l, ch);
  pieces[kCentre] = Rect(l, t, cw, ch);
  pieces[kRight] = Rect(l + cw, t, rw, ch);
  pieces[kBottomLeft] = Rect(0, t + ch, l, bh);
  pieces[kBottom] = Rect(l, t + ch, cw, bh);
  pieces[kBottomRight] = Rect(l + cw, t + ch, rw, bh);

  for (Rect& piece : pieces) {
    if (!rotated) {
      piece.origin.x += rect.origin.x;
      piece.origin.y += rect.origin.y;
      continue;
    }
    // The source lies turned in the texture: (x, y) -> (rx + rh - y, ry + x).
    const float x0 = rect.origin.x + rect.size.height - piece.origin.y - piece.size.height;
    const float y0 = rect.origin.y + piece.origin.x;
    piece.origin = Vec2(x0, y0);
  }

  static const int kOrder[] = {kCentre, kTop, kBottom, kLeft, kRight, kTopLeft, kTopRight, kBottomLeft, kBottomRight};
  for (int which : kOrder) {
    Sprite* slice = Sprite::createWithTexture(texture, pieces[which], rotated);
    if (!slice) continue;
    slice->retain();
    _slices[which] = slice;
    const int z = which == kCentre ? 0 : (which <= kRight ? 1 : 2);
    addChild(slice, z);
  }
  setContentSize(rect.size);
  // Again: the batch's children's exit callbacks above may have given it away.
  if (!takeBackBatch()) return false;
  addChild(_scale9Image);
  if (_spritesGenerated) {
    setOpacity(opacity);
    setColor(color);
  }
  _spritesGenerated = true;
  return true;
}

bool Scale9Sprite::takeBackBatch() {
  // A batch node a caller took out of this sprite and gave to another node
  // is that node's now: this sprite goes on with a fresh one on its texture.
  if (!_scale9Image->getParent()) return true;
  Texture2D* texture = _scale9Image->getTextureAtlas() ? _scale9Image->getTextureAtlas()->getTexture() : nullptr;
  SpriteBatchNode* fresh = SpriteBatchNode::createWithTexture(texture, 9);
  if (!fresh) return false;
  fresh->retain();
  safeRelease(_scale9Image);  // its new parent holds it: no destructor runs here
  _scale9Image = fresh;
  return true;
}

Sprite* Scale9Sprite::ownSlice(int which) const {
  Sprite* slice = _slices[which];
  return slice && slice->getParent() == this ? slice : nullptr;
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* frame) {
  RefHold hold(this);  // a slice's exit callback may release it
  if (!frame || !frame->getTexture()) return;
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(frame->getTexture(), 9);
  updateWithBatchNode(batch, frame->getRect(), frame->isRotated(), Rect::ZERO);
  _insetLeft = _insetTop = _insetRight = _insetBottom = 0;
}

void Scale9Sprite::setPreferredSize(const Size& size) {
  setContentSize(size);
  _preferredSize = size;
}

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
  RefHold hold(this);  // a slice's exit callback may release it
  const Size kept = _contentSize;
  // Copies: the rebuild writes the members they come from.
  const Rect source = _spriteRect;
  const Rect insets = capInsets;
  updateWithBatchNode(_scale9Image, source, _spriteFrameRotated, insets);
  setContentSize(kept);
}

void Scale9Sprite::updateCapInset() {
  Rect insets;
  if (_insetLeft != 0 || _insetTop != 0 || _insetRight != 0 || _insetBottom != 0) {
    insets = Rect(_insetLeft, _insetTop, _spriteRect.size.width - _insetLeft - _insetRight,
                  _spriteRect.size.height - _insetTop - _insetBottom);
  }
  setCapInsets(insets);
}

void Scale9Sprite::setInsetLeft(float inset) {
  RefHold hold(this);  // a slice's exit callback may release it
  _insetLeft = inset;
  updateCapInset();
}
void Scale9Sprite::setInsetTop(float inset) {
  RefHold hold(this);  // a slice's exit callback may release it
  _insetTop = inset;
  updateCapInset();
}
void Scale9Sprite::setInsetRight(float inset) {
  RefHold hold(this);  // a slice's exit callback may release it
  _insetRight = inset;
  updateCapInset();
}
void Scale9Sprite::setInsetBottom(float inset) {
  RefHold hold(this);  // a slice's exit callback may release it
  _insetBottom = inset;
  updateCapInset();
}

void Scale9Sprite::setContentSize(const Size& size) {
  Node::setContentSize(size);
  _positionsAreDirty = true;
}

void Scale9Sprite::placeSlices() {
  // Only slices still under this sprite: one a caller took out and gave to
  // another node is placed by that node.
  Sprite* centre = ownSlice(kCentre);
  Sprite* topLeft = ownSlice(kTopLeft);
  Sprite* topRight = ownSlice(kTopRight);
  Sprite* bottomLeft = ownSlice(kBottomLeft);
  Sprite* bottomRight = ownSlice(kBottomRight);
  if (!centre || !topLeft || !topRight || !bottomLeft || !bottomRight) return;

  const Size size = _contentSize;
  const float sizableWidth = size.width - topLeft->getContentSize().width - topRight->getContentSize().width;
  const float sizableHeight = size.height - topLeft->getContentSize().height - bottomRight->getContentSize().height;
  // A centre without width or height cannot be scaled to anything: it stays
  // unscaled rather than taking an infinite or NaN scale.
  const float centreWidth = centre->getContentSize().width;
  const float centreHeight = centre->getContentSize().height;
  const float horizontalScale = centreWidth != 0 ? sizableWidth / centreWidth : 1.0f;
  const float verticalScale = centreHeight != 0 ? sizableHeight / centreHeight : 1.0f;
  centre->setScaleX(horizontalScale);
  centre->setScaleY(verticalScale);
  const float rescaledWidth = centreWidth * horizontalScale;
  const float rescaledHeight = centreHeight * verticalScale;
  const float leftWidth = bottomLeft->getContentSize().width;
  const float bottomHeight = bottomLeft->getContentSize().height;

  for (int which = 0; which < 9; ++which) {
    if (Sprite* slice = ownSlice(which)) slice->setAnchorPoint(Vec2::ZERO);
  }
  bottomLeft->setPosition(Vec2(0, 0));
  bottomRight->setPosition(Vec2(leftWidth + rescaledWidth, 0));
  topLeft->setPosition(Vec2(0, bottomHeight + rescaledHeight));
  topRight->setPosition(Vec2(leftWidth + rescaledWidth, bottomHeight + rescaledHeight));
  if (Sprite* left = ownSlice(kLeft)) {
    left->setPosition(Vec2(0, bottomHeight));
    left->setScaleY(verticalScale);
  }
  if (Sprite* right = ownSlice(kRight)) {
    right->setPosition(Vec2(leftWidth + rescaledWidth, bottomHeight));
    right->setScaleY(verticalScale);
  }
  if (Sprite* bottom = ownSlice(kBottom)) {
    bottom->setPosition(Vec2(leftWidth, 0));
    bottom->setScaleX(horizontalScale);
  }
  if (Sprite* top = ownSlice(kTop)) {
    top->setPosition(Vec2(leftWidth, bottomHeight + rescaledHeight));
    top->setScaleX(horizontalScale);
  }
  centre->setPosition(Vec2(leftWidth, bottomHeight));
}

void Scale9Sprite::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (_positionsAreDirty) {
    placeSlices();
    _positionsAreDirty = false;
  }
  Node::visit(renderer, parentTransform, parentFlags);
}

template <class Apply>
void Scale9Sprite::forEachBatchChild(Apply apply) {
  if (!_scale9Image) return;
  // A child's hook may take a slice out or replace the batch: the walk is a
  // held copy and passes over what left the batch it started on.
  SpriteBatchNode* const batch = _scale9Image;
  // A batch given to another node: its sprites are that node's.
  if (batch->getParent() && batch->getParent() != this) return;
  RefHold holdBatch(batch);
  const Vector<Node*> children = batch->getChildren();
  for (Node* child : children) {
    if (child->getParent() == batch) apply(child);
  }
}

// The cascades below run the children's colour hooks, which may let the
// sprite go: each holds it for the whole call.
void Scale9Sprite::setOpacity(uint8_t opacity) {
  if (!_scale9Image) return;
  RefHold hold(this);
  Node::setOpacity(opacity);
  forEachBatchChild([opacity](Node* child) { child->setOpacity(opacity); });
}

void Scale9Sprite::updateDisplayedOpacity(uint8_t parentOpacity) {
  if (!_scale9Image) return;
  RefHold hold(this);
  Node::updateDisplayedOpacity(parentOpacity);
  forEachBatchChild([parentOpacity](Node* child) { child->updateDisplayedOpacity(parentOpacity); });
}

void Scale9Sprite::setColor(const Color3B& color) {
  if (!_scale9Image) return;
  RefHold hold(this);
  Node::setColor(color);
  forEachBatchChild([color](Node* child) { child->setColor(color); });
}

void Scale9Sprite::updateDisplayedColor(const Color3B& parentColor) {
  if (!_scale9Image) return;
  RefHold hold(this);
  Node::updateDisplayedColor(parentColor);
  forEachBatchChild([parentColor](Node* child) { child->updateDisplayedColor(parentColor); });
}

void Scale9Sprite::setOpacityModifyRGB(bool modify) {
  if (!_scale9Image) return;
  RefHold hold(this);
  _opacityModifyRGB = modify;
  forEachBatchChild([modify](Node* child) { child->setOpacityModifyRGB(modify); });
}

}  // namespace extension
}  // namespace vane
