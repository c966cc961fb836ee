/*
 * Turns the visible area into screen positions for placed elements and into the board's 25 cell
 * rectangles. ScreenMetrics records the visible width and height, three reference heights and a
 * device class. BoardLayout::position finds the element in kOffsets, adds its dx to the horizontal
 * centre and adds its per-class dy to the chosen reference height. The constructor places the
 * board centre that way and builds the cell grid around it; cellRect, cellCentre and cellAt read
 * that grid afterwards.
 */
#include "game/BoardLayout.h"

#include "engine/foundation/Director.h"
#include "game/Utils.h"

namespace {

// Which of the metrics' top, middle or bottom heights an offset's dy is added to.
enum class Edge { kTop, kMiddle, kBottom };

// x from the centre line, y from an edge of the visible area, one y per
// device class 0 to 4.
struct Offset {
  Placement element;
  Edge edge;
  float dx;
  // One dy per device class, read at index deviceClass.
  float dy[5];
};

// Searched front to back, so the first entry for an element wins. Example: kBoardCentre with
// height 1920 and originY 0 gives y = 960 + 60 = 1020 on every class.
const Offset kOffsets[] = {
    {Placement::kScoreLabel, Edge::kTop, 12, {-220, -90, -90, -120, -220}},
    {Placement::kScoreLabelSmall, Edge::kTop, 18, {-230, -100, -100, -130, -230}},
    {Placement::kSettingButton, Edge::kTop, 380, {-200, -80, -80, -100, -200}},
    {Placement::kUndoButton, Edge::kTop, 380, {-360, -220, -220, -260, -360}},
    {Placement::kBestBadge, Edge::kTop, -370, {-275, -140, -140, -175, -275}},
    {Placement::kGoalPicture, Edge::kMiddle, 0, {-460, -440, -440, -460, -480}},
    {Placement::kLuckyButton, Edge::kMiddle, 240, {-580, -560, -560, -580, -620}},
    {Placement::kShareButton, Edge::kMiddle, -240, {-590, -570, -570, -590, -630}},
    {Placement::kHintHand, Edge::kMiddle, 280, {-680, -680, -680, -680, -720}},
    {Placement::kBoardCentre, Edge::kMiddle, 0, {60, 60, 60, 60, 60}},
    // The guide's board sits lower on the short screens to leave room for its titles.
    {Placement::kGuideBoardCentre, Edge::kMiddle, 0, {60, 0, 0, 60, 60}},
    {Placement::kGuideSkipButton, Edge::kBottom, 0, {380, 200, 200, 280, 380}},
    {Placement::kShareLabel, Edge::kBottom, 0, {130, 0, 0, 130, 160}},
    {Placement::kShareLabelOnResult, Edge::kBottom, 0, {50, 0, 0, 50, 110}},
};

}  // namespace

ScreenMetrics ScreenMetrics::current() {
  vane::Director* director = vane::Director::getInstance();
  const vane::Size visible = director->getVisibleSize();
  return forVisibleArea(visible.width, visible.height, director->getVisibleOrigin().y);
}

ScreenMetrics ScreenMetrics::forVisibleArea(float width, float height, float originY) {
  ScreenMetrics m;
  m.width = width;
  m.height = height;
  m.bottom = originY;
  m.top = originY + height;
  m.middle = originY + height / 2;
  m.deviceClass = Utils::deviceClassForVisibleSize(width, height);
  return m;
}

vane::Vec2 BoardLayout::position(Placement element, const ScreenMetrics& m) {
  // A device class outside 0 to 4 is read as class 0.
  const int d = m.deviceClass >= 0 && m.deviceClass <= 4 ? m.deviceClass : 0;
  for (const Offset& o : kOffsets) {
    if (o.element != element) continue;
    const float edge = o.edge == Edge::kTop ? m.top : o.edge == Edge::kMiddle ? m.middle : m.bottom;
    return vane::Vec2(m.width / 2 + o.dx, edge + o.dy[d]);
  }
  // An element with no table entry lands at the centre of the visible area.
  return vane::Vec2(m.width / 2, m.middle);
}

vane::Vec2 BoardLayout::position(Placement element) const { return position(element, _metrics); }

BoardLayout::BoardLayout(const ScreenMetrics& metrics, Placement boardCentre)
    : _metrics(metrics), _boardCentre(position(boardCentre, metrics)) {
  // The bottom-left corner of the 850-unit board: five 170-unit cells span it exactly, so cell
  // (0,0) starts here and cell (4,4) ends at origin + 850.
  const vane::Vec2 origin(_boardCentre.x - kBoardSize / 2, _boardCentre.y - kBoardSize / 2);
  _cellRects.assign(5, std::vector<vane::Rect>(5));
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      // Indexed [x][y] like the board, with x growing right and y upward. With the board centre at
      // (540, 1020) the origin is (115, 595), so cell (1, 2) is the 170-unit square from (285,
      // 935).
      _cellRects[x][y] = vane::Rect(origin.x + kCellSize * x, origin.y + kCellSize * y, kCellSize, kCellSize);
    }
  }
}

const vane::Rect& BoardLayout::cellRect(const Cell& cell) const {
  // The cell's float coordinates are truncated to indices with no range check, so the cell must be
  // on the board; isOutside tells an answer from cellAt apart.
  return _cellRects[static_cast<int>(cell.x)][static_cast<int>(cell.y)];
}

vane::Vec2 BoardLayout::cellCentre(const Cell& cell) const {
  const vane::Rect& r = cellRect(cell);
  return vane::Vec2(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
}

BoardLayout::Cell BoardLayout::cellAt(const vane::Vec2& point) const {
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      if (_cellRects[x][y].containsPoint(point)) return Cell(x, y);
    }
  }
  return Cell(kOutside, kOutside);
}
