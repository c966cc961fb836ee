/*
 * Free helpers with no shared state. Each one works only on its arguments. The brace parsers build
 * on splitBracedPair and read each part with atofLimited, so a point, a size and both halves of a
 * rect follow the same rules. The UTF converters share two private helpers: decodeUtf8 checks and
 * reads one code point from UTF-8, and appendUtf8 writes one code point as UTF-8. The Unicode
 * tests and trims act on single UTF-16 units, so they see only characters in the Basic
 * Multilingual Plane.
 */
#include "engine/foundation/EngineUtils.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace vane {

std::string formatText(const char* format, ...) {
  // The buffer is on the heap because the limit is large. With nothrow, a failed allocation gives
  // null instead of throwing.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kFormatTextLimit]);
  if (!buffer) return std::string();
  va_list args;
  va_start(args, format);
  // When the text is longer than the buffer, vsnprintf cuts it off and returns the full length.
  // Only a negative result is rejected, so the cut text is what comes back.
  const int n = std::vsnprintf(buffer.get(), kFormatTextLimit, format, args);
  va_end(args);
  if (n < 0) return std::string();
  return std::string(buffer.get());
}

double atofLimited(const char* text) {
  if (!text) return 0.0;
  constexpr size_t kMaxChars = 256;
  constexpr size_t kMaxDotPosition = 248;
  constexpr size_t kMaxDecimals = 7;

  // At most 256 characters are read, so an unterminated or huge input costs no more than that.
  std::string s(text, strnlen(text, kMaxChars));
  const size_t dot = s.find('.');
  if (dot != std::string::npos && dot < kMaxDotPosition) {
    // Drop the fraction's digits past the seventh but keep what follows them,
    // so that "1.23456789e5" still reads as about 123456.
    size_t end = dot + 1;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    // Trace of "3.14159265": the dot is at 1 and the digits run to 10, so there are nine decimals.
    // Two are erased from index 9, which leaves "3.1415926".
    if (end - (dot + 1) > kMaxDecimals) s.erase(dot + 1 + kMaxDecimals, end - (dot + 1 + kMaxDecimals));
  }
  return std::atof(s.c_str());
}

bool splitBracedPair(const std::string& text, std::vector<std::string>& parts) {
  parts.clear();
  if (text.empty()) return false;
  const size_t open = text.find('{');
  const size_t close = text.find('}');
  // close < open rejects text such as "}1,2{".
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  const std::string inner = text.substr(open + 1, close - open - 1);
  // A nested '{' fails here, which is why rectFromString splits its text before calling this.
  if (inner.empty() || inner.find('{') != std::string::npos) return false;

  std::vector<std::string> found;
  size_t start = 0;
  for (;;) {
    const size_t comma = inner.find(',', start);
    // Each split adds one part, so "{1,2,3}" gives three parts and "{,2}" gives an empty first
    // part. Both fail the check below.
    found.push_back(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (found.size() != 2 || found[0].empty() || found[1].empty()) return false;
  parts = std::move(found);
  return true;
}

Vec2 pointFromString(const std::string& text) {
  std::vector<std::string> parts;
  if (!splitBracedPair(text, parts)) return Vec2::ZERO;
  return Vec2(static_cast<float>(atofLimited(parts[0].c_str())),
              static_cast<float>(atofLimited(parts[1].c_str())));
}

Size sizeFromString(const std::string& text) {
  std::vector<std::string> parts;
  if (!splitBracedPair(text, parts)) return Size::ZERO;
  return Size(static_cast<float>(atofLimited(parts[0].c_str())),
              static_cast<float>(atofLimited(parts[1].c_str())));
}

Rect rectFromString(const std::string& text) {
  if (text.empty()) return Rect::ZERO;
  const size_t open = text.find('{');
  size_t close = text.find('}');
  // Moves on to the third '}' in the text. For "{{1,2},{3,4}}" that is the outer closing brace.
  for (int i = 1; i < 3 && close != std::string::npos; ++i) close = text.find('}', close + 1);
  if (open == std::string::npos || close == std::string::npos || close < open) return Rect::ZERO;

  const std::string content = text.substr(open + 1, close - open - 1);
  const size_t pointEnd = content.find('}');
  if (pointEnd == std::string::npos) return Rect::ZERO;
  // The comma searched for is the one after the point's '}'. For content "{1,2},{3,4}", pointEnd
  // is 4 and the comma is 5, so the halves are "{1,2}" and "{3,4}".
  const size_t comma = content.find(',', pointEnd);
  if (comma == std::string::npos) return Rect::ZERO;

  std::vector<std::string> point;
  std::vector<std::string> size;
  if (!splitBracedPair(content.substr(0, comma), point) ||
      !splitBracedPair(content.substr(comma + 1), size)) {
    return Rect::ZERO;
  }
  return Rect(static_cast<float>(atofLimited(point[0].c_str())),
              static_cast<float>(atofLimited(point[1].c_str())),
              static_cast<float>(atofLimited(size[0].c_str())),
              static_cast<float>(atofLimited(size[1].c_str())));
}

// The bounds are exclusive. Truncation maps -2147483648.9 to INT_MIN and 2147483647.9 to INT_MAX.
// NaN and the infinities fail both tests.
bool fitsInt(double value) { return value > -2147483649.0 && value < 2147483648.0; }

int clampToInt(double value) {
  if (std::isnan(value)) return 0;
  // Infinities land in these two branches. Every value left over truncates into the int range, so
  // the cast is defined.
  if (value >= 2147483648.0) return INT_MAX;
  if (value <= -2147483649.0) return INT_MIN;
  return static_cast<int>(value);
}

unsigned int nextPowerOfTwo(int value) {
  if (value < 1) return 0;
  // Subtracting 1 first lets an exact power map to itself. The shifts copy the top set bit into
  // every lower bit. Trace of 5: x = 4 (100), which spreads to 7 (111), and 7 + 1 gives 8.
  unsigned int x = static_cast<unsigned int>(value) - 1;
  x |= x >> 1;
  x |= x >> 2;
  x |= x >> 4;
  x |= x >> 8;
  x |= x >> 16;
  return x + 1;
}

const char* engineVersion() { return "vane 1.0"; }

namespace {

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// One code point from `s` at `i` (advanced past it); false on an ill-formed
// sequence: a stray or missing continuation byte, an overlong form, a
// surrogate or a value past U+10FFFF.
bool decodeUtf8(const std::string& s, size_t& i, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(s[i]);
  int extra;
  char32_t min;
  if (lead < 0x80) {
    cp = lead;
    ++i;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
    min = 0x10000;
  } else {
    return false;
  }
  // Needs more than `extra` bytes from i, the lead included, so the continuation bytes never read
  // past the end.
  if (s.size() - i <= static_cast<size_t>(extra)) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    // Trace of C3 A9: the lead gives 3, then (3 << 6) | 0x29 gives U+00E9.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches overlong three- and four-byte forms, values past U+10FFFF, and encoded surrogates.
  if (cp < min || cp > 0x10FFFF || isSurrogate(cp)) return false;
  i += extra + 1;
  return true;
}

// Expects a valid code point of at most U+10FFFF. Each branch writes the shortest form for that
// range.
void appendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool utf8ToUtf16(const std::string& utf8, std::u16string& out) {
  if (utf8.empty()) {
    out.clear();
    return true;
  }
  std::u16string result;
  // Each input byte yields at most one UTF-16 unit. A four-byte sequence yields two units, so the
  // reserve is always enough.
  result.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp;
    if (!decodeUtf8(utf8, i, cp)) return false;
    if (cp < 0x10000) {
      result += static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      // Trace of U+1F600: subtracting 0x10000 leaves 0xF600, which splits into the units D83D and
      // DE00.
      result += static_cast<char16_t>(0xD800 + (cp >> 10));
      result += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  // The text ends at its first U+0000 (the whole input was still checked).
  const size_t nul = result.find(u'\0');
  if (nul != std::u16string::npos) result.resize(nul);
  out = std::move(result);
  return true;
}

bool utf16ToUtf8(const std::u16string& utf16, std::string& out) {
  if (utf16.empty()) {
    out.clear();
    return true;
  }
  std::u16string swapped;
  const std::u16string* text = &utf16;
  if (utf16[0] == 0xFFFE) {
    swapped = utf16;
    // Swaps the two bytes of every unit, the mark included. The mark then reads as FEFF and is
    // skipped below.
    for (char16_t& u : swapped) u = static_cast<char16_t>((u << 8) | (u >> 8));
    text = &swapped;
  }
  size_t i = ((*text)[0] == 0xFEFF) ? 1 : 0;

  std::string result;
  // One unit gives at most three bytes, and a surrogate pair gives four bytes for two units.
  result.reserve(text->size() * 3);
  while (i < text->size()) {
    char32_t cp = (*text)[i++];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i == text->size() || (*text)[i] < 0xDC00 || (*text)[i] > 0xDFFF) {
        out.clear();
        return false;
      }
      // A high surrogate needs a low one right after it. The pair D83D DE00 rebuilds U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + ((*text)[i++] - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      out.clear();
      return false;
    }
    appendUtf8(cp, result);
  }
  out = std::move(result);
  return true;
}

bool isUnicodeSpace(char16_t ch) {
  // Takes one UTF-16 unit, so only characters below U+10000 can match.
  return (ch >= 0x0009 && ch <= 0x000D) || ch == 0x0020 || ch == 0x0085 || ch == 0x00A0 ||
         ch == 0x1680 || (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 ||
         ch == 0x202F || ch == 0x205F || ch == 0x3000;
}

bool isCJKUnicode(char16_t ch) {
  return (ch >= 0x4E00 && ch <= 0x9FBF)     // CJK unified ideographs
         || (ch >= 0x2E80 && ch <= 0x2FDF)  // radicals supplement, Kangxi radicals
         || (ch >= 0x2FF0 && ch <= 0x30FF)  // description characters, symbols, kana
         || (ch >= 0x3100 && ch <= 0x31BF)  // Bopomofo, Hangul compatibility jamo, Kanbun
         || (ch >= 0x31C0 && ch <= 0x4DFF)  // strokes through extension A
         || (ch >= 0xAC00 && ch <= 0xD7AF)  // Hangul syllables
         || (ch >= 0xF900 && ch <= 0xFAFF)  // compatibility ideographs
         || (ch >= 0xFE30 && ch <= 0xFE4F);  // compatibility forms
}

std::string trimBlanks(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  // Empty or all-blank input yields an empty string.
  if (first == std::string::npos) return std::string();
  // find_last_not_of cannot return npos here, because a non-blank character exists at `first`.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

int getIndexOfLastNotChar16(const std::vector<char16_t>& text, char16_t c) {
  // The signed index lets the loop run down to 0 and then stop at -1.
  for (int i = static_cast<int>(text.size()) - 1; i >= 0; --i) {
    if (text[static_cast<size_t>(i)] != c) return i;
  }
  return -1;
}

void trimUTF16Vector(std::vector<char16_t>& text) {
  if (text.empty() || !isUnicodeSpace(text.back())) return;
  // The last element is already known to be a space, so `keep` starts below it and steps back over
  // each earlier space.
  size_t keep = text.size() - 1;
  while (keep > 0 && isUnicodeSpace(text[keep - 1])) --keep;
  text.erase(text.begin() + static_cast<std::ptrdiff_t>(keep), text.end());
}

}  // namespace vane
