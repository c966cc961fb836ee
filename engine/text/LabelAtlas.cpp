/*
 * Builds a fixed-cell text label on the atlas node, where each byte of the string picks one cell
 * of a character-map texture, counted from the start character, and becomes one quad laid left to
 * right. setString grows the atlas capacity when needed, stores the text and calls
 * updateAtlasValues. updateAtlasValues writes texture coordinates, positions and colour into the
 * atlas quads, and updateColor later rewrites only the colours. Positions and the content size are
 * in points, while texture coordinates use cell sizes scaled to pixels.
 */
#include "engine/text/LabelAtlas.h"

#include <algorithm>

#include "engine/foundation/EngineUtils.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/text/TextServices.h"

namespace vane {

LabelAtlas* LabelAtlas::create() {
  auto* label = new LabelAtlas();
  label->autorelease();
  return label;
}

LabelAtlas* LabelAtlas::create(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                               int startChar) {
  auto* label = new LabelAtlas();
  if (!label->initWithString(text, texture, itemWidth, itemHeight, startChar)) {
    // Deleted directly because autorelease has not been called on it yet.
    delete label;
    return nullptr;
  }
  label->autorelease();
  return label;
}

bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startChar) {
  if (!AtlasNode::initWithTexture(texture, itemWidth, itemHeight, static_cast<int>(text.size()))) return false;
  _mapStartChar = static_cast<char>(startChar);
  // Re-stored below even when equal: the quads are built on the first set.
  _string.clear();
  setString(text);
  return true;
}

void LabelAtlas::setString(const std::string& text) {
  const ssize_t length = static_cast<ssize_t>(text.size());
  // Capacity only grows: a shorter string keeps the larger buffer.
  if (_textureAtlas && length > _textureAtlas->getCapacity()) _textureAtlas->resizeCapacity(length);
  _string = text;
  updateAtlasValues();
  // The content size is in points: four letters with 16 by 24 cells give 64 by 24.
  setContentSize(Size(static_cast<float>(length * _itemWidth), static_cast<float>(_itemHeight)));
  _quadsToDraw = length;
}

void LabelAtlas::updateAtlasValues() {
  // Nothing is written until the atlas node has a texture atlas and a count of cells per row.
  if (_itemsPerRow == 0 || !_textureAtlas) return;
  Texture2D* texture = _textureAtlas->getTexture();
  if (!texture) return;
  const ssize_t length = static_cast<ssize_t>(_string.size());
  // A failed resize leaves fewer slots than letters: never write past them.
  const ssize_t count = std::min(length, _textureAtlas->getCapacity());
  const float textureWide = static_cast<float>(texture->getPixelsWide());
  const float textureHigh = static_cast<float>(texture->getPixelsHigh());
  const float scale = _ignoreContentScaleFactor ? 1.0f : TextServices::contentScaleFactor();
  const float cellWidth = _itemWidth * scale;
  const float cellHeight = _itemHeight * scale;
  const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);

  PosColorTexQuad* quads = _textureAtlas->getQuads();
  for (ssize_t i = 0; i < count; ++i) {
    // The mask wraps bytes below the start character: with start '0' (48), '5' gives index 5,
    // while a space (32) gives -16 & 0xFF = 240.
    const int index = (static_cast<unsigned char>(_string[i]) - static_cast<unsigned char>(_mapStartChar)) & 0xFF;
    const int column = index % _itemsPerRow;
    const int row = index / _itemsPerRow;
    // Texture coordinates use pixel-scaled cells: at scale 2, a 16-point cell is 32 pixels, so
    // column 5 of a 512-pixel texture spans 160/512 = 0.3125 to 0.375.
    const float left = column * cellWidth / textureWide;
    const float right = left + cellWidth / textureWide;
    // Rows count down from the top of the texture, so top is the smaller coordinate.
    const float top = row * cellHeight / textureHigh;
    const float bottom = top + cellHeight / textureHigh;

    PosColorTexQuad& quad = quads[i];
    quad.tl.texCoords = Tex2F{left, top};
    quad.tr.texCoords = Tex2F{right, top};
    quad.bl.texCoords = Tex2F{left, bottom};
    quad.br.texCoords = Tex2F{right, bottom};
    // Vertices stay in points: each letter sits one cell to the right of the last, with its bottom
    // at 0 and its top at the cell height.
    const float x0 = static_cast<float>(i * _itemWidth);
    const float x1 = static_cast<float>((i + 1) * _itemWidth);
    quad.bl.vertices = Vec3(x0, 0, 0);
    quad.br.vertices = Vec3(x1, 0, 0);
    quad.tl.vertices = Vec3(x0, static_cast<float>(_itemHeight), 0);
    quad.tr.vertices = Vec3(x1, static_cast<float>(_itemHeight), 0);
    quad.tl.colors = quad.tr.colors = quad.bl.colors = quad.br.colors = color;
  }
  // Grows the atlas's quad total to cover the letters just written so that they are drawn. It
  // never shrinks the total here.
  if (count > 0) {
    _textureAtlas->setDirty(true);
    const ssize_t total = _textureAtlas->getTotalQuads();
    if (total < count) _textureAtlas->increaseTotalQuadsWith(count - total);
  }
}

void LabelAtlas::updateColor() {
  if (!_textureAtlas) return;
  const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
  PosColorTexQuad* quads = _textureAtlas->getQuads();
  // Only quads that both exist in the atlas and belong to the string are recoloured.
  const ssize_t count = std::min(static_cast<ssize_t>(_string.size()), _textureAtlas->getTotalQuads());
  for (ssize_t i = 0; i < count; ++i) {
    quads[i].tl.colors = quads[i].tr.colors = quads[i].bl.colors = quads[i].br.colors = color;
    _textureAtlas->updateQuad(&quads[i], i);
  }
}

std::string LabelAtlas::description() const {
  return formatText("<LabelAtlas | Tag = %d, Label = '%s'>", getTag(), _string.c_str());
}

}  // namespace vane
