#pragma once
// The old XML preferences document: a root element (of any name) with one
// child element per key, whose text is the value. The preferences store
// reads values out of it once and removes them; this class knows the
// document and nothing of files.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vane {

class LegacyPreferences {
 public:
  enum class Status {
    OK,
    EMPTY,    // no bytes at all
    NO_ROOT,  // not a document with a root element
  };

  // What the document holds for one key. Several elements may carry the
  // same name; the first one whose content is text gives the value.
  struct Lookup {
    int matches = 0;         // elements named like the key
    int emptyMatches = 0;    // of those, elements without any content
    bool hasText = false;    // some element's content is text
    std::string text;        // that text (entities resolved, spaces kept)
  };

  LegacyPreferences();
  ~LegacyPreferences();
  LegacyPreferences(const LegacyPreferences&) = delete;
  LegacyPreferences& operator=(const LegacyPreferences&) = delete;

  // Reads a document from bytes; anything may come in.
  Status parse(const char* bytes, size_t size);

  // True when the root holds at least one child element.
  bool hasEntries() const;
  // The names of the root's child elements, in document order.
  std::vector<std::string> keys() const;

  // A null or empty key matches nothing.
  Lookup find(const char* key) const;

  // Removes every element named like the key; the number removed.
  int removeAll(const char* key);
  // Removes the elements named like the key that have no content at all.
  int removeEmpty(const char* key);

  // The declaration and the root element as indented text; empty when
  // nothing was parsed.
  std::string toText() const;

  // The value conversions of the old file: a boolean is true only for the
  // text "true"; an integer is the leading decimal number (after spaces and
  // an optional sign), clamped to the int range, 0 when there is none.
  static bool toBool(const std::string& text);
  static int toInteger(const std::string& text);

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace vane
