/*
 * Lays out a label's UTF-16 text in up to three passes over one shared LabelLayoutData.
 * computeLetterPositions moves a pen in pixels and records each letter's top-left position in
 * points. wrapText rebuilds the text with line breaks from those positions, and alignLines shifts
 * whole lines for centre or right alignment. The caller sets numberOfLines and the kernings for
 * the current text before the first pass, and wrapText recomputes both for the text it produces.
 * The data owns its kerning array and frees it on each recompute and in its destructor.
 */
#include "engine/text/LabelTextLayout.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/text/Font.h"

namespace vane {

LabelLayoutData::~LabelLayoutData() { delete[] _kernings; }

void LabelLayoutData::computeStringNumLines() {
  if (text.empty()) {
    numberOfLines = 0;
    return;
  }
  int lines = 1;
  // The loop stops before the last unit, so a trailing break adds no line: "ab\n" has 1 line,
  // while "a\nb" has 2.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == u'\n') ++lines;
  }
  numberOfLines = lines;
}

bool LabelLayoutData::computeHorizontalKernings(const std::u16string& forText) {
  // The old array is freed first, so a failed call leaves no kernings and kerningAt returns 0.
  delete[] _kernings;
  _kernings = nullptr;
  _kerningCount = 0;
  if (!atlas || !atlas->getFont()) return false;
  int count = 0;
  _kernings = atlas->getFont()->getHorizontalKerning(forText, count);
  if (!_kernings) return false;
  // A negative count from the font is treated as no kernings.
  _kerningCount = static_cast<size_t>(std::max(count, 0));
  return true;
}

int LabelLayoutData::kerningAt(size_t index) const {
  return index < _kerningCount && _kernings ? _kernings[index] : 0;
}

bool LabelLayoutData::recordLetterInfo(const Vec2& position, const FontLetterDefinition& def, int index) {
  // The records grow to reach the index. letterCount counts calls, not distinct slots.
  if (static_cast<size_t>(index) >= letters.size()) letters.resize(index + 1);
  LabelLetterInfo& letter = letters[index];
  letter.def = def;
  letter.position = position;
  letter.contentSize = Size(def.width, def.height);
  ++letterCount;
  return def.validDefinition;
}

bool LabelLayoutData::recordPlaceholderInfo(int index) {
  if (static_cast<size_t>(index) >= letters.size()) letters.resize(index + 1);
  letters[index].def.validDefinition = false;
  ++letterCount;
  return false;
}

bool LabelTextLayout::computeLetterPositions(LabelLayoutData& label) {
  label.letterCount = 0;
  if (label.text.empty() || !label.atlas) return false;

  const float scale = label.contentScaleFactor;
  const float lineHeight = label.commonLineHeight;
  const float blockHeight = lineHeight * label.numberOfLines;
  // The negated test also refuses a NaN height. A numberOfLines still at -1 gives a negative block
  // when the line height is positive, so it is refused too.
  if (!(blockHeight >= 0) || !fitsInt(blockHeight)) {
    log("text: %d lines of %g pixels are too tall to lay out", label.numberOfLines, lineHeight);
    label.contentSize = Size::ZERO;
    return false;
  }
  const unsigned int totalHeight = static_cast<unsigned int>(blockHeight);
  // Each line's top comes from its index, so a fractional line height cannot
  // push a counted line out of the block.
  int lineIndex = 0;
  // Offsets, advances and kernings come from font files: the pen moves in a
  // wider type and the text is refused once a letter or the pen leaves the
  // range of an int.
  int64_t penY = static_cast<int64_t>(totalHeight);
  int64_t penX = 0;
  int64_t longestLine = 0;
  int xOffset = 0, yOffset = 0, advance = 0;
  FontLetterDefinition def;
  auto inRange = [](int64_t value) { return value >= INT_MIN && value <= INT_MAX; };

  const int length = static_cast<int>(label.text.size());
  for (int i = 0; i < length; ++i) {
    const char16_t c = label.text[i];
    if (label.atlas->getLetterDefinitionForChar(c, def)) {
      xOffset = clampToInt(def.offsetX);
      yOffset = clampToInt(def.offsetY);
      advance = def.xAdvance;
    } else {
      xOffset = yOffset = advance = -1;
    }

    if (c == u'\n') {
      label.recordPlaceholderInfo(i);
      ++lineIndex;
      // Lines past numberOfLines are not laid out, so the records after a trailing break are
      // dropped.
      if (lineIndex >= label.numberOfLines) break;
      penY = static_cast<int64_t>(static_cast<float>(totalHeight) - lineIndex * lineHeight);
      penX = 0;
      continue;
    }

    const int64_t kerning = label.kerningAt(i);
    const int64_t x = penX + xOffset + kerning;
    const int64_t y = penY - yOffset;
    const int64_t nextPenX = penX + advance + kerning;
    if (!inRange(x) || !inRange(y) || !inRange(nextPenX)) {
      log("text: letter %d lies beyond the range of the pen; the text is not laid out", i);
      label.letterCount = 0;
      label.contentSize = Size::ZERO;
      return false;
    }
    Vec2 position(x / scale, y / scale);
    // Only a letter with a valid definition moves the pen and counts toward the longest line.
    if (label.recordLetterInfo(position, def, i)) {
      penX = nextPenX;
      longestLine = std::max(longestLine, penX);
    } else {
      log("WARNING: can't find letter definition in font file for letter: %c", static_cast<char>(c));
    }
  }

  const float lastWidth = def.width * scale;
  float width = static_cast<float>(longestLine);
  // When the last letter is wider than its advance, the width reaches its right edge: a longest
  // line of 100, an advance of 10 and a width of 14 give 104.
  if (advance < lastWidth) width = static_cast<float>(static_cast<double>(longestLine) - advance + lastWidth);
  label.contentSize = Size(width / scale, totalHeight / scale);
  return true;
}

bool LabelTextLayout::wrapText(LabelLayoutData& label) {
  // This pass reads the positions from the previous pass, so it must follow
  // computeLetterPositions. Widths are compared in points times scaleX.
  const int count = label.letterCount;
  const std::u16string text = label.text;
  const float maxWidth = static_cast<float>(label.maxLineWidth);
  const float scale = label.scaleX;

  std::vector<char16_t> result;
  result.reserve(count);
  std::vector<char16_t> word;
  word.reserve(25);
  bool wordStarted = false, lineStarted = false;
  float wordStart = -1, lineStart = -1;
  int skip = 0;

  auto closeLine = [&]() {
    trimUTF16Vector(word);
    word.push_back(u'\n');
    result.insert(result.end(), word.begin(), word.end());
    word.clear();
    wordStarted = lineStarted = false;
    wordStart = lineStart = -1;
  };

  // j counts the letters handled and skip counts the invalid records passed over, so j + skip is
  // the record index. A line break among the skipped records closes the current line; other
  // letters without a definition are not copied.
  for (int j = 0; j + skip < count;) {
    int index = j + skip;
    while (index < count && !label.letters[index].def.validDefinition) {
      if (text[index] == u'\n') closeLine();
      ++index;
    }
    skip = index - j;
    if (index >= count) break;

    const char16_t c = text[index];
    const LabelLetterInfo& letter = label.letters[index];
    if (!wordStarted) wordStart = letter.position.x * scale;
    if (!lineStarted) lineStart = wordStart;

    if (isUnicodeSpace(c)) {
      word.push_back(c);
      result.insert(result.end(), word.begin(), word.end());
      word.clear();
      wordStarted = false;
      lineStarted = true;
      wordStart = -1;
      ++j;
      continue;
    }
    // A non-CJK letter after a CJK one breaks the word there, so CJK letters can wrap one by one.
    if (!word.empty() && isCJKUnicode(word.back()) && !isCJKUnicode(c)) {
      result.insert(result.end(), word.begin(), word.end());
      word.clear();
      word.push_back(c);
      wordStarted = false;
      lineStarted = true;
      wordStart = -1;
      ++j;
      continue;
    }

    const float right = (letter.position.x + letter.contentSize.width) * scale;
    // The first letter of a line is placed however wide it is: breaking before
    // it would only open the same line again.
    const bool firstOnLine = !lineStarted && word.empty();
    // A letter fits while its right edge stays within maxWidth of the line start: with maxWidth
    // 100 and a line start of 0, a letter at 90 that is 12 wide ends at 102 and does not fit.
    if (right - lineStart <= maxWidth || firstOnLine) {
      word.push_back(c);
      wordStarted = lineStarted = true;
      ++j;
      continue;
    }
    if (isCJKUnicode(c)) {
      closeLine();
      continue;  // the same letter starts the next line
    }
    // A non-CJK letter that does not fit moves its whole word to the next line. Trailing spaces
    // are trimmed from the result, a result of only spaces is emptied, and a break goes in before
    // the word. The new line is measured from the word's old start, because wordStart is kept.
    word.push_back(c);
    if (getIndexOfLastNotChar16(result, u' ') != -1) {
      trimUTF16Vector(result);
    } else {
      result.clear();
    }
    if (!result.empty()) result.push_back(u'\n');
    wordStarted = true;
    lineStarted = false;
    lineStart = -1;
    ++j;
  }
  result.insert(result.end(), word.begin(), word.end());

  // The line count and kernings are recomputed because the new text has different units at each
  // index.
  label.text.assign(result.begin(), result.end());
  label.computeStringNumLines();
  label.computeHorizontalKernings(label.text);
  return true;
}

bool LabelTextLayout::alignLines(LabelLayoutData& label) {
  const float width = label.contentSize.width;
  const int count = label.letterCount;
  const int length = static_cast<int>(label.text.size());
  int lineNumber = 0;
  int consumed = 0;
  int lineLength = 0;

  // The loop runs one past the last record, and the 0 read there ends the last line.
  for (int ctr = 0; ctr <= count; ++ctr) {
    const char16_t c = ctr < length ? label.text[ctr] : 0;
    if (c != u'\n' && c != 0) {
      ++lineLength;
      continue;
    }
    if (lineLength == 0) {
      ++lineNumber;
      continue;
    }
    // Each earlier line left one break record, so the line number is added to the letters consumed
    // to find a line's indices.
    const int first = consumed + lineNumber;
    // The line ends at its last placed letter; unknown letters after it take no room.
    int last = consumed + lineLength - 1 + lineNumber;
    while (last >= first && (last >= count || !label.letters[last].def.validDefinition)) --last;
    if (last >= first && last >= 0) {
      const LabelLetterInfo& end = label.letters[last];
      float shift = 0;
      if (label.hAlignment == TextHAlignment::CENTER) {
        // For a width of 200 and a line ending at 120, centre gives a shift of 40 and right gives
        // 80.
        shift = width / 2 - (end.position.x + end.contentSize.width) / 2;
      } else if (label.hAlignment == TextHAlignment::RIGHT) {
        shift = width - (end.position.x + end.contentSize.width);
      }
      if (shift != 0) {
        for (int j = 0; j < lineLength; ++j) {
          int index = first + j;
          if (index >= 0 && index < count) label.letters[index].position.x += shift;
        }
      }
    }
    consumed += lineLength;
    ++lineNumber;
    lineLength = 0;
  }
  return true;
}

void LabelTextLayout::layout(LabelLayoutData& label) {
  computeLetterPositions(label);
  // Wrapping happens only when a maximum width is set and the first pass comes out wider than it.
  // Both values are in points.
  if (label.maxLineWidth > 0 && label.contentSize.width > label.maxLineWidth && wrapText(label)) {
    computeLetterPositions(label);
  }
  if (label.numberOfLines > 1 && label.hAlignment != TextHAlignment::LEFT) alignLines(label);
}

}  // namespace vane
