/*
 * Draws tiles cut from one texture through a texture atlas, sending one quad command per draw.
 * Setup checks the tile size, builds the atlas and takes blending and colour handling from the
 * texture's alpha. It then counts how many tiles fit. When opacity modifies RGB, the colour given
 * is stored unscaled and shown multiplied by the displayed opacity.
 */
#include "engine/scene/AtlasNode.h"

#include <algorithm>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"

namespace vane {

AtlasNode::~AtlasNode() {
  safeRelease(_textureAtlas);
}

bool AtlasNode::initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender) {
  // A tile of no size would divide by zero when the grid is measured.
  if (!texture || tileWidth < 1 || tileHeight < 1 || itemsToRender < 0) {
    log("atlas node: refused texture %p with tiles %dx%d", static_cast<void*>(texture), tileWidth, tileHeight);
    return false;
  }
  _itemWidth = tileWidth;
  _itemHeight = tileHeight;
  _colorUnmodified = Color3B::WHITE;
  _isOpacityModifyRGB = true;
  _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

  auto* atlas = new TextureAtlas();
  // On failure the new atlas is freed and any earlier atlas stays.
  if (!atlas->initWithTexture(texture, itemsToRender)) {
    atlas->release();
    return false;
  }
  // Releasing the old atlas lets init run again on the same node.
  safeRelease(_textureAtlas);
  _textureAtlas = atlas;

  // The blend stays premultiplied unless the texture lacks premultiplied alpha.
  updateBlendFunc();
  _isOpacityModifyRGB = texture->hasPremultipliedAlpha();
  calculateMaxItems();
  _quadsToDraw = itemsToRender;

  setGLProgramState(GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
  return true;
}

void AtlasNode::calculateMaxItems() {
  Texture2D* texture = getTexture();
  if (!texture || _itemWidth < 1 || _itemHeight < 1) return;
  Size size = texture->getContentSize();
  // Ignoring the content scale measures in pixels instead of points.
  if (_ignoreContentScaleFactor) size = Size(texture->getPixelsWide(), texture->getPixelsHigh());
  // Partial tiles are dropped. A 256x64 texture with 32x16 tiles gives 4 per column and 8 per row.
  _itemsPerColumn = static_cast<int>(size.height / _itemHeight);
  _itemsPerRow = static_cast<int>(size.width / _itemWidth);
}

void AtlasNode::updateBlendFunc() {
  Texture2D* texture = getTexture();
  if (texture && !texture->hasPremultipliedAlpha()) _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

Texture2D* AtlasNode::getTexture() const { return _textureAtlas ? _textureAtlas->getTexture() : nullptr; }

void AtlasNode::setTexture(Texture2D* texture) {
  if (!_textureAtlas) return;
  _textureAtlas->setTexture(texture);
  updateBlendFunc();
  // A null texture turns colour scaling off.
  _isOpacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
  if (!renderer || !_textureAtlas || _quadsToDraw <= 0) return;
  // No more quads are drawn than the atlas holds.
  const ssize_t count = std::min(_quadsToDraw, _textureAtlas->getTotalQuads());
  if (count <= 0) return;
  // Read through the atlas at render time: a text that grows after the visit
  // moves the quads.
  _quadCommand.init(_globalZOrder, _textureAtlas, _glProgramState, _blendFunc, count, transform);
  renderer->addCommand(&_quadCommand, this);
}

// Returns the colour as given, not the opacity-scaled one.
const Color3B& AtlasNode::getColor() const { return _isOpacityModifyRGB ? _colorUnmodified : _realColor; }

void AtlasNode::setColor(const Color3B& color) {
  _colorUnmodified = color;
  Color3B shown = color;
  if (_isOpacityModifyRGB) {
    // Scaled in integer math. Red 200 at opacity 128 shows as 200*128/255 = 100.
    shown.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
    shown.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
    shown.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
  }
  Node::setColor(shown);
}

void AtlasNode::setOpacity(uint8_t opacity) {
  Node::setOpacity(opacity);
  // Reapplies the stored colour so the shown RGB follows the new opacity.
  if (_isOpacityModifyRGB) setColor(_colorUnmodified);
}

void AtlasNode::setOpacityModifyRGB(bool modify) {
  // The colour is read before the mode changes, so it is reapplied under the new mode.
  const Color3B kept = getColor();
  _isOpacityModifyRGB = modify;
  setColor(kept);
}

}  // namespace vane
