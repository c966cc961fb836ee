#pragma once
// A run of equally sized tiles cut from one texture, held as quads in the
// node's own texture atlas and drawn with one quad command. The base leaves
// the quads empty; subclasses (the atlas label) fill them in updateAtlasValues.
#include "engine/foundation/Color.h"
#include "engine/rendering/QuadCommand.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

namespace vane {

class TextureAtlas;

class AtlasNode : public Node, public TextureProtocol {
 public:
  // False when the texture is null, a tile size is below 1 or the atlas
  // cannot be made.
  bool initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender);

  virtual void updateAtlasValues() {}
  Texture2D* getTexture() const override;
  void setTexture(Texture2D* texture) override;
  void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
  const BlendFunc& getBlendFunc() const override { return _blendFunc; }

  void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
  void setOpacity(uint8_t opacity) override;
  // The colour as set; the node's real colour holds it premultiplied.
  const Color3B& getColor() const override;
  void setColor(const Color3B& color) override;
  void setOpacityModifyRGB(bool modify) override;
  bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }

  // Measure the texture in pixels rather than points; set before init.
  void setIgnoreContentScaleFactor(bool ignore) { _ignoreContentScaleFactor = ignore; }
  TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
  ssize_t getQuadsToDraw() const { return _quadsToDraw; }
  void setQuadsToDraw(ssize_t count) { _quadsToDraw = count; }
  int getItemsPerRow() const { return _itemsPerRow; }
  int getItemsPerColumn() const { return _itemsPerColumn; }

 protected:
  AtlasNode() = default;
  ~AtlasNode() override;

  void calculateMaxItems();
  void updateBlendFunc();

  int _itemsPerRow = 0;
  int _itemsPerColumn = 0;
  int _itemWidth = 0;
  int _itemHeight = 0;
  Color3B _colorUnmodified = Color3B::BLACK;
  TextureAtlas* _textureAtlas = nullptr;
  bool _isOpacityModifyRGB = false;
  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  ssize_t _quadsToDraw = 0;
  bool _ignoreContentScaleFactor = false;
  QuadCommand _quadCommand;
};

}  // namespace vane
