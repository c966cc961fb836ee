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
// end of the line); empty when the key does not occur.
std::string valueToken(const std::string& line, const char* key) {
  size_t start = line.find(key);
  if (start == std::string::npos) return std::string();
  size_t end = line.find_first_of(" \t\r", start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Scans one value. A missing key leaves the field as it was; a value that is
// not wholly a number of the key's kind (trailing "\r" and tabs aside) is
// an error, since any value kept for it would be a guess.
template <typename T>
bool scanValue(const std::string& line, const char* key, const char* format, T& field) {
  std::string token = valueToken(line, key);
  if (token.empty()) return true;
  while (!token.empty() && (token.back() == '\r' || token.back() == '\t')) token.pop_back();
  const std::string withEnd = std::string(format) + "%n";
  T value{};
  int used = -1;
  if (std::sscanf(token.c_str(), withEnd.c_str(), &value, &used) != 1 || used != static_cast<int>(token.size())) {
    return false;
  }
  field = value;
  return true;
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
  bool ok;
  if (size >= 3 && std::memcmp(bytes, "BMF", 3) == 0) {
    ok = parseBinaryForm(bytes, size, fntFile);
  } else {
    ok = parseTextForm(std::string(reinterpret_cast<const char*>(bytes), size), fntFile);
  }
  if (ok && _commonHeight <= 0) {
    log("bitmap font %s: line height %d refused", fntFile.c_str(), _commonHeight);
    ok = false;
  }
  if (!ok) {
    delete _characterSet;
    _characterSet = nullptr;
  }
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

bool BMFontConfiguration::parseTextForm(const std::string& text, const std::string& fntFile) {
  size_t start = 0;
  int lineNumber = 0;
  bool valuesOk = true;
  // Records the first value that does not read; the file is refused.
  auto check = [&](bool ok, const char* key) {
    if (!ok && valuesOk) log("bitmap font %s: line %d: the value of %s is not a number", fntFile.c_str(), lineNumber, key);
    valuesOk = valuesOk && ok;
  };
  while (start < text.size() && valuesOk) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;

    if (startsWith(line, "info face")) {
      std::string token = valueToken(line, "padding=");
      int top, right, bottom, left;
      if (!token.empty() && std::sscanf(token.c_str(), "padding=%d,%d,%d,%d", &top, &right, &bottom, &left) == 4) {
        _padding.top = top;
        _padding.right = right;
        _padding.bottom = bottom;
        _padding.left = left;
      }
    } else if (startsWith(line, "common lineHeight")) {
      check(scanValue(line, "lineHeight=", "lineHeight=%d", _commonHeight), "lineHeight");
    } else if (startsWith(line, "page id")) {
      // Only page 0's image is drawn from, whatever order the pages come in.
      int id = -1;
      check(scanValue(line, "id=", "id=%d", id), "id");
      if (id != 0) continue;
      size_t open = line.find('"');
      size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
      if (close == std::string::npos) continue;
      setPageFile(line.substr(open + 1, close - open - 1), fntFile);
    } else if (startsWith(line, "chars c")) {
      continue;
    } else if (startsWith(line, "char")) {
      BMFontDef def;
      check(scanValue(line, "id=", "id=%u", def.charID), "id");
      check(scanValue(line, "x=", "x=%f", def.rect.origin.x), "x");
      check(scanValue(line, "y=", "y=%f", def.rect.origin.y), "y");
      check(scanValue(line, "width=", "width=%f", def.rect.size.width), "width");
      check(scanValue(line, "height=", "height=%f", def.rect.size.height), "height");
      check(scanValue(line, "xoffset=", "xoffset=%hd", def.xOffset), "xoffset");
      check(scanValue(line, "yoffset=", "yoffset=%hd", def.yOffset), "yoffset");
      check(scanValue(line, "xadvance=", "xadvance=%hd", def.xAdvance), "xadvance");
      if (valuesOk) addDefinition(def);
    } else if (startsWith(line, "kerning first")) {
      int first = 0, second = 0, amount = 0;
      check(scanValue(line, "first=", "first=%d", first), "first");
      check(scanValue(line, "second=", "second=%d", second), "second");
      check(scanValue(line, "amount=", "amount=%d", amount), "amount");
      if (valuesOk) _kernings[kerningKey(static_cast<uint32_t>(first), static_cast<uint32_t>(second))] = amount;
    }
  }
  return valuesOk;
}

bool BMFontConfiguration::parseBinaryForm(const unsigned char* bytes, size_t size, const std::string& fntFile) {
  // Every read stays inside its block, and every block inside the file.
  if (size < 4) {
    log("bitmap font %s: header too short", fntFile.c_str());
    return false;
  }
  // The block layouts read here are those of version 3; another version's
  // would be read by guesswork.
  if (bytes[3] != 3) {
    log("bitmap font %s: binary format version %u is not supported (only 3 is)", fntFile.c_str(), bytes[3]);
    return false;
  }
  size_t pos = 4;
  while (pos < size) {
    if (size - pos < 5) {
      log("bitmap font %s: block header cut off at %zu", fntFile.c_str(), pos);
      return false;
    }
    const unsigned type = bytes[pos];
    const uint32_t blockSize = readU32(bytes + pos + 1);
    pos += 5;
    if (blockSize > size - pos) {
      log("bitmap font %s: block %u claims %u bytes, %zu remain", fntFile.c_str(), type, blockSize, size - pos);
      return false;
    }
    const unsigned char* block = bytes + pos;
    switch (type) {
      case 1:  // info
        if (blockSize < 11) {
          log("bitmap font %s: info block of %u bytes", fntFile.c_str(), blockSize);
          return false;
        }
        _padding.top = block[7];
        _padding.right = block[8];
        _padding.bottom = block[9];
        _padding.left = block[10];
        break;
      case 2:  // common
        if (blockSize < 2) {
          log("bitmap font %s: common block of %u bytes", fntFile.c_str(), blockSize);
          return false;
        }
        _commonHeight = readU16(block);
        break;
      case 3: {  // pages: the first name is page 0's
        if (blockSize == 0) break;
        const void* terminator = std::memchr(block, 0, blockSize);
        if (!terminator) {
          log("bitmap font %s: page name without its end", fntFile.c_str());
          return false;
        }
        std::string name(reinterpret_cast<const char*>(block));
        if (!name.empty()) setPageFile(name, fntFile);
        break;
      }
      case 4:  // chars
        if (blockSize % kCharRecordSize != 0) {
          log("bitmap font %s: chars block of %u bytes", fntFile.c_str(), blockSize);
          return false;
        }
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
      case 5:  // kerning pairs
        if (blockSize % kKerningRecordSize != 0) {
          log("bitmap font %s: kerning block of %u bytes", fntFile.c_str(), blockSize);
          return false;
        }
        for (size_t r = 0; r < blockSize / kKerningRecordSize; ++r) {
          const unsigned char* record = block + r * kKerningRecordSize;
          _kernings[kerningKey(readU32(record), readU32(record + 4))] = readI16(record + 8);
        }
        break;
      default:
        break;
    }
    pos += blockSize;
  }
  return true;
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
