#pragma once
// Draws all its descendant sprites, which share its texture, with one batch
// command: each keeps one quad, in the batch node's space, in the batch
// node's texture atlas, and the atlas order is the drawing order. Its
// children are never visited one by one.
#include <sys/types.h>

#include <string>
#include <vector>

#include "engine/rendering/BatchCommand.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

namespace vane {

class GLProgramState;
class Sprite;
class Texture2D;
class TextureAtlas;

class SpriteBatchNode : public Node, public TextureProtocol {
 public:
  static constexpr ssize_t DEFAULT_CAPACITY = 29;

  static SpriteBatchNode* createWithTexture(Texture2D* texture, ssize_t capacity = DEFAULT_CAPACITY);
  // Null when the image cannot be loaded.
  static SpriteBatchNode* create(const std::string& filename, ssize_t capacity = DEFAULT_CAPACITY);

  // A capacity of 0 means the default. False when the atlas cannot be made.
  bool initWithTexture(Texture2D* texture, ssize_t capacity);
  // False when the image cannot be loaded.
  bool initWithFile(const std::string& filename, ssize_t capacity);
  bool init() override;

  std::string description() const override;

  TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
  const std::vector<Sprite*>& getDescendants() const { return _descendants; }

  Texture2D* getTexture() const override;
  void setTexture(Texture2D* texture) override;
  void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
  const BlendFunc& getBlendFunc() const override { return _blendFunc; }
  // Switches to the plain blend for a texture without premultiplied alpha;
  // never back.
  void updateBlendFunc();

  using Node::addChild;
  // Children must be sprites (refused with an assertion otherwise); a sprite
  // whose subtree would not fit in the largest atlas is refused (logged).
  void addChild(Node* child, int localZOrder, int tag) override;
  void addChild(Node* child, int localZOrder, const std::string& name) override;
  // A node that is not a child of this batch node is left alone.
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void reorderChild(Node* child, int localZOrder) override;
  void sortAllChildren() override;

  using Node::draw;
  using Node::visit;
  void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
  void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

  // Takes the sprite and its subtree into the atlas, at the end.
  void appendChild(Sprite* sprite);
  // Takes the sprite and its subtree out of the atlas.
  void removeSpriteFromAtlas(Sprite* sprite);
  // Empties the atlas and the descendants, then tells each sprite it is out.
  void unhookDescendants();
  // After a detach: an exit callback may have put the sprite into a batch
  // again (this one or another, also through a parent sprite that became
  // batched meanwhile) before the detach took it out; a sprite that is not
  // below its batch holds no quad. (A callback may also have moved it under
  // another of the batch's sprites: then it keeps its quad.)
  static void removeSpriteFromAtlasIfNotBelow(Sprite* sprite);
  // Gives `sprite` (and its subtree, in visit order) atlas indices from `*index` on.
  void updateAtlasIndex(Sprite* sprite, ssize_t* index);
  void swap(ssize_t oldIndex, ssize_t newIndex);
  // For labels: the sprite's quad at `index`, outside the descendants list.
  void insertQuadFromSprite(Sprite* sprite, ssize_t index);
  // For labels: a sprite without a quad, placed in the descendants by `z` as its atlas index.
  SpriteBatchNode* addSpriteWithoutQuad(Sprite* child, int z, int tag);

  // Whether the atlas has room, or can grow, for the sprite and all its descendants.
  bool canTake(Sprite* sprite) const;
  void setReorderChildDirty(bool dirty) { _reorderChildDirty = dirty; }
  bool isReorderChildDirty() const { return _reorderChildDirty; }

 protected:
  SpriteBatchNode() = default;
  ~SpriteBatchNode() override;

  // Grows the atlas by a third; false (logged) when it cannot grow.
  bool increaseAtlasCapacity();
  void takeIndex(Sprite* sprite, ssize_t* index);

  TextureAtlas* _textureAtlas = nullptr;
  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  BatchCommand _batchCommand;
  std::vector<Sprite*> _descendants;
};

}  // namespace vane
