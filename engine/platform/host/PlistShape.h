#pragma once
// Whether a property list may be handed to libplist. Its binary reader
// copies an object once per reference to it, recurses once per level and
// aborts the process on a key holding a NUL character; its XML parser and
// writer recurse once per level too. The shapes that would make either run
// without bound, or stop the process, are found here first, in bounded
// time, reading every field as libplist reads it (of a field wider than
// eight bytes, the last eight). A list that libplist would read otherwise
// than it was written (such a field with leading bytes that are not zero,
// an object inside the file's header) is refused, and text holding a NUL
// character is looked for in every object the offset table lists, not only
// in those a walk of the graph reaches.
#include <cstddef>
#include <string>

namespace vane {
namespace host {

class PlistShape {
 public:
  enum class Verdict {
    SAFE,     // libplist may read it (and may still find it damaged)
    REFUSED,  // a shape it would not survive: `reason` says which
    DAMAGED,  // not a binary list libplist could read at all
  };

  // Deepest nesting of containers accepted in a binary list: what an XML
  // list can hold within the engine's XML reader (the <plist> element and a
  // value's own element take two of its levels), so that every list that
  // reads is written out as XML that reads back.
  static constexpr int kMaxBinaryDepth = 96;
  // Deepest nesting of elements accepted in an XML list: what the engine's
  // own XML reader accepts.
  static int maxXmlDepth();

  // `bytes` begin with "bplist".
  static Verdict binary(const unsigned char* bytes, size_t size, std::string* reason);
  // Any other document: refused when its elements nest deeper than
  // maxXmlDepth() or close out of order; a scan of one pass.
  static Verdict xml(const char* bytes, size_t size, std::string* reason);
};

}  // namespace host
}  // namespace vane
