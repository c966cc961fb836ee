#pragma once
// What nodes that draw a texture have in common: their texture and the blend
// pair they draw it with. Premultiplied textures blend with
// BlendFunc::ALPHA_PREMULTIPLIED, plain ones with ALPHA_NON_PREMULTIPLIED.
#include "engine/rendering/RenderTypes.h"

namespace vane {

class Texture2D;

class BlendProtocol {
 public:
  virtual ~BlendProtocol() {}
  virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
  virtual const BlendFunc& getBlendFunc() const = 0;
};

class TextureProtocol : public BlendProtocol {
 public:
  ~TextureProtocol() override {}
  virtual Texture2D* getTexture() const = 0;
  virtual void setTexture(Texture2D* texture) = 0;
};

}  // namespace vane
