#pragma once
// A texture rectangle stretched to any size while its corners keep theirs:
// cap insets cut it into nine slices; the edges stretch along one axis and
// the centre along both.
#include <string>

#include "engine/foundation/Rect.h"
#include "engine/scene/Node.h"

namespace vane {

class Sprite;
class SpriteBatchNode;
class SpriteFrame;

namespace extension {

class Scale9Sprite : public Node {
 public:
  static Scale9Sprite* create();
  // Null when the image or frame does not load.
  static Scale9Sprite* create(const std::string& file, const Rect& rect = Rect(), const Rect& capInsets = Rect());
  static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets = Rect());

  bool init() override;
  virtual bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
  virtual bool initWithFileRect(const std::string& file, const Rect& rect) { return initWithFile(file, rect, Rect()); }
  virtual bool initWithFileCapInsets(const Rect& capInsets, const std::string& file) {
    return initWithFile(file, Rect(), capInsets);
  }
  virtual bool initWithFileOnly(const std::string& file) { return initWithFile(file, Rect(), Rect()); }
  virtual bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
  virtual bool initWithSpriteFrameOnly(SpriteFrame* frame) { return initWithSpriteFrame(frame, Rect()); }
  virtual bool initWithSpriteFrameName(const std::string& name, const Rect& capInsets);
  virtual bool initWithSpriteFrameNameOnly(const std::string& name) { return initWithSpriteFrameName(name, Rect()); }
  // False without a batch node.
  virtual bool initWithBatchNode(SpriteBatchNode* batch, const Rect& rect, bool rotated, const Rect& capInsets);
  virtual bool initWithBatchNodeUnrotated(SpriteBatchNode* batch, const Rect& rect, const Rect& capInsets) {
    return initWithBatchNode(batch, rect, false, capInsets);
  }
  virtual bool updateWithBatchNode(SpriteBatchNode* batch, const Rect& rect, bool rotated, const Rect& capInsets);
  virtual void setSpriteFrame(SpriteFrame* frame);

  virtual Size getOriginalSize() const { return _originalSize; }
  virtual Size getPreferredSize() const { return _preferredSize; }
  virtual void setPreferredSize(const Size& size);
  virtual Rect getCapInsets() const { return _capInsets; }
  virtual void setCapInsets(const Rect& capInsets);
  virtual float getInsetLeft() const { return _insetLeft; }
  virtual void setInsetLeft(float inset);
  virtual float getInsetTop() const { return _insetTop; }
  virtual void setInsetTop(float inset);
  virtual float getInsetRight() const { return _insetRight; }
  virtual void setInsetRight(float inset);
  virtual float getInsetBottom() const { return _insetBottom; }
  virtual void setInsetBottom(float inset);

  void setContentSize(const Size& size) override;
  void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
  using Node::visit;
  void setOpacity(uint8_t opacity) override;
  void updateDisplayedOpacity(uint8_t parentOpacity) override;
  void setColor(const Color3B& color) override;
  void updateDisplayedColor(const Color3B& parentColor) override;
  void setOpacityModifyRGB(bool modify) override;
  bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

  // The slices (for inspection): 0 centre, 1 top, 2 bottom, 3 left, 4 right,
  // 5 top-left, 6 top-right, 7 bottom-left, 8 bottom-right.
  Sprite* getSlice(int which) const;
  SpriteBatchNode* getBatchNode() const { return _scale9Image; }
  const Rect& getCapInsetsInternal() const { return _capInsetsInternal; }

 protected:
  Scale9Sprite() = default;
  ~Scale9Sprite() override;

  void updateCapInset();
  void placeSlices();
  void releaseSlices();
  // Before a rebuild adds the batch node: false when no fresh one is made.
  bool takeBackBatch();
  // The slice while it is still this sprite's child, else null.
  Sprite* ownSlice(int which) const;
  // Calls `apply` on the batch node's children, read again after the node's
  // own cascade (a child's hook may rebuild the sprite) and walked as a
  // retaining copy (a hook may remove them).
  template <class Apply>
  void forEachBatchChild(Apply apply);

  bool _spritesGenerated = false;
  // Inside updateWithBatchNode: one asked for from its callbacks is refused.
  bool _rebuilding = false;
  Rect _spriteRect;
  bool _spriteFrameRotated = false;
  Rect _capInsetsInternal;
  bool _positionsAreDirty = false;
  SpriteBatchNode* _scale9Image = nullptr;
  Sprite* _slices[9] = {};
  bool _opacityModifyRGB = false;
  Size _originalSize;
  Size _preferredSize;
  Rect _capInsets;
  float _insetLeft = 0;
  float _insetTop = 0;
  float _insetRight = 0;
  float _insetBottom = 0;
};

}  // namespace extension
}  // namespace vane
