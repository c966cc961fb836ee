#include "engine/text/BMFontConfiguration.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/Data.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/TeardownHooks.h"

namespace vane {

namespace {

using ConfigurationCache = std::unordered_map<std::string, BMFontConfiguration*>;
ConfigurationCache* s_configurations = nullptr;

// The text from the first occurrence of `key` up to the next space (or the
// end of the line); empty when the key does not occur. A tab or "\r" ends a
// value too: tools write both between and after values.
std::string valueToken(const std::string& line, const char* key) {
  size_t start = line.find(key);
  if (start == std::string::npos) return std::string();
  size_t end = line.find_first_of(" \t\r", start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Scans one value with the key's format. A key that does not occur leaves the
// field as it was, and so does a value that does not scan (logged once, with
// the file and the key).
template <typename T>
void scanValue(const std::string& line, const char* key, const char* format, T& field, const std::string& fntFile) {
  std::string token = valueToken(line, key);
  if (token.empty()) return;
  T value{};
  if (std::sscanf(token.c_str(), format, &value) == 1) {
    field = value;
  } else {
    log("bitmap font %s: the value of %s does not read; the field keeps its value", fntFile.c_str(), key);
  }
}

bool startsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// Little-endian reads; callers have checked the bounds.
uint16_t readU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t readI16(const unsigned char* p) { return static_cast<int16_t>(readU16(p)); }
uint32_t readU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t kCharRecordSize = 20;
constexpr size_t kKerningRecordSize = 10;

}  // namespace

BMFontConfiguration* BMFontConfiguration::getOrLoad(const std::string& fntFile) {
  if (!s_configurations) {
    s_configurations = new ConfigurationCache();
    s_configurations->max_load_factor(1.0f);
  }
  auto it = s_configurations->find(fntFile);
  if (it != s_configurations->end()) return it->second;
  BMFontConfiguration* configuration = create(fntFile);
  if (configuration) {
    configuration->retain();
    (*s_configurations)[fntFile] = configuration;
  }
  return configuration;
}

BMFontConfiguration* BMFontConfiguration::create(const std::string& fntFile) {
  auto* configuration = new BMFontConfiguration();
  if (!configuration->parseConfigFile(fntFile)) {
    delete configuration;
    return nullptr;
  }
  configuration->autorelease();
  return configuration;
}

BMFontConfiguration* BMFontConfiguration::createWithData(const unsigned char* bytes, size_t size,
                                                         const std::string& fntFile) {
  auto* configuration = new BMFontConfiguration();
  if (!configuration->parseData(bytes, size, fntFile)) {
    delete configuration;
    return nullptr;
  }
  configuration->autorelease();
  return configuration;
}

void BMFontConfiguration::removeFromCache(const std::string& fntFile) {
  if (!s_configurations) return;
  auto it = s_configurations->find(fntFile);
  if (it == s_configurations->end()) return;
  BMFontConfiguration* configuration = it->second;
  s_configurations->erase(it);
  configuration->release();
}

namespace {
// Dropped when the director is purged.
const TeardownHook kTeardown(TeardownStage::kBitmapFonts, [] { BMFontConfiguration::purgeCache(); });
}  // namespace

void BMFontConfiguration::purgeCache() {
  if (!s_configurations) return;
  for (auto& entry : *s_configurations) entry.second->release();
  delete s_configurations;
  s_configurations = nullptr;
}

size_t BMFontConfiguration::getCacheSize() { return s_configurations ? s_configurations->size() : 0; }

BMFontConfiguration::~BMFontConfiguration() {
  _fontDefs.clear();
  _kernings.clear();
  _atlasName.clear();
  delete _characterSet;
}

std::set<uint32_t>* BMFontConfiguration::parseConfigFile(const std::string& fntFile) {
  FileUtils* files = FileUtils::getInstance();
  std::string fullPath = files->fullPathForFilename(fntFile);
  Data data = files->getDataFromFile(fullPath);
  if (data.isNull()) {
    log("bitmap font: cannot read %s", fntFile.c_str());
    return nullptr;
  }
  return parseData(data.getBytes(), static_cast<size_t>(data.getSize()), fntFile);
}

std::set<uint32_t>* BMFontConfiguration::parseData(const unsigned char* bytes, size_t size,
                                                   const std::string& fntFile) {
  if (!bytes || size == 0) return nullptr;
  delete _characterSet;
  _characterSet = new std::set<uint32_t>();
  // Both readers keep whatever they read; a line height of 0 (or below) is
  // kept too, and the font's atlas refuses it.
  if (size >= 3 && std::memcmp(bytes, "BMF", 3) == 0) {
    parseBinaryForm(bytes, size, fntFile);
  } else {
    parseTextForm(std::string(reinterpret_cast<const char*>(bytes), size), fntFile);
  }
  reportKerningsLeftOut(fntFile);
  return _characterSet;
}

void BMFontConfiguration::addDefinition(const BMFontDef& def) {
  _fontDefIndex[def.charID] = _fontDefs.size();
  _fontDefs.push_back(def);
  _characterSet->insert(def.charID);
}

void BMFontConfiguration::setPageFile(const std::string& name, const std::string& fntFile) {
  _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(name, fntFile);
}

void BMFontConfiguration::parseTextForm(const std::string& text, const std::string& fntFile) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;

    if (startsWith(line, "info face")) {
      const std::string token = valueToken(line, "padding=");
      if (token.empty()) continue;
      // The values that scan are stored, in the file's order.
      int values[4] = {_padding.top, _padding.right, _padding.bottom, _padding.left};
      const int read =
          std::sscanf(token.c_str(), "padding=%d,%d,%d,%d", &values[0], &values[1], &values[2], &values[3]);
      if (read != 4) log("bitmap font %s: the value of padding= does not read whole", fntFile.c_str());
      _padding.top = values[0];
      _padding.right = values[1];
      _padding.bottom = values[2];
      _padding.left = values[3];
    } else if (startsWith(line, "common lineHeight")) {
      scanValue(line, "lineHeight=", "lineHeight=%d", _commonHeight, fntFile);
    } else if (startsWith(line, "page id")) {
      // The name between the line's first two double quotes; a later page
      // line replaces an earlier one.
      const size_t open = line.find('"');
      const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
      if (close == std::string::npos) continue;
      setPageFile(line.substr(open + 1, close - open - 1), fntFile);
    } else if (startsWith(line, "chars c")) {
      continue;
    } else if (startsWith(line, "char")) {
      BMFontDef def;
      scanValue(line, "id=", "id=%u", def.charID, fntFile);
      scanValue(line, "x=", "x=%f", def.rect.origin.x, fntFile);
      scanValue(line, "y=", "y=%f", def.rect.origin.y, fntFile);
      scanValue(line, "width=", "width=%f", def.rect.size.width, fntFile);
      scanValue(line, "height=", "height=%f", def.rect.size.height, fntFile);
      scanValue(line, "xoffset=", "xoffset=%hd", def.xOffset, fntFile);
      scanValue(line, "yoffset=", "yoffset=%hd", def.yOffset, fntFile);
      scanValue(line, "xadvance=", "xadvance=%hd", def.xAdvance, fntFile);
      addDefinition(def);
    } else if (startsWith(line, "kerning first")) {
      int first = 0, second = 0, amount = 0;
      scanValue(line, "first=", "first=%d", first, fntFile);
      scanValue(line, "second=", "second=%d", second, fntFile);
      scanValue(line, "amount=", "amount=%d", amount, fntFile);
      addKerning(static_cast<uint32_t>(first), static_cast<uint32_t>(second), amount);
    }
  }
}

void BMFontConfiguration::addKerning(uint32_t first, uint32_t second, int amount) {
  // A pair is looked up by two UTF-16 units; an id above 0xFFFF (or a
  // negative one) would be cut to share another pair's key.
  if (first > 0xFFFF || second > 0xFFFF) {
    ++_kerningsLeftOut;
    return;
  }
  _kernings[kerningKey(first, second)] = amount;
}

void BMFontConfiguration::reportKerningsLeftOut(const std::string& fntFile) {
  if (_kerningsLeftOut == 0) return;
  log("bitmap font %s: %zu kerning pairs of ids above 0xFFFF left out", fntFile.c_str(), _kerningsLeftOut);
  _kerningsLeftOut = 0;
}

void BMFontConfiguration::parseBinaryForm(const unsigned char* bytes, size_t size, const std::string& fntFile) {

  // Any version byte is read with the one block layout there is. Every read
  // stays inside its block and every block inside the file: a block that
  // claims more than remains, or a header cut off, ends the reading and
  // what was read stays.
  size_t pos = 4;
  while (pos < size) {
    if (size - pos < 5) {
      log("bitmap font %s: block header cut off at %zu; reading ends", fntFile.c_str(), pos);
      return;
    }
    const unsigned type = bytes[pos];
    const uint32_t blockSize = readU32(bytes + pos + 1);
    pos += 5;
    if (blockSize > size - pos) {
      log("bitmap font %s: block %u claims %u bytes, %zu remain; reading ends", fntFile.c_str(), type, blockSize,
          size - pos);
      return;
    }
    const unsigned char* block = bytes + pos;
    switch (type) {
      case 1:  // info: padding up, right, down, left at 7-10; fields past the block stay
        if (blockSize > 7) _padding.top = block[7];
        if (blockSize > 8) _padding.right = block[8];
        if (blockSize > 9) _padding.bottom = block[9];
        if (blockSize > 10) _padding.left = block[10];
        break;
      case 2:  // common
        if (blockSize >= 2) _commonHeight = readU16(block);
        break;
      case 3: {  // pages: the first name is page 0's; it ends at its zero or the block's end
        const void* terminator = std::memchr(block, 0, blockSize);
        const size_t length =
            terminator ? static_cast<size_t>(static_cast<const unsigned char*>(terminator) - block) : blockSize;
        if (length > 0) setPageFile(std::string(reinterpret_cast<const char*>(block), length), fntFile);
        break;
      }
      case 4:  // chars: whole records only
        for (size_t r = 0; r < blockSize / kCharRecordSize; ++r) {
          const unsigned char* record = block + r * kCharRecordSize;
          BMFontDef def;
          def.charID = readU32(record);
          def.rect.setRect(readU16(record + 4), readU16(record + 6), readU16(record + 8), readU16(record + 10));
          def.xOffset = readI16(record + 12);
          def.yOffset = readI16(record + 14);
          def.xAdvance = readI16(record + 16);
          addDefinition(def);
        }
        break;
      case 5:  // kerning pairs: whole records only
        for (size_t r = 0; r < blockSize / kKerningRecordSize; ++r) {
          const unsigned char* record = block + r * kKerningRecordSize;
          addKerning(readU32(record), readU32(record + 4), readI16(record + 8));
        }
        break;
      default:
        break;
    }
    pos += blockSize;
  }
}

bool BMFontConfiguration::getFontDefinition(uint32_t id, BMFontDef& out) const {
  auto it = _fontDefIndex.find(id);
  if (it == _fontDefIndex.end()) return false;
  out = _fontDefs[it->second];
  return true;
}

int BMFontConfiguration::getKerningAmount(uint32_t first, uint32_t second) const {
  if (_kernings.empty()) return 0;
  auto it = _kernings.find(kerningKey(first, second));
  return it == _kernings.end() ? 0 : it->second;
}

std::string BMFontConfiguration::description() const {
  return formatText("<BMFontConfiguration = %u | Glyphs:%zu Kernings:%zu | Image = %s>", getObjectId(),
                    _fontDefs.size(), _kernings.size(), _atlasName.c_str());
}

}  // namespace vane
