#pragma once
// Property lists to and from the engine's variant values.
//
// Reading takes XML and binary lists (the latter through libplist) alike:
// dict -> MAP, array -> VECTOR, string -> STRING, integer -> INTEGER (the
// low 32 bits), real -> DOUBLE, true/false -> BOOLEAN; data and date entries
// (and a binary list's uids) are left out. A document that is not a
// well-formed property list, or a damaged binary one, reads as NONE, with a
// log line naming the file.
//
// Writing is XML only: MAP, VECTOR, STRING, INTEGER, BOOLEAN as above, FLOAT
// and DOUBLE as real; NONE, BYTE and integer-keyed maps are left out.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/DataValue.h"

namespace vane {
namespace host {

class PlistIO {
 public:
  // The root value of the document in `bytes`; NONE when it cannot be read.
  // `origin` names the source in log lines.
  static DataValue parse(const char* bytes, size_t size, const std::string& origin = "memory");

  // A libplist tree (a plist_t) owned by its holder.
  struct TreeFree {
    void operator()(void* node) const;
  };
  using Tree = std::unique_ptr<void, TreeFree>;

  // The libplist tree of the XML or binary list in `bytes`; null when it
  // cannot be read. The document is handed to libplist only once its shape
  // is found safe (PlistShape): a binary list without cycles, nesting deeper
  // than PlistShape::kMaxBinaryDepth, expansion through shared references
  // to far more than the file holds, or text holding a NUL character; an
  // XML list whose elements nest no deeper than the engine's XML reader
  // allows. With an `origin`, a refused or damaged binary list is logged
  // naming it; without one the caller reports the failure its own way,
  // with the words `refusal` receives ("is refused: ...").
  static Tree parseTree(const char* bytes, size_t size, const char* origin = nullptr,
                        std::string* refusal = nullptr);
  // For an integer node, its low 32 bits (signed integers are stored in
  // two's complement, so they are the same either way); false for any other
  // node or none.
  static bool integerOf(void* node, int* out);
  // Calls `visit` with each key (possibly null) and value node of a
  // dictionary node, in the tree's order. A key is given up to a NUL
  // character it may hold, and is read by calls of libplist that cannot
  // assert on such a key.
  static void forEachEntry(void* dict, const std::function<void(const char* key, void* node)>& visit);

  // The root value of the file at `path`; NONE when it cannot be read.
  static DataValue readFile(const std::string& path);
  // The root dictionary or array of the file; empty when the file cannot be
  // read or its root is of another kind.
  static ValueMap readMap(const std::string& path);
  static ValueVector readVector(const std::string& path);

  // The document text for a root value (a dictionary or an array, usually).
  static std::string toXml(const DataValue& root);

  // Writes the document next to `path` under a temporary name, flushes it to
  // disk and renames it over `path`, so a reader sees the old file or the new
  // one, never half of either. False (with a log line) on any failure, and
  // the old file stays as it was.
  static bool writeFile(const DataValue& root, const std::string& path);

  // Replaces the file at `path` with `contents` the same way.
  static bool writeFileAtomically(const std::string& path, const std::string& contents);
};

}  // namespace host
}  // namespace vane
