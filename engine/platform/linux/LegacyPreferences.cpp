#include "engine/platform/linux/LegacyPreferences.h"

#include <tinyxml2.h>

#include <climits>
#include <cstring>
#include <string>

namespace vane {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

// Whether the '&' at `at` starts a reference tinyxml2 resolves.
bool startsReference(const std::string& in, size_t at) {
  if (in.compare(at + 1, 1, "#") == 0) return true;
  for (const char* name : {"quot;", "amp;", "apos;", "lt;", "gt;"}) {
    if (in.compare(at + 1, std::strlen(name), name) == 0) return true;
  }
  return false;
}

// tinyxml2 reads a bare '&' (one that starts no reference) as itself, but
// once an earlier reference or line break in the same text has been folded
// it leaves a stale byte in its place, so the value read would change.
// Written as "&amp;" in the text and attribute values (the places where
// references are resolved) it reads as the '&' it was meant to be; comments,
// CDATA sections and declarations keep theirs as they are.
std::string escapeBareAmpersands(const char* bytes, size_t size) {
  const std::string in(bytes, size);
  std::string out;
  out.reserve(size + 16);
  size_t i = 0;
  auto copyThrough = [&](const char* end) {
    const size_t at = in.find(end, i);
    const size_t stop = at == std::string::npos ? in.size() : at + std::strlen(end);
    out.append(in, i, stop - i);
    i = stop;
  };
  while (i < in.size()) {
    if (in.compare(i, 4, "<!--") == 0) {
      copyThrough("-->");
    } else if (in.compare(i, 9, "<![CDATA[") == 0) {
      copyThrough("]]>");
    } else if (in.compare(i, 2, "<?") == 0) {
      copyThrough("?>");
    } else if (in.compare(i, 2, "<!") == 0) {
      copyThrough(">");
    } else if (in[i] == '&' && !startsReference(in, i)) {
      out += "&amp;";
      ++i;
    } else {
      out += in[i++];
    }
  }
  return out;
}

}  // namespace

struct LegacyPreferences::Impl {
  // Entities are resolved and spaces kept, so a value reads back exactly as written.
  XMLDocument doc{true, tinyxml2::PRESERVE_WHITESPACE};
  bool parsed = false;

  XMLElement* root() { return parsed ? doc.RootElement() : nullptr; }
  const XMLElement* root() const { return parsed ? doc.RootElement() : nullptr; }

  template <typename Pred>
  int removeIf(const char* key, Pred pred) {
    XMLElement* r = root();
    if (!r || !key || !*key) return 0;
    std::vector<XMLElement*> doomed;
    for (XMLElement* e = r->FirstChildElement(); e; e = e->NextSiblingElement()) {
      if (std::strcmp(e->Name(), key) == 0 && pred(e)) doomed.push_back(e);
    }
    for (XMLElement* e : doomed) r->DeleteChild(e);
    return static_cast<int>(doomed.size());
  }
};

LegacyPreferences::LegacyPreferences() : _impl(new Impl) {}

LegacyPreferences::~LegacyPreferences() = default;

LegacyPreferences::Status LegacyPreferences::parse(const char* bytes, size_t size) {
  _impl->doc.Clear();
  _impl->parsed = false;
  if (!bytes || size == 0) return Status::EMPTY;
  const std::string text = std::memchr(bytes, '&', size) ? escapeBareAmpersands(bytes, size) : std::string();
  if (!text.empty()) {
    bytes = text.data();
    size = text.size();
  }
  if (_impl->doc.Parse(bytes, size) != tinyxml2::XML_SUCCESS || !_impl->doc.RootElement()) {
    _impl->doc.Clear();
    return Status::NO_ROOT;
  }
  _impl->parsed = true;
  return Status::OK;
}

bool LegacyPreferences::hasEntries() const {
  const XMLElement* r = _impl->root();
  return r && r->FirstChildElement() != nullptr;
}

std::vector<std::string> LegacyPreferences::keys() const {
  std::vector<std::string> out;
  const XMLElement* r = _impl->root();
  if (!r) return out;
  for (const XMLElement* e = r->FirstChildElement(); e; e = e->NextSiblingElement()) out.emplace_back(e->Name());
  return out;
}

LegacyPreferences::Lookup LegacyPreferences::find(const char* key) const {
  Lookup result;
  const XMLElement* r = _impl->root();
  if (!r || !key || !*key) return result;
  for (const XMLElement* e = r->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (std::strcmp(e->Name(), key) != 0) continue;
    ++result.matches;
    const XMLNode* first = e->FirstChild();
    if (!first) {
      ++result.emptyMatches;
    } else if (!result.hasText && first->ToText()) {
      // Only text is a value; an element holding elements or comments is not.
      result.hasText = true;
      result.text = first->Value() ? first->Value() : "";
    }
  }
  return result;
}

int LegacyPreferences::removeAll(const char* key) {
  return _impl->removeIf(key, [](XMLElement*) { return true; });
}

int LegacyPreferences::removeEmpty(const char* key) {
  return _impl->removeIf(key, [](XMLElement* e) { return e->FirstChild() == nullptr; });
}

std::string LegacyPreferences::toText() const {
  const XMLElement* r = _impl->root();
  if (!r) return {};
  // Only the declaration and the root: stray text around the root is
  // accepted when reading but would not read back once written.
  tinyxml2::XMLPrinter printer(nullptr, false);
  printer.PushDeclaration("xml version=\"1.0\" encoding=\"utf-8\"");
  r->Accept(&printer);
  // CStrSize counts the closing zero.
  const int size = printer.CStrSize();
  return std::string(printer.CStr(), size > 0 ? static_cast<size_t>(size - 1) : 0);
}

bool LegacyPreferences::toBool(const std::string& text) { return text == "true"; }

int LegacyPreferences::toInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Past the int range the value only needs to stay past it.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace vane
