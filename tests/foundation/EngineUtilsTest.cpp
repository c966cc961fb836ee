/*
 * Unit tests pin down the engine's text and number helpers: bounded formatting, a decimal parser
 * that keeps seven fractional digits, parsers for braced point, size and rect strings, blank
 * trimming, power-of-two rounding, a base64 decoder with its buffer sizing, and UTF-8/UTF-16
 * conversion with space and CJK classification. Most tests loop over a table of cases and stream
 * the input into the failure message, so a failing row names itself. Cases sit at the edges of
 * each rule: empty or null input, values just inside and just outside a range, and outputs seeded
 * beforehand to show what a failing call leaves behind. The base64 and UTF round-trip tests build
 * their expected data in code rather than from fixed tables.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/foundation/EngineUtils.h"

namespace vane {
namespace {

TEST(EngineUtils, FormatTextFormatsAndCapsTheLength) {
  EXPECT_EQ(formatText("<%s %d %.2f>", "node", 42, 1.5), "<node 42 1.50>");
  const std::string big(200000, 'x');
  // A 200000-character argument is far past the limit, so the result is cut rather than grown, and
  // it comes out one character short of kFormatTextLimit.
  const std::string capped = formatText("%s", big.c_str());
  EXPECT_EQ(capped.size(), kFormatTextLimit - 1);
  EXPECT_EQ(std::string(engineVersion()), "vane 1.0");
}

TEST(EngineUtils, AtofLimitedKeepsSevenDecimalsAndTheExponent) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"3.25", 3.25},
      {"-12", -12.0},
      {"0.123456789", 0.1234567},  // nine decimals: the last two go
      {"1.23456789e5", 123456.78},  // ...and the exponent still applies
      {"2.5e-3", 0.0025},
      {"1.5E2", 150.0},
      {"7e2", 700.0},
      {"  4.75", 4.75},
      {"abc", 0.0},
      {"", 0.0},
  };
  // Seven kept decimals plus the exponent explain the rows: 1.23456789 becomes 1.2345678, and e5
  // then gives 123456.78.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(atofLimited(c.text), c.expected) << c.text;
  EXPECT_EQ(atofLimited(nullptr), 0.0);

  // Past 256 characters nothing is read; a '.' beyond 248 is not cut.
  std::string longText(250, '1');
  longText += ".123456789";
  // The '.' sits at index 250, so the 256-character cut keeps only ".12345", five decimals; the
  // seven-decimal cap never applies, and std::atof on the same prefix gives the expected value.
  EXPECT_DOUBLE_EQ(atofLimited(longText.c_str()), std::atof(longText.substr(0, 256).c_str()));
}

TEST(EngineUtils, SplitBracedPairNeedsExactlyTwoNonEmptyParts) {
  struct Case {
    const char* text;
    bool ok;
    const char* first;
    const char* second;
  };
  // Whitespace outside the braces is allowed, but the parts are not trimmed, so " -2" keeps its
  // space; an empty part, a third part, or a missing or extra brace all fail.
  const Case cases[] = {
      {"{1,2}", true, "1", "2"},
      {"  {1.5, -2}  ", true, "1.5", " -2"},
      {"{1,2,3}", false, "", ""},
      {"{,2}", false, "", ""},
      {"{1,}", false, "", ""},
      {"{}", false, "", ""},
      {"{12}", false, "", ""},
      {"}1,2{", false, "", ""},
      {"1,2}", false, "", ""},
      {"{1,2", false, "", ""},
      {"{{1,2}", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    // Seeding the output with "stale" shows that the call replaces it with exactly two parts on
    // success and empties it on failure.
    std::vector<std::string> parts{"stale"};
    EXPECT_EQ(splitBracedPair(c.text, parts), c.ok) << c.text;
    if (c.ok) {
      ASSERT_EQ(parts.size(), 2u);
      EXPECT_EQ(parts[0], c.first);
      EXPECT_EQ(parts[1], c.second);
    } else {
      EXPECT_TRUE(parts.empty()) << c.text;
    }
  }
}

TEST(EngineUtils, PointsAndSizesFromBraces) {
  EXPECT_EQ(pointFromString("{1,2}"), Vec2(1, 2));
  EXPECT_EQ(pointFromString("{-0.5,1e2}"), Vec2(-0.5f, 100));
  EXPECT_EQ(pointFromString("{1,2,3}"), Vec2::ZERO);
  EXPECT_EQ(pointFromString("{,2}"), Vec2::ZERO);
  EXPECT_EQ(sizeFromString("{30,40}"), Size(30, 40));
  // Without braces the string is refused and the zero size comes back, just as a malformed point
  // gives Vec2::ZERO.
  EXPECT_EQ(sizeFromString("30,40"), Size::ZERO);
}

TEST(EngineUtils, RectFromBraces) {
  struct Case {
    const char* text;
    Rect expected;
  };
  const Case cases[] = {
      {"{{1,2},{3,4}}", Rect(1, 2, 3, 4)},
      {"{{-1.5, 2.25}, {300, 40}}", Rect(-1.5f, 2.25f, 300, 40)},
      {"{{1,2},{3,4}", Rect::ZERO},  // only two closing braces
      {"{{1,2}{3,4}}", Rect::ZERO},  // no comma between the pairs
      {"{{1,2},{3}}", Rect::ZERO},
      {"{{1},{3,4}}", Rect::ZERO},
      {"{1,2,3,4}}}", Rect::ZERO},
      {"", Rect::ZERO},
  };
  // Any malformed rect, whether a brace, the comma or a pair's part count is off, yields
  // Rect::ZERO rather than a partly filled rect.
  for (const Case& c : cases) EXPECT_EQ(rectFromString(c.text), c.expected) << c.text;
}

TEST(EngineUtils, TrimBlanksTakesSpacesTabsAndLineEndsOffBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {" \t\r\n12.5\n", "12.5"},
      {"a b\tc", "a b\tc"},            // inside stays
      {" \r\n\t ", ""},
      {"", ""},
      {"\v\fx\v", "\v\fx\v"},       // other whitespace is not a blank
      {std::string("\0x\0", 3), std::string("\0x\0", 3)},
      {"\xc2\xa0x\n", "\xc2\xa0x"},  // nor a no-break space
  };
  // Only space, tab, CR and LF count as blanks; the NUL case is built with an explicit length of
  // 3, so its NULs are real input and must survive.
  for (const auto& c : cases) EXPECT_EQ(trimBlanks(c.first), c.second) << c.first;
}

TEST(EngineUtils, NextPowerOfTwo) {
  const std::pair<int, unsigned> cases[] = {{0, 0u},  {-5, 0u},  {1, 1u},           {2, 2u},
                                            {3, 4u},  {64, 64u}, {65, 128u},        {1000, 1024u},
                                            {(1 << 30) - 1, 1u << 30}, {1 << 30, 1u << 30}};
  // Zero and negatives give 0, an exact power maps to itself, and anything else rounds up, so 65
  // gives 128 and (1<<30)-1 gives 1<<30.
  for (const auto& c : cases) EXPECT_EQ(nextPowerOfTwo(c.first), c.second) << c.first;
}

std::string decode(const std::string& text, int* length = nullptr) {
  // The pointer starts non-null, so a "<null>" result shows that base64Decode set it to null on
  // failure rather than leaving it alone.
  unsigned char* out = reinterpret_cast<unsigned char*>(0x1);
  const int n = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                             static_cast<unsigned>(text.size()), &out);
  if (length) *length = n;
  if (!out) return "<null>";
  // The explicit length keeps NUL bytes, and the every-byte test decodes a zero byte first.
  std::string s(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  // The decoded buffer belongs to the caller and is released with free.
  std::free(out);
  return s;
}

TEST(Base64, DecodesPaddingAndSkipsForeignBytes) {
  struct Case {
    const char* text;
    const char* decoded;
  };
  const Case cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TWFuTQ", "Man"},    // two pending at the end without '=': dropped
      {"TWFuTQ=", "ManM"},  // ...and with one '=' they give one more byte
      {"TWFuTWE", "Man"},
      {"TWFuTWE=", "ManMa"},
      {"TW\nFu\r\n", "Man"},  // line breaks and other bytes are skipped
      {"TWFu=TWFu", "Man"},  // reading stops at the first '='
      {"TWFuT=", "<null>"},   // one pending character at '=' is an error
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.text), c.decoded) << c.text;

  int length = -1;
  EXPECT_EQ(decode("TWFuT=", &length), "<null>");
  // On failure the returned length is 0 as well as the pointer being null.
  EXPECT_EQ(length, 0);
}

TEST(Base64, DecodesEveryByteValue) {
  // "AAECAwQF...": bytes 0..255 encoded, built here so no table is trusted.
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string raw;
  for (int i = 0; i < 256; ++i) raw += static_cast<char>(i);
  std::string encoded;
  // 256 bytes are 85 full triples plus one, so the loop stops at i = 255 and the lone last byte is
  // appended by hand below.
  for (size_t i = 0; i + 2 < raw.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(raw[i]) << 16) |
                       (static_cast<unsigned char>(raw[i + 1]) << 8) |
                       static_cast<unsigned char>(raw[i + 2]);
    // Each triple forms a 24-bit value read as four 6-bit alphabet indices, most significant
    // first; k = 3 takes bits 18 to 23.
    for (int k = 3; k >= 0; --k) encoded += kAlphabet[(v >> (6 * k)) & 63];
  }
  encoded += "/w==";  // the last byte, 255
  EXPECT_EQ(decode(encoded), raw);
}

TEST(Base64, BufferSizeIsExactForLargeInputs) {
  // Single precision would round these lengths and undersize the buffer.
  const unsigned lengths[] = {0u, 4u, 7u, 100000001u, 2147483647u, 4294967295u};
  for (unsigned length : lengths) {
    // Computed in 64 bits because the product overflows 32: for 4294967295, 12884901885 / 4 =
    // 3221225471, plus 1 gives 3221225472.
    const unsigned long long exact = static_cast<unsigned long long>(length) * 3 / 4 + 1;
    EXPECT_EQ(base64DecodeCapacity(length), exact) << length;
    // Never smaller than the most a text of this length can decode to.
    EXPECT_GE(base64DecodeCapacity(length), static_cast<unsigned long long>(length / 4) * 3 + 1);
  }
}

TEST(Utf, Utf8ToUtf16ConvertsAndRejectsIllFormedText) {
  std::u16string out;
  ASSERT_TRUE(utf8ToUtf16("A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", out));  // A é 中 😀
  EXPECT_EQ(out, std::u16string(u"A\u00E9\u4E2D\U0001F600"));
  // A, é and 中 take one unit each and the emoji two, giving five.
  ASSERT_EQ(out.size(), 5u);  // the emoji takes a surrogate pair

  const char* bad[] = {
      "\x80",              // stray continuation byte
      "\xC3",              // truncated
      "\xC0\xAF",          // overlong '/'
      "\xE0\x80\xAF",      // overlong three-byte form
      "\xED\xA0\x80",      // encoded surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "ok\xFF",            // invalid byte after valid text
  };
  for (const char* b : bad) {
    // Here a failure must leave the output untouched, unlike utf16ToUtf8, whose failures empty it.
    out = u"kept";
    EXPECT_FALSE(utf8ToUtf16(b, out)) << b;
    EXPECT_EQ(out, u"kept");
  }

  out = u"old";
  EXPECT_TRUE(utf8ToUtf16("", out));
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(utf8ToUtf16(std::string("ab\0cd", 5), out));
  EXPECT_EQ(out, u"ab");  // U+0000 ends the text
}

TEST(Utf, Utf16ToUtf8HandlesByteOrderAndSurrogates) {
  std::string out;
  ASSERT_TRUE(utf16ToUtf8(u"A\u00E9\u4E2D\U0001F600", out));
  EXPECT_EQ(out, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");

  ASSERT_TRUE(utf16ToUtf8(u"\uFEFFhi", out));
  EXPECT_EQ(out, "hi");  // the byte-order mark is not text
  // Byte-swapped text, announced by its swapped mark.
  const std::u16string swapped = {0xFFFE, 0x6800, 0x6900, 0x2D4E};
  ASSERT_TRUE(utf16ToUtf8(swapped, out));
  EXPECT_EQ(out, "hi\xE4\xB8\xAD");

  // A lone high surrogate, a low surrogate with no high one before it, and a high surrogate
  // followed by a plain character are all rejected.
  const std::u16string bad[] = {{0xD83D}, {0xDE00, u'a'}, {u'a', 0xD83D, u'b'}};
  for (const std::u16string& b : bad) {
    out = "kept";
    EXPECT_FALSE(utf16ToUtf8(b, out));
    EXPECT_TRUE(out.empty());
  }
  out = "old";
  EXPECT_TRUE(utf16ToUtf8(u"", out));
  EXPECT_TRUE(out.empty());
}

TEST(Utf, RoundTripsEveryPlane) {
  std::u16string text;
  // The code points straddle each change in UTF-8 length and the surrogate gap: 0x7F/0x80,
  // 0x7FF/0x800, 0xD7FF/0xE000, and 0x10000 up to 0x10FFFF.
  for (char32_t cp : {0x1u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0x10000u,
                      0x10FFFFu}) {
    if (cp < 0x10000) {
      text += static_cast<char16_t>(cp);
    } else {
      // Code points above 0xFFFF go in as a surrogate pair; 0x10FFFF gives 0xDBFF then 0xDFFF.
      text += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  std::string utf8;
  ASSERT_TRUE(utf16ToUtf8(text, utf8));
  std::u16string back;
  ASSERT_TRUE(utf8ToUtf16(utf8, back));
  EXPECT_EQ(back, text);
}

TEST(Utf, SpaceAndCjkClassification) {
  const char16_t spaces[] = {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A,
                             0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char16_t c : spaces) EXPECT_TRUE(isUnicodeSpace(c)) << std::hex << int(c);
  const char16_t notSpaces[] = {0x08, 0x0E, 0x1F, 0x21, 0x200B, 0x2030, 0xFEFF, u'a'};
  for (char16_t c : notSpaces) EXPECT_FALSE(isUnicodeSpace(c)) << std::hex << int(c);

  const char16_t cjk[] = {0x4E00, 0x4E2D, 0x9FBF, 0x2E80, 0x3042, 0x30FF, 0x3100,
                          0x31C0, 0x4DFF, 0xAC00, 0xD7AF, 0xF900, 0xFE30, 0xFE4F};
  // Members and non-members sit at range edges: 0x9FBF is in and 0x9FC0 out, 0xD7AF in and 0xD7B0
  // out, 0x2E80 in and 0x2E7F out.
  for (char16_t c : cjk) EXPECT_TRUE(isCJKUnicode(c)) << std::hex << int(c);
  const char16_t notCjk[] = {u'A', 0x2E7F, 0x2FE0, 0x9FC0, 0xABFF, 0xD7B0, 0xFB00, 0xFE50};
  for (char16_t c : notCjk) EXPECT_FALSE(isCJKUnicode(c)) << std::hex << int(c);
}

TEST(Utf, LastNotCharAndTrailingSpaceTrim) {
  // The result is the index of the last character that differs from the given one, or -1 when none
  // does, including for an empty vector.
  EXPECT_EQ(getIndexOfLastNotChar16({u'a', u'b', u' ', u' '}, u' '), 1);
  EXPECT_EQ(getIndexOfLastNotChar16({u' ', u' '}, u' '), -1);
  EXPECT_EQ(getIndexOfLastNotChar16({}, u' '), -1);

  struct Case {
    std::vector<char16_t> in, out;
  };
  const Case cases[] = {
      {{u'a', u' ', 0x3000, u'\t'}, {u'a'}},  // a mixed run of spaces goes
      {{u' ', u' ', 0x00A0}, {}},
      {{u' ', u'a'}, {u' ', u'a'}},
      {{u'a', u' ', u'b'}, {u'a', u' ', u'b'}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> v = c.in;
    // Only trailing characters that count as Unicode spaces are removed, such as space, tab,
    // 0x3000 or 0xA0; leading and inner spaces stay.
    trimUTF16Vector(v);
    EXPECT_EQ(v, c.out);
  }
}

}  // namespace
}  // namespace vane
