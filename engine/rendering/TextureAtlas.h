#pragma once
// An array of quads that all sample one texture, with their index array and
// GL buffers; any leading run of them draws with one glDrawElements. Batch
// nodes, atlas nodes and labels keep their quads here. Main thread only.
#include <sys/types.h>

#include <string>

#include "engine/foundation/Ref.h"
#include "engine/gl/GLExtensions.h"
#include "engine/rendering/RenderTypes.h"

namespace vane {

class Texture2D;

class TextureAtlas : public Ref {
 public:
  // Indices are 16-bit: beyond this many quads the vertex numbers would wrap
  // and later quads would draw earlier ones' vertices.
  static constexpr ssize_t MAX_QUADS = 16384;

  static TextureAtlas* createWithTexture(Texture2D* texture, ssize_t capacity);

  TextureAtlas();
  ~TextureAtlas() override;

  virtual std::string description() const;

  // Capacities above MAX_QUADS are cut to it (logged). False when the memory
  // cannot be had or the capacity is negative.
  bool initWithTexture(Texture2D* texture, ssize_t capacity);

  ssize_t getTotalQuads() const { return _totalQuads; }
  ssize_t getCapacity() const { return _capacity; }
  Texture2D* getTexture() const { return _texture; }
  void setTexture(Texture2D* texture);

  // The quads for writing in place; marks the atlas dirty.
  PosColorTexQuad* getQuads();
  const PosColorTexQuad* getQuadsConst() const { return _quads; }

  // The index checks below refuse (logged, false) what would write outside
  // the slots or leave a gap in the quads in use.

  // Copies into slot `index` (below the capacity); the quads in use grow to cover it.
  bool updateQuad(const PosColorTexQuad* quad, ssize_t index);
  // Shifts the quads from `index` (at most the total) up one slot; needs a free slot.
  bool insertQuad(const PosColorTexQuad* quad, ssize_t index);
  // Shifts the quads after `index` (below the total) down one slot.
  bool removeQuadAtIndex(ssize_t index);
  void removeAllQuads() { _totalQuads = 0; }
  // Adds `amount` quads in use, kept within the capacity.
  void increaseTotalQuadsWith(ssize_t amount);
  // Exchanges two quads in use.
  bool swapQuads(ssize_t first, ssize_t second);

  // Cut to MAX_QUADS. The quads in use shrink with the capacity; added slots
  // are zeroed. On allocation failure the atlas is left empty (capacity 0), false.
  bool resizeCapacity(ssize_t newCapacity);

  void drawQuads();
  // Quads [start, start + count); a range beyond the quads in use is refused.
  void drawNumberOfQuads(ssize_t count, ssize_t start);

  bool isDirty() const { return _dirty; }
  void setDirty(bool dirty) { _dirty = dirty; }

 private:
  void setupIndices();
  void setupVBOandVAO();
  void setupVAO();
  void setupVBO();
  void freeMemory();

  GLushort* _indices = nullptr;
  GLuint _VAOname = 0;
  unsigned _vaoGeneration = 0;  // the context generation the object was made in
  GLuint _buffersVBO[2] = {0, 0};
  bool _dirty = false;
  ssize_t _totalQuads = 0;
  ssize_t _capacity = 0;
  Texture2D* _texture = nullptr;
  PosColorTexQuad* _quads = nullptr;
};

}  // namespace vane
