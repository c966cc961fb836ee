#include "engine/platform/host/PlistIO.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <plist/plist.h>
#include <unistd.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/FileIO.h"
#include "engine/platform/host/PlistShape.h"

namespace vane {
namespace host {

namespace {

using tinyxml2::XMLComment;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;
using tinyxml2::XMLText;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool onlySpace(const char* text) {
  for (; *text; ++text) {
    if (!isSpace(*text)) return false;
  }
  return true;
}

// Numbers in a property list never depend on the user's locale.
locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Decimal (or 0x-prefixed hexadecimal) integer of up to 64 bits; only the
// low 32 bits are kept, as the engine's integers are 32 bits wide.
bool parseInteger(const std::string& raw, int* out) {
  const std::string text = trimBlanks(raw);
  if (text.empty()) return false;
  size_t pos = 0;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') {
    negative = text[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (text.size() - pos > 2 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  if (pos >= text.size()) return false;
  uint64_t magnitude = 0;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  auto result = std::from_chars(first, last, magnitude, base);
  if (result.ec != std::errc() || result.ptr != last) return false;
  const uint64_t bits = negative ? (~magnitude + 1) : magnitude;
  *out = static_cast<int32_t>(static_cast<uint32_t>(bits & 0xffffffffu));
  return true;
}

bool parseReal(const std::string& raw, double* out) {
  const std::string text = trimBlanks(raw);
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const locale_t c = cLocale();
  double value = c ? strtod_l(text.c_str(), &end, c) : std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  // Overflow gives an infinity and underflow a tiny value, as other readers do.
  *out = value;
  return true;
}

class Reader {
 public:
  const std::string& error() const { return _error; }

  // Converts one value element. `keep` is false for entries that have no
  // engine counterpart (data, date); false on malformed input.
  bool value(const XMLElement* e, DataValue* out, bool* keep) {
    *keep = true;
    const char* name = e->Name();
    if (std::strcmp(name, "dict") == 0) return dict(e, out);
    if (std::strcmp(name, "array") == 0) return array(e, out);
    std::string text;
    if (std::strcmp(name, "string") == 0) {
      if (!textOf(e, &text)) return false;
      *out = DataValue(text);
      return true;
    }
    if (std::strcmp(name, "integer") == 0) {
      int v = 0;
      if (!textOf(e, &text)) return false;
      if (!parseInteger(text, &v)) return fail("bad <integer> \"" + text + "\"", e);
      *out = DataValue(v);
      return true;
    }
    if (std::strcmp(name, "real") == 0) {
      double v = 0;
      if (!textOf(e, &text)) return false;
      if (!parseReal(text, &v)) return fail("bad <real> \"" + text + "\"", e);
      *out = DataValue(v);
      return true;
    }
    if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
      if (e->FirstChildElement()) return fail(std::string("<") + name + "> holds elements", e);
      *out = DataValue(name[0] == 't');
      return true;
    }
    if (std::strcmp(name, "data") == 0 || std::strcmp(name, "date") == 0) {
      if (!textOf(e, &text)) return false;
      *keep = false;
      return true;
    }
    return fail(std::string("unknown element <") + name + ">", e);
  }

  bool fail(const std::string& why, const XMLNode* at) {
    if (_error.empty()) {
      _error = why;
      if (at) _error += " at line " + std::to_string(at->GetLineNum());
    }
    return false;
  }

 private:
  // The text of a scalar element: its text and CDATA children joined,
  // comments left out. An element inside is malformed.
  bool textOf(const XMLElement* e, std::string* out) {
    out->clear();
    for (const XMLNode* n = e->FirstChild(); n; n = n->NextSibling()) {
      if (const XMLText* t = n->ToText()) {
        *out += t->Value();
      } else if (n->ToComment()) {
        continue;
      } else {
        return fail(std::string("unexpected content inside <") + e->Name() + ">", n);
      }
    }
    return true;
  }

  // Child elements of a container, with comments and whitespace skipped.
  // Anything else between them is malformed.
  bool nextElement(const XMLNode* from, const XMLElement* parent, const XMLElement** out) {
    for (const XMLNode* n = from; n; n = n->NextSibling()) {
      if (const XMLElement* e = n->ToElement()) {
        *out = e;
        return true;
      }
      if (n->ToComment()) continue;
      const XMLText* t = n->ToText();
      if (t && !t->CData() && onlySpace(t->Value())) continue;
      return fail(std::string("stray text inside <") + parent->Name() + ">", n);
    }
    *out = nullptr;
    return true;
  }

  bool dict(const XMLElement* e, DataValue* out) {
    ValueMap map;
    const XMLElement* keyElement = nullptr;
    if (!nextElement(e->FirstChild(), e, &keyElement)) return false;
    while (keyElement) {
      if (std::strcmp(keyElement->Name(), "key") != 0) {
        return fail(std::string("<") + keyElement->Name() + "> where a <key> belongs", keyElement);
      }
      std::string key;
      if (!textOf(keyElement, &key)) return false;
      const XMLElement* valueElement = nullptr;
      if (!nextElement(keyElement->NextSibling(), e, &valueElement)) return false;
      if (!valueElement) return fail("<key> \"" + key + "\" without a value", keyElement);
      DataValue v;
      bool keep = true;
      if (!value(valueElement, &v, &keep)) return false;
      // A repeated key keeps its last value.
      if (keep) map[key] = std::move(v);
      if (!nextElement(valueElement->NextSibling(), e, &keyElement)) return false;
    }
    *out = DataValue(std::move(map));
    return true;
  }

  bool array(const XMLElement* e, DataValue* out) {
    ValueVector vector;
    const XMLElement* item = nullptr;
    if (!nextElement(e->FirstChild(), e, &item)) return false;
    while (item) {
      DataValue v;
      bool keep = true;
      if (!value(item, &v, &keep)) return false;
      if (keep) vector.push_back(std::move(v));
      if (!nextElement(item->NextSibling(), e, &item)) return false;
    }
    *out = DataValue(std::move(vector));
    return true;
  }

  std::string _error;
};

void escapeInto(const std::string& text, std::string* out) {
  // Readers drop text that is whitespace alone; as references it survives.
  bool blank = !text.empty();
  for (char c : text) blank = blank && isSpace(c);
  if (blank) {
    for (char c : text) {
      char ref[8];
      std::snprintf(ref, sizeof(ref), "&#x%X;", static_cast<unsigned char>(c));
      *out += ref;
    }
    return;
  }
  for (char c : text) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      default: {
        const unsigned char u = static_cast<unsigned char>(c);
        // Carriage returns and other control characters would be folded or
        // refused by XML readers when written raw.
        if (u < 0x20 && c != '\t' && c != '\n') {
          char ref[8];
          std::snprintf(ref, sizeof(ref), "&#x%X;", u);
          *out += ref;
        } else {
          *out += c;
        }
      }
    }
  }
}

std::string realText(double v) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), v);
  return std::string(buffer, result.ptr);
}

void indent(int depth, std::string* out) { out->append(static_cast<size_t>(depth), '\t'); }

// Appends the element for one value; false when the value has no property
// list form (the caller then leaves out its key or element).
bool writeValue(const DataValue& v, int depth, std::string* out);

void writeMap(const ValueMap& map, int depth, std::string* out) {
  // Sorted keys make the file the same from one write to the next.
  std::vector<const ValueMap::value_type*> entries;
  entries.reserve(map.size());
  for (const auto& entry : map) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string body;
  for (const auto* entry : entries) {
    std::string element;
    if (!writeValue(entry->second, depth + 1, &element)) continue;
    indent(depth + 1, &body);
    body += "<key>";
    escapeInto(entry->first, &body);
    body += "</key>\n";
    body += element;
  }
  indent(depth, out);
  if (body.empty()) {
    *out += "<dict/>\n";
  } else {
    *out += "<dict>\n" + body;
    indent(depth, out);
    *out += "</dict>\n";
  }
}

void writeVector(const ValueVector& vector, int depth, std::string* out) {
  std::string body;
  for (const DataValue& item : vector) writeValue(item, depth + 1, &body);
  indent(depth, out);
  if (body.empty()) {
    *out += "<array/>\n";
  } else {
    *out += "<array>\n" + body;
    indent(depth, out);
    *out += "</array>\n";
  }
}

bool writeValue(const DataValue& v, int depth, std::string* out) {
  switch (v.getType()) {
    case DataValue::Type::MAP:
      writeMap(v.asValueMap(), depth, out);
      return true;
    case DataValue::Type::VECTOR:
      writeVector(v.asValueVector(), depth, out);
      return true;
    case DataValue::Type::STRING:
      indent(depth, out);
      *out += "<string>";
      escapeInto(v.asString(), out);
      *out += "</string>\n";
      return true;
    case DataValue::Type::INTEGER:
      indent(depth, out);
      *out += "<integer>" + std::to_string(v.asInt()) + "</integer>\n";
      return true;
    case DataValue::Type::FLOAT:
      // The float's exact value, so that it narrows back to the same float.
      indent(depth, out);
      *out += "<real>" + realText(static_cast<double>(v.asFloat())) + "</real>\n";
      return true;
    case DataValue::Type::DOUBLE:
      indent(depth, out);
      *out += "<real>" + realText(v.asDouble()) + "</real>\n";
      return true;
    case DataValue::Type::BOOLEAN:
      indent(depth, out);
      *out += v.asBool() ? "<true/>\n" : "<false/>\n";
      return true;
    case DataValue::Type::NONE:
    case DataValue::Type::BYTE:
    case DataValue::Type::INT_KEY_MAP:
      return false;
  }
  return false;
}

// The XML parser drops a run of whitespace that stands alone before a CDATA
// section, a comment or an end tag (it takes it for indentation), but in a
// <string> or <key> it is part of the text. Inside those two, each such run
// is moved into the CDATA section that follows, or made one of its own, so
// it is kept; everything else is copied as it is.
std::string keepSpaceInText(const char* bytes, size_t size) {
  static const char kCData[] = "<![CDATA[";
  const std::string in(bytes, size);
  std::string out;
  out.reserve(size + 64);
  size_t i = 0;
  bool inText = false;
  auto copyThrough = [&](const char* end) {
    const size_t at = in.find(end, i);
    const size_t stop = at == std::string::npos ? in.size() : at + std::strlen(end);
    out.append(in, i, stop - i);
    i = stop;
  };
  // Takes the whitespace run at the end of `out` back out.
  auto takeSpace = [&]() {
    size_t space = out.size();
    while (space > 0 && std::strchr(" \t\r\n", out[space - 1])) --space;
    std::string run = out.substr(space);
    out.resize(space);
    return run;
  };
  auto isTag = [&](const char* name) {
    const size_t n = std::strlen(name);
    return in.compare(i + 1, n, name) == 0 && i + 1 + n < in.size() &&
           std::strchr(" \t\r\n/>", in[i + 1 + n]);
  };
  while (i < in.size()) {
    const bool cdata = in.compare(i, sizeof kCData - 1, kCData) == 0;
    const bool comment = !cdata && in.compare(i, 4, "<!--") == 0;
    const bool endTag = in.compare(i, 2, "</") == 0;
    if (inText && (cdata || comment || endTag)) {
      const std::string run = takeSpace();
      if (cdata) {
        out += kCData;
        out += run;
        i += sizeof kCData - 1;
        copyThrough("]]>");
        continue;
      }
      if (!run.empty()) out += kCData + run + "]]>";
    }
    if (cdata) {
      copyThrough("]]>");
    } else if (comment) {
      copyThrough("-->");
    } else if (in.compare(i, 2, "<?") == 0) {
      copyThrough("?>");
    } else if (in[i] == '<') {
      const size_t start = out.size();
      const bool opensText = isTag("string") || isTag("key");
      copyThrough(">");  // a tag or a declaration: no CDATA inside
      const bool selfClosing = out.size() >= 2 && out[out.size() - 2] == '/';
      inText = opensText && !selfClosing && out[start + 1] != '/';
    } else {
      out += in[i++];
    }
  }
  return out;
}

// Binary lists are read by libplist into its own tree, which is then
// converted by the same table as the XML reader.

// One node of a binary list; false when it has no engine counterpart (data,
// date, uid), so that its dictionary entry or array element is left out.
// The tree is read only through calls that cannot assert on it: strings by
// pointer and length, keys through forEachEntry, and the number and boolean
// getters, whose checks of a node's stored width hold for every node
// libplist's readers make.
bool fromNode(plist_t node, DataValue* out) {
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      // Up to a NUL that libplist's UTF-16 conversion may leave: XML cannot
      // carry one.
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      *out = DataValue(text ? std::string(text, strnlen(text, length)) : std::string());
      return true;
    }
    case PLIST_BOOLEAN: {
      uint8_t v = 0;
      plist_get_bool_val(node, &v);
      *out = DataValue(v != 0);
      return true;
    }
    case PLIST_UINT: {
      int v = 0;
      PlistIO::integerOf(node, &v);
      *out = DataValue(v);
      return true;
    }
    case PLIST_REAL: {
      // Four-byte reals widen exactly, so they read as the XML twin does.
      double v = 0;
      plist_get_real_val(node, &v);
      *out = DataValue(v);
      return true;
    }
    case PLIST_DICT: {
      ValueMap map;
      PlistIO::forEachEntry(node, [&map](const char* key, plist_t item) {
        DataValue v;
        if (fromNode(item, &v)) map[key ? key : ""] = std::move(v);
      });
      *out = DataValue(std::move(map));
      return true;
    }
    case PLIST_ARRAY: {
      ValueVector vector;
      const uint32_t count = plist_array_get_size(node);
      vector.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        DataValue v;
        if (fromNode(plist_array_get_item(node, i), &v)) vector.push_back(std::move(v));
      }
      *out = DataValue(std::move(vector));
      return true;
    }
    default:
      return false;
  }
}

bool startsBinary(const char* bytes, size_t size) { return bytes && size >= 6 && std::memcmp(bytes, "bplist", 6) == 0; }

DataValue parseBinary(const char* bytes, size_t size, const std::string& origin) {
  const PlistIO::Tree tree = PlistIO::parseTree(bytes, size, origin.c_str());
  DataValue result;
  if (!tree || !fromNode(tree.get(), &result)) return {};
  return result;
}

}  // namespace

DataValue PlistIO::parse(const char* bytes, size_t size, const std::string& origin) {
  if (!bytes || size == 0) {
    vane::log("property list %s is empty", origin.c_str());
    return {};
  }
  if (startsBinary(bytes, size)) return parseBinary(bytes, size, origin);
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  std::string kept;
  // Only a string or key that may hold whitespace alone needs the pass.
  if (memmem(bytes, size, "<string", 7) || memmem(bytes, size, "<key", 4)) {
    kept = keepSpaceInText(bytes, size);
    bytes = kept.data();
    size = kept.size();
  }
  if (doc.Parse(bytes, size) != tinyxml2::XML_SUCCESS) {
    vane::log("property list %s is not well-formed XML: %s", origin.c_str(), doc.ErrorStr());
    return {};
  }
  Reader reader;
  const XMLElement* root = doc.RootElement();
  DataValue result;
  if (!root) {
    reader.fail("no root element", nullptr);
  } else {
    const XMLElement* valueElement = root;
    if (std::strcmp(root->Name(), "plist") == 0) {
      valueElement = root->FirstChildElement();
      if (valueElement && valueElement->NextSiblingElement()) {
        reader.fail("<plist> holds more than one value", valueElement->NextSiblingElement());
      }
    }
    bool keep = true;
    if (reader.error().empty() && valueElement && !reader.value(valueElement, &result, &keep)) {
      result = DataValue();
    }
    if (!keep) result = DataValue();
  }
  if (!reader.error().empty()) {
    vane::log("property list %s is malformed: %s", origin.c_str(), reader.error().c_str());
    return {};
  }
  return result;
}

void PlistIO::TreeFree::operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }

PlistIO::Tree PlistIO::parseTree(const char* bytes, size_t size, const char* origin, std::string* refusal) {
  const bool binary = startsBinary(bytes, size);
  std::string reason;
  const PlistShape::Verdict verdict =
      binary ? PlistShape::binary(reinterpret_cast<const unsigned char*>(bytes), size, &reason)
             : PlistShape::xml(bytes, size, &reason);
  if (verdict != PlistShape::Verdict::SAFE) {
    const std::string what = verdict == PlistShape::Verdict::DAMAGED ? "is a damaged binary list (" + reason + ")"
                                                                      : "is refused: " + reason;
    if (origin) vane::log("property list %s %s", origin, what.c_str());
    if (refusal) *refusal = what;
    return nullptr;
  }
  plist_t root = nullptr;
  if (bytes && size > 0 && size <= UINT32_MAX) {
    if (binary) {
      plist_from_bin(bytes, static_cast<uint32_t>(size), &root);
    } else {
      plist_from_xml(bytes, static_cast<uint32_t>(size), &root);
    }
  }
  if (!root) {
    const std::string what = binary ? "is a damaged binary list" : "is not a readable property list";
    if (binary && origin) vane::log("property list %s %s", origin, what.c_str());
    if (refusal) *refusal = what;
  }
  return Tree(root);
}

bool PlistIO::integerOf(void* node, int* out) {
  if (!node || plist_get_node_type(node) != PLIST_UINT) return false;
  uint64_t v = 0;
  plist_get_uint_val(node, &v);
  *out = static_cast<int32_t>(static_cast<uint32_t>(v & 0xffffffffu));
  return true;
}

namespace {

// The text of a dictionary key, up to a NUL character. libplist's key
// getters (and its dictionary iterator, when asked for the key) assert that
// a key holds no NUL, which a binary list's UTF-16 key may; its XML writer
// reads a key by its stored length and asserts nothing, so keys are read
// through it. False for anything that is not a key.
bool keyText(plist_t key, std::string* out) {
  if (!key || plist_get_node_type(key) != PLIST_KEY) return false;
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(key, &xml, &length);
  const std::unique_ptr<char, decltype(&plist_to_xml_free)> owner(xml, &plist_to_xml_free);
  if (!xml) return false;
  const std::string_view doc(xml, length);
  static constexpr std::string_view kOpen = "<key>";
  static constexpr std::string_view kClose = "</key>";
  const size_t open = doc.find(kOpen);
  const size_t close = doc.rfind(kClose);
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + kOpen.size()) return false;
  const std::string_view escaped = doc.substr(open + kOpen.size(), close - open - kOpen.size());
  // The writer escapes these three and nothing else.
  out->clear();
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\0') break;
    if (escaped[i] == '&') {
      const std::string_view rest = escaped.substr(i);
      if (rest.substr(0, 4) == "&lt;") {
        *out += '<';
        i += 3;
        continue;
      }
      if (rest.substr(0, 4) == "&gt;") {
        *out += '>';
        i += 3;
        continue;
      }
      if (rest.substr(0, 5) == "&amp;") {
        *out += '&';
        i += 4;
        continue;
      }
    }
    *out += escaped[i];
  }
  return true;
}

}  // namespace

void PlistIO::forEachEntry(void* dict, const std::function<void(const char* key, void* node)>& visit) {
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(dict, &it);
  const std::unique_ptr<void, decltype(&std::free)> iterator(it, &std::free);
  while (it) {
    plist_t node = nullptr;
    // Without asking the iterator for the key: see keyText.
    plist_dict_next_item(dict, it, nullptr, &node);
    if (!node) break;
    std::string key;
    const bool hasKey = keyText(plist_dict_item_get_key(node), &key);
    visit(hasKey ? key.c_str() : nullptr, node);
  }
}

DataValue PlistIO::readFile(const std::string& path) {
  std::string bytes;
  int error = 0;
  const FileIO::ReadResult result = FileIO::readWholeFile(path, &bytes, &error);
  if (result != FileIO::ReadResult::OK) {
    if (!FileIO::refusalLogged(result, error)) vane::log("cannot read the property list %s", path.c_str());
    return {};
  }
  return parse(bytes.data(), bytes.size(), path);
}

ValueMap PlistIO::readMap(const std::string& path) {
  DataValue root = readFile(path);
  if (root.getType() != DataValue::Type::MAP) return {};
  return std::move(root.asValueMap());
}

ValueVector PlistIO::readVector(const std::string& path) {
  DataValue root = readFile(path);
  if (root.getType() != DataValue::Type::VECTOR) return {};
  return std::move(root.asValueVector());
}

std::string PlistIO::toXml(const DataValue& root) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  writeValue(root, 0, &out);
  out += "</plist>\n";
  return out;
}

bool PlistIO::writeFile(const DataValue& root, const std::string& path) {
  return writeFileAtomically(path, toXml(root));
}

bool PlistIO::writeFileAtomically(const std::string& path, const std::string& contents) {
  std::string error;
  // Preferences and saved rounds are the player's own: readable by no one else.
  if (!FileIO::writeAtomically(path, contents, 0600, &error)) {
    vane::log("%s", error.c_str());
    return false;
  }
  return true;
}

}  // namespace host
}  // namespace vane
