#pragma once
// One rectangle of a texture: a whole image file, a rectangle of a texture or
// a named frame of a sprite sheet. Standalone it queues one quad command per
// frame; under a sprite batch node it keeps its quad, in the batch node's
// space, in the batch's texture atlas and the batch node draws it.
#include <string>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Rect.h"
#include "engine/rendering/QuadCommand.h"
#include "engine/rendering/RenderTypes.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

namespace vane {

class GLProgramState;
class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

class Sprite : public Node, public TextureProtocol {
 public:
  // The key of the 2 x 2 white texture a sprite without texture draws.
  static const char* const WHITE_TEXTURE_KEY;
  static constexpr ssize_t INDEX_NOT_INITIALIZED = -1;

  static Sprite* create();
  // Null when the image cannot be loaded.
  static Sprite* create(const std::string& filename);
  static Sprite* create(const std::string& filename, const Rect& rect);
  static Sprite* createWithTexture(Texture2D* texture);
  static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
  // Null for a null frame or a name the sprite-frame cache does not hold.
  static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
  static Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);

  std::string description() const override;

  virtual SpriteBatchNode* getBatchNode() const { return _batchNode; }
  virtual void setBatchNode(SpriteBatchNode* batchNode);

  // Loads the file and shows all of it; a file that cannot be loaded leaves
  // the sprite as it was (logged).
  virtual void setTexture(const std::string& filename);
  // Null means the white texture. Ignored while batched.
  void setTexture(Texture2D* texture) override;
  Texture2D* getTexture() const override { return _texture; }
  virtual void setTextureRect(const Rect& rect);
  virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
  virtual void setVertexRect(const Rect& rect) { _rect = rect; }

  virtual void setSpriteFrame(const std::string& spriteFrameName);
  virtual void setSpriteFrame(SpriteFrame* spriteFrame);
  virtual void setSpriteFrameAlias(SpriteFrame* spriteFrame) { setSpriteFrame(spriteFrame); }
  virtual bool isFrameDisplayed(SpriteFrame* frame) const;
  // A new frame describing what the sprite shows.
  virtual SpriteFrame* getSpriteFrame() const;
  virtual SpriteFrame* getSpriteFrameAlias() const { return getSpriteFrame(); }
  virtual SpriteFrame* getSpriteFrameAlias2() const { return getSpriteFrame(); }
  // Frame `frameIndex` of the animation cache's animation `animationName`;
  // nothing (logged) when there is no such animation or frame.
  virtual void setSpriteFrameFromAnimation(const std::string& animationName, ssize_t frameIndex);

  virtual bool isDirty() const { return _dirty; }
  virtual void setDirty(bool dirty) { _dirty = dirty; }

  void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
  const BlendFunc& getBlendFunc() const override { return _blendFunc; }

  virtual bool initWithTexture(Texture2D* texture);
  virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
  virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
  virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
  virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
  virtual bool initWithFile(const std::string& filename);
  virtual bool initWithFile(const std::string& filename, const Rect& rect);

  virtual void setTextureCoords(const Rect& rect);
  virtual void updateBlendFunc();
  virtual void setReorderChildDirtyRecursively();
  virtual void setDirtyRecursively(bool value);

  void setFlippedY(bool flippedY);
  bool isFlippedY() const { return _flippedY; }
  bool isFlippedX() const { return _flippedX; }

  // Node overrides: transform setters also mark the quad dirty for the batch.
  using Node::setPosition;
  using Node::setScale;
  void setScaleX(float scaleX) override;
  void setScaleY(float scaleY) override;
  void setScale(float scale) override;
  void setScale(float scaleX, float scaleY) override;
  void setPosition(const Vec2& position) override;
  void setPosition(float x, float y) override;
  void setPositionZ(float positionZ) override;
  void setSkewX(float skewX) override;
  void setSkewY(float skewY) override;
  void setAnchorPoint(const Vec2& anchorPoint) override;
  void setVisible(bool visible) override;
  void setRotation(float rotation) override;
  void setRotationSkewX(float rotationX) override;
  void setRotationSkewY(float rotationY) override;
  void setIgnoreAnchorPointForPosition(bool ignore) override;

  using Node::addChild;
  void addChild(Node* child, int localZOrder, int tag) override;
  void addChild(Node* child, int localZOrder, const std::string& name) override;
  // A node that is not a child of this sprite is left alone.
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void reorderChild(Node* child, int localZOrder) override;
  void sortAllChildren() override;

  using Node::draw;
  void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
  // Batched: brings the quad in the atlas up to date when dirty, then the children's.
  void updateTransform() override;

  void setOpacityModifyRGB(bool modify) override;
  bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
  bool init() override;

  // Read access for the batch node and tests.
  const PosColorTexQuad& getQuad() const { return _quad; }
  ssize_t getAtlasIndex() const { return _atlasIndex; }
  void setAtlasIndex(ssize_t atlasIndex) { _atlasIndex = atlasIndex; }
  TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
  void setTextureAtlas(TextureAtlas* atlas) { _textureAtlas = atlas; }
  const Rect& getTextureRect() const { return _rect; }
  bool isTextureRectRotated() const { return _rectRotated; }
  const Vec2& getOffsetPosition() const { return _offsetPosition; }
  bool isInsideBounds() const { return _insideBounds; }

 protected:
  Sprite();
  ~Sprite() override;

  void updateColor() override;
  // For a batched sprite: `child` into the batch's atlas; false when refused.
  bool takeIntoBatch(Node* child);
  // The quad's positions in the sprite's own space, from the offset and rect.
  void setQuadPositions();
  // After a transform setter: mark this sprite, and its subtree once, for the batch.
  void markTransformForBatch();
  // The white texture, made once and kept in the texture cache.
  static Texture2D* whiteTexture();

  TextureAtlas* _textureAtlas = nullptr;
  ssize_t _atlasIndex = INDEX_NOT_INITIALIZED;
  SpriteBatchNode* _batchNode = nullptr;
  bool _dirty = false;
  bool _recursiveDirty = false;
  bool _shouldBeHidden = false;
  Mat4 _transformToBatch;
  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  Texture2D* _texture = nullptr;
  QuadCommand _quadCommand;
  Rect _rect;
  bool _rectRotated = false;
  Vec2 _offsetPosition;
  Vec2 _unflippedOffsetPositionFromCenter;
  PosColorTexQuad _quad;
  bool _opacityModifyRGB = true;
  bool _flippedX = false;
  bool _flippedY = false;
  bool _insideBounds = true;
};

}  // namespace vane
