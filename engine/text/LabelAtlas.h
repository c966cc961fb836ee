#pragma once
// A light label on the atlas node: one tile per byte of its string, laid side
// by side from a character map, without any layout. The director's
// statistics display is made of these.
#include <string>

#include "engine/scene/AtlasNode.h"
#include "engine/text/LabelProtocol.h"

namespace vane {

class LabelAtlas : public AtlasNode, public LabelProtocol {
 public:
  // Autoreleased, without a texture yet.
  static LabelAtlas* create();
  // Autoreleased, or null when the texture is null or a cell size below 1.
  static LabelAtlas* create(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                            int startChar);

  bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight, int startChar);

  void updateAtlasValues() override;
  void setString(const std::string& text) override;
  const std::string& getString() const override { return _string; }
  std::string description() const override;

 protected:
  LabelAtlas() = default;
  void updateColor() override;

  std::string _string;
  char _mapStartChar = 0;
};

}  // namespace vane
