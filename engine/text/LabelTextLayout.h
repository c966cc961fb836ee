#pragma once
// Turns a label's UTF-16 text into letter records (the top-left corner of each
// letter's quad, in points), wraps text wider than the maximum line width and
// shifts lines for centre and right alignment. The arithmetic runs in pixels;
// positions and sizes are stored in points.
#include <string>
#include <vector>

#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"
#include "engine/rendering/FontDefinition.h"
#include "engine/text/FontAtlas.h"

namespace vane {

// One per UTF-16 unit of the laid-out text; a line break is a record whose
// definition is not valid.
struct LabelLetterInfo {
  FontLetterDefinition def;
  Vec2 position;
  Size contentSize;
  int atlasIndex = 0;
};

// The part of a label the layout works on.
class LabelLayoutData {
 public:
  LabelLayoutData() = default;
  ~LabelLayoutData();
  LabelLayoutData(const LabelLayoutData&) = delete;
  LabelLayoutData& operator=(const LabelLayoutData&) = delete;

  // 0 for an empty text; else 1 + the line breaks before the last unit.
  void computeStringNumLines();
  // Replaces the kernings with the atlas font's for `text`; true when it gave some.
  bool computeHorizontalKernings(const std::u16string& text);
  int kerningAt(size_t index) const;

  bool recordLetterInfo(const Vec2& position, const FontLetterDefinition& def, int index);
  bool recordPlaceholderInfo(int index);

  std::u16string text;
  FontAtlas* atlas = nullptr;  // not owned here
  float commonLineHeight = 0;  // pixels
  int numberOfLines = -1;
  TextHAlignment hAlignment = TextHAlignment::LEFT;
  unsigned int maxLineWidth = 0;  // points; 0: no wrapping
  float scaleX = 1;
  float contentScaleFactor = 1;

  std::vector<LabelLetterInfo> letters;
  int letterCount = 0;
  Size contentSize;  // points

 private:
  int* _kernings = nullptr;
  size_t _kerningCount = 0;
};

class LabelTextLayout {
 public:
  static bool computeLetterPositions(LabelLayoutData& label);
  static bool wrapText(LabelLayoutData& label);
  static bool alignLines(LabelLayoutData& label);
  // The whole sequence a label runs: positions, wrapping when too wide, then
  // alignment of several lines.
  static void layout(LabelLayoutData& label);
};

}  // namespace vane
