#pragma once
// Records of editor animation data: the per-bone frame record with its
// difference operation, and the named armature, animation and texture
// entries the data manager keeps.
#include <string>

#include "engine/foundation/Color.h"
#include "engine/foundation/Ref.h"

namespace editordata {

class BaseData : public vane::Ref {
 public:
  BaseData() = default;

  // Copies every field.
  virtual void copy(const BaseData* other);
  // this = to - from (see the notes in the source); `limit` keeps each skew
  // within one turn either way.
  virtual void subtract(BaseData* from, BaseData* to, bool limit);
  virtual void setColor(const vane::Color4B& color);
  virtual vane::Color4B getColor();

  float x = 0.0f;
  float y = 0.0f;
  int zOrder = 0;
  // Radians.
  float skewX = 0.0f;
  float skewY = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float tweenRotate = 0.0f;
  bool isUseColorInfo = false;
  int a = 255;
  int r = 255;
  int g = 255;
  int b = 255;
};

// A named entry of editor data; nothing in this system fills one.
class NamedData : public vane::Ref {
 public:
  explicit NamedData(const std::string& entryName) : name(entryName) {}
  std::string name;
};

class ArmatureData : public NamedData {
 public:
  using NamedData::NamedData;
};

class AnimationData : public NamedData {
 public:
  using NamedData::NamedData;
};

class TextureData : public NamedData {
 public:
  using NamedData::NamedData;
};

}  // namespace editordata
