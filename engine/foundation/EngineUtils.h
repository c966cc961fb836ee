#pragma once
// Free functions shared across the engine: formatting, trimming, number and
// brace parsing, power-of-two sizes, UTF-8/UTF-16 conversion and the Unicode tests
// used by text layout.
#include <string>
#include <vector>

#include "engine/foundation/Base64.h"
#include "engine/foundation/Rect.h"
#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"

namespace vane {

// printf into a string of at most kFormatTextLimit - 1 characters; empty when
// the buffer cannot be had.
constexpr size_t kFormatTextLimit = 102400;
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// atof with at most seven decimals kept (the rest of the fraction's digits are
// dropped; an exponent after them still counts). Null gives 0.
double atofLimited(const char* text);

// "{a,b}" -> {"a", "b"}. False, with `parts` emptied, unless the text between
// the first '{' and the first '}' splits at ',' into exactly two non-empty parts.
bool splitBracedPair(const std::string& text, std::vector<std::string>& parts);
// "{x,y}"; (0, 0) when malformed.
Vec2 pointFromString(const std::string& text);
// "{w,h}"; Size::ZERO when malformed.
Size sizeFromString(const std::string& text);
// "{{x,y},{w,h}}"; Rect::ZERO when malformed.
Rect rectFromString(const std::string& text);

// `text` without the spaces, tabs, carriage returns and line feeds at either
// end (other characters, other whitespace included, are kept).
std::string trimBlanks(const std::string& text);

// True when `value` is a finite number whose truncation fits an int, so that
// converting it is defined. Callers check a caller's or a file's number with it
// before they convert.
bool fitsInt(double value);
// `value` truncated toward zero, clamped to the int range; NaN gives 0.
int clampToInt(double value);

// Smallest power of two >= value (1 -> 1, 3 -> 4); 0 for values below 1.
unsigned int nextPowerOfTwo(int value);

const char* engineVersion();

// Strict conversions: ill-formed input (a bad UTF-8 sequence, an unpaired
// surrogate) fails the whole text. utf8ToUtf16 leaves `out` as it was on
// failure, and a U+0000 in the input ends the text. utf16ToUtf8 honours a
// byte-order mark (a leading 0xFFFE means the text is byte-swapped; a leading
// U+FEFF is dropped) and empties `out` on failure.
bool utf8ToUtf16(const std::string& utf8, std::u16string& out);
bool utf16ToUtf8(const std::u16string& utf16, std::string& out);

bool isUnicodeSpace(char16_t ch);
bool isCJKUnicode(char16_t ch);
// Index of the last element that is not `c`; -1 when there is none.
int getIndexOfLastNotChar16(const std::vector<char16_t>& text, char16_t c);
// Erases the trailing run of Unicode spaces.
void trimUTF16Vector(std::vector<char16_t>& text);

}  // namespace vane
