#include "engine/platform/host/PlistShape.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vane {
namespace host {

namespace {

// A big-endian field of `width` bytes as libplist reads it: of a field wider
// than eight bytes only the last eight. False when the bytes it skips are
// not all zero, so that it would read another number than the one written.
bool readField(const unsigned char* at, uint64_t width, uint64_t* out) {
  for (; width > 8; --width, ++at) {
    if (*at != 0) return false;
  }
  uint64_t v = 0;
  for (uint64_t i = 0; i < width; ++i) v = (v << 8) | at[i];
  *out = v;
  return true;
}

// The object graph of a binary list, read as libplist reads it: objects and
// everything they hold lie between the header and the offset table, and a
// container's references are followed one by one until one falls outside.
// Where libplist would read something other than what was written (a field
// wider than eight bytes whose leading bytes are not zero, an object inside
// the file's header), the list is refused instead of followed.
class BinaryWalk {
 public:
  BinaryWalk(const unsigned char* bytes, size_t size) : _bytes(bytes), _size(size) {}

  PlistShape::Verdict run(std::string* reason) {
    if (_size < kHeader + kTrailer) return damaged(reason);
    // libplist takes the length of a list as a 32-bit number.
    if (_size > UINT32_MAX - 2) return damaged(reason, "it is larger than 4 GiB");
    const unsigned char* trailer = _bytes + _size - kTrailer;
    _offsetSize = trailer[6];
    _refSize = trailer[7];
    uint64_t top = 0;
    readField(trailer + 8, 8, &_count);
    readField(trailer + 16, 8, &top);
    readField(trailer + 24, 8, &_table);
    const uint64_t end = _size - kTrailer;
    if (_offsetSize == 0 || _refSize == 0 || _count == 0 || top >= _count || _table < kHeader || _table >= end ||
        _count > end || _count * _offsetSize > end - _table) {
      return damaged(reason);
    }
    _state.assign(_count, kUnvisited);
    _cost.assign(_count, 0);
    // A list without sharing costs at most kNodeCost per byte; a small one
    // may share its way to 2^16 values (a few megabytes once written as XML
    // by libplist, as the leaderboards are).
    _limit = kNodeCost * std::max<uint64_t>(_size, 1u << 16);
    if (checkListed() && walk(top, 0) <= _limit) return PlistShape::Verdict::SAFE;
    if (reason) *reason = _why.empty() ? "expand through shared references far beyond the file's size" : _why;
    return PlistShape::Verdict::REFUSED;
  }

 private:
  static constexpr uint64_t kHeader = 8;    // "bplist00"
  static constexpr uint64_t kTrailer = 32;
  // What one value costs libplist beside its text or bytes, roughly in bytes.
  static constexpr uint64_t kNodeCost = 64;
  enum : uint8_t { kUnvisited, kOpen, kDone };
  static constexpr const char* kWide = "hold a number wider than 64 bits";

  struct Object {
    unsigned kind = 0;
    uint64_t length = 0;  // items, characters or bytes
    uint64_t body = 0;    // where they start
  };
  enum class Read { kOk, kUnread, kWide };

  static PlistShape::Verdict damaged(std::string* reason,
                                     const char* why = "its trailer does not describe the file") {
    if (reason) *reason = why;
    return PlistShape::Verdict::DAMAGED;
  }

  // The marker and length of the object at `offset`: kUnread when libplist
  // would not read it, kWide when it would read another length than the
  // one written.
  Read header(uint64_t offset, Object* o) const {
    if (offset >= _table) return Read::kUnread;
    const unsigned char marker = _bytes[offset];
    o->kind = marker >> 4;
    o->length = marker & 0xf;
    uint64_t next = offset + 1;
    const bool sized = o->kind == 0x4 || o->kind == 0x5 || o->kind == 0x6 || o->kind == 0xA || o->kind == 0xC ||
                       o->kind == 0xD;
    if (sized && o->length == 0xf) {
      if (next >= _table || (_bytes[next] >> 4) != 0x1) return Read::kUnread;
      const uint64_t width = uint64_t(1) << (_bytes[next] & 0xf);
      ++next;
      if (width > _table - next) return Read::kUnread;
      if (!readField(_bytes + next, width, &o->length)) return Read::kWide;
      next += width;
    }
    o->body = next;
    return Read::kOk;
  }

  bool isText(const Object& o) const { return o.kind == 0x5 || o.kind == 0x6; }

  // Whether ASCII or UTF-16 text libplist would read holds a NUL character.
  bool holdsNul(const Object& o) {
    const uint64_t unit = o.kind == 0x6 ? 2 : 1;
    if (o.length > _table || o.length * unit > _table - o.body) return false;  // libplist refuses it
    if (o.length == 0) return false;
    if (_nextNul.empty()) findNuls();
    // The first NUL byte at or after the text's start, and the first NUL
    // unit on the text's own alignment.
    const uint64_t last = o.body + o.length * unit;
    return unit == 1 ? _nextNul[o.body] < last : _nextNulUnit[o.body] < last;
  }

  // Where the next NUL byte, and the next two-byte NUL unit stepping two
  // bytes at a time, lie from each position before the offset table: every
  // text is then checked at once, however many objects share its bytes.
  void findNuls() {
    const uint32_t none = static_cast<uint32_t>(_table + 2);  // run() keeps the file under 4 GiB
    _nextNul.assign(_table + 2, none);
    _nextNulUnit.assign(_table + 2, none);
    for (uint64_t i = _table; i-- > 0;) {
      const uint32_t here = static_cast<uint32_t>(i);
      _nextNul[i] = _bytes[i] == 0 ? here : _nextNul[i + 1];
      _nextNulUnit[i] = (i + 1 < _table && _bytes[i] == 0 && _bytes[i + 1] == 0) ? here : _nextNulUnit[i + 2];
    }
  }

  bool refuseListed(const std::string& why) {
    _why = why;
    return false;
  }

  // Every object libplist can reach is one the offset table lists, so each
  // listed object is checked for what libplist would not survive or would
  // read otherwise, whichever container refers to it, if any: these checks
  // do not rest on following the graph as libplist does.
  bool checkListed() {
    for (uint64_t index = 0; index < _count; ++index) {
      uint64_t offset = 0;
      if (!readField(_bytes + _table + index * _offsetSize, _offsetSize, &offset)) return refuseListed(kWide);
      if (offset >= _table) continue;  // libplist refuses it when it gets there
      // libplist would take the letters of "bplist00" for objects.
      if (offset < kHeader) return refuseListed("lie inside the file's header");
      Object o;
      const Read read = header(offset, &o);
      if (read == Read::kWide) return refuseListed(kWide);
      // libplist aborts the process on a key holding a NUL character.
      if (read == Read::kOk && isText(o) && holdsNul(o)) return refuseListed("hold text with a NUL character");
    }
    return true;
  }

  uint64_t refuse(const std::string& why) {
    if (_why.empty()) _why = why;
    return _limit + 1;
  }

  // What object `index` costs once libplist has copied it for every
  // reference inside it; more than the limit when it is refused.
  uint64_t walk(uint64_t index, int depth) {
    if (index >= _count) return kNodeCost;
    if (_state[index] == kDone) return _cost[index];
    if (_state[index] == kOpen) return refuse("refer to themselves");
    if (depth > PlistShape::kMaxBinaryDepth) {
      return refuse("nest deeper than " + std::to_string(PlistShape::kMaxBinaryDepth) + " levels");
    }
    Object o;
    uint64_t total = kNodeCost;
    uint64_t offset = 0;
    // Offsets and lengths were read in full by checkListed.
    readField(_bytes + _table + index * _offsetSize, _offsetSize, &offset);
    if (header(offset, &o) == Read::kOk) {
      if (o.kind == 0x6) {
        total += 3 * std::min<uint64_t>(o.length, _size);
      } else if (o.kind == 0x4 || o.kind == 0x5) {
        total += std::min<uint64_t>(o.length, _size);
      } else if ((o.kind == 0xA || o.kind == 0xC || o.kind == 0xD) && o.length <= _table - o.body) {
        _state[index] = kOpen;
        total = walkRefs(o, depth, total);
      }
    }
    _state[index] = kDone;
    _cost[index] = std::min(total, _limit + 1);
    return _cost[index];
  }

  uint64_t walkRefs(const Object& o, int depth, uint64_t total) {
    const bool dict = o.kind == 0xD;
    for (uint64_t j = 0; j < o.length && total <= _limit; ++j) {
      // A dictionary's keys come first, then its values.
      const uint64_t last = (dict ? j + o.length : j) * _refSize;
      if (last > _table - o.body || _refSize > _table - o.body - last) break;
      uint64_t first = 0;
      if (!readField(_bytes + o.body + j * _refSize, _refSize, &first)) return refuse(kWide);
      if (first >= _count) break;
      if (dict) {
        uint64_t value = 0;
        if (!readField(_bytes + o.body + last, _refSize, &value)) return refuse(kWide);
        if (value >= _count) break;
        total += walk(first, depth + 1);
        if (total <= _limit) total += walk(value, depth + 1);
      } else {
        total += walk(first, depth + 1);
      }
    }
    return total;
  }

  const unsigned char* _bytes;
  size_t _size;
  uint64_t _offsetSize = 0;
  uint64_t _refSize = 0;
  uint64_t _count = 0;
  uint64_t _table = 0;
  uint64_t _limit = 0;
  std::string _why;
  std::vector<uint8_t> _state;
  std::vector<uint64_t> _cost;
  std::vector<uint32_t> _nextNul;
  std::vector<uint32_t> _nextNulUnit;
};

bool nameChar(char c) { return !std::strchr(" \t\r\n/>", c); }

}  // namespace

static_assert(PlistShape::kMaxBinaryDepth == TINYXML2_MAX_ELEMENT_DEPTH - 4,
              "a binary list that reads must write as XML that reads back");

int PlistShape::maxXmlDepth() {
  // tinyxml2 stops when the content of an element at this depth would be
  // one level deeper than it allows.
  return TINYXML2_MAX_ELEMENT_DEPTH - 2;
}

PlistShape::Verdict PlistShape::binary(const unsigned char* bytes, size_t size, std::string* reason) {
  const Verdict verdict = BinaryWalk(bytes, size).run(reason);
  if (verdict == Verdict::REFUSED && reason) {
    *reason = "its binary objects " + *reason;
  }
  return verdict;
}

PlistShape::Verdict PlistShape::xml(const char* bytes, size_t size, std::string* reason) {
  const std::string_view text(bytes ? bytes : "", bytes ? size : 0);
  std::vector<std::string_view> open;
  const int limit = maxXmlDepth();
  size_t i = 0;
  auto skipPast = [&](const char* end) {
    const size_t at = text.find(end, i);
    i = at == std::string_view::npos ? text.size() : at + std::strlen(end);
  };
  while ((i = text.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = text.substr(i);
    if (rest.compare(0, 4, "<!--") == 0) {
      skipPast("-->");
    } else if (rest.compare(0, 9, "<![CDATA[") == 0) {
      skipPast("]]>");
    } else if (rest.compare(0, 2, "<?") == 0) {
      skipPast("?>");
    } else if (rest.compare(0, 2, "<!") == 0) {
      skipPast(">");
    } else {
      const bool closing = rest.compare(0, 2, "</") == 0;
      size_t n = closing ? 2 : 1;
      const size_t nameStart = n;
      while (n < rest.size() && nameChar(rest[n])) ++n;
      const std::string_view name = rest.substr(nameStart, n - nameStart);
      // To the end of the tag; quoted attribute values may hold '>'.
      char quote = 0;
      for (; n < rest.size(); ++n) {
        if (quote) {
          if (rest[n] == quote) quote = 0;
        } else if (rest[n] == '"' || rest[n] == '\'') {
          quote = rest[n];
        } else if (rest[n] == '>') {
          break;
        }
      }
      if (n >= rest.size()) break;  // cut short: nothing deeper follows
      i += n + 1;
      if (closing) {
        if (open.empty() || open.back() != name) {
          if (reason) *reason = "its elements close out of order";
          return Verdict::REFUSED;
        }
        open.pop_back();
      } else if (rest[n - 1] != '/') {
        open.push_back(name);
        if (static_cast<int>(open.size()) > limit) {
          if (reason) *reason = "its elements nest deeper than " + std::to_string(limit) + " levels";
          return Verdict::REFUSED;
        }
      }
    }
  }
  return Verdict::SAFE;
}

}  // namespace host
}  // namespace vane
