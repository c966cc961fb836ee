#pragma once
// A bitmap-font description (".fnt", text form or the binary form starting
// with "BMF"): the characters' rectangles on the page image, their offsets and
// advances, and the kerning pairs. Configurations are cached per path.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/Rect.h"
#include "engine/foundation/Ref.h"

namespace vane {

struct BMFontDef {
  uint32_t charID = 0;
  Rect rect;  // pixels on the page image
  int16_t xOffset = 0;
  int16_t yOffset = 0;
  int16_t xAdvance = 0;
};

struct BMFontPadding {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

class BMFontConfiguration : public Ref {
 public:
  // The cached configuration for exactly this path string, else a new one
  // stored in the cache; null when the file cannot be read or is empty.
  // Not retained for the caller.
  static BMFontConfiguration* getOrLoad(const std::string& fntFile);
  // Autoreleased, or null.
  static BMFontConfiguration* create(const std::string& fntFile);
  // From bytes already in memory; `fntFile` only places the page image.
  static BMFontConfiguration* createWithData(const unsigned char* bytes, size_t size, const std::string& fntFile);

  // Drops one path from the cache (releasing the cache's reference).
  static void removeFromCache(const std::string& fntFile);
  static void purgeCache();
  static size_t getCacheSize();

  ~BMFontConfiguration() override;

  // Null when the file cannot be read or is empty; the set is owned by the
  // configuration.
  std::set<uint32_t>* parseConfigFile(const std::string& fntFile);

  int getCommonHeight() const { return _commonHeight; }
  const BMFontPadding& getPadding() const { return _padding; }
  const std::string& getAtlasName() const { return _atlasName; }
  const std::set<uint32_t>* getCharacterSet() const { return _characterSet; }
  // In the order of the file (a later duplicate id follows the earlier one).
  const std::vector<BMFontDef>& getFontDefinitions() const { return _fontDefs; }
  bool getFontDefinition(uint32_t id, BMFontDef& out) const;
  bool hasKernings() const { return !_kernings.empty(); }
  size_t getKerningCount() const { return _kernings.size(); }
  int getKerningAmount(uint32_t first, uint32_t second) const;
  static uint32_t kerningKey(uint32_t first, uint32_t second) { return (first << 16) | (second & 0xFFFFu); }

  std::string description() const;

 private:
  BMFontConfiguration() = default;
  std::set<uint32_t>* parseData(const unsigned char* bytes, size_t size, const std::string& fntFile);
  void addKerning(uint32_t first, uint32_t second, int amount);
  void reportKerningsLeftOut(const std::string& fntFile);
  void parseTextForm(const std::string& text, const std::string& fntFile);
  void parseBinaryForm(const unsigned char* bytes, size_t size, const std::string& fntFile);
  void addDefinition(const BMFontDef& def);
  void setPageFile(const std::string& name, const std::string& fntFile);

  std::vector<BMFontDef> _fontDefs;
  std::unordered_map<uint32_t, size_t> _fontDefIndex;
  int _commonHeight = 0;
  BMFontPadding _padding;
  std::unordered_map<uint32_t, int> _kernings;
  size_t _kerningsLeftOut = 0;  // pairs refused while reading, told once per file
  std::string _atlasName;
  std::set<uint32_t>* _characterSet = nullptr;
};

}  // namespace vane
