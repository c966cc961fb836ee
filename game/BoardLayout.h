#pragma once
// Where things sit on the board screens: the visible area's measures, the 5x5
// cells, and every per-device-class offset of the board and the guide in one
// table. A layout is made from the director's visible size and origin.
#include <vector>

#include "engine/foundation/Rect.h"
#include "engine/foundation/Vec2.h"
#include "game/BoardRules.h"

// The visible area in design units; x of the visible origin is ignored.
struct ScreenMetrics {
  float width = 0;
  float height = 0;
  float bottom = 0;  // y of the visible origin
  float top = 0;     // bottom + height
  float middle = 0;  // bottom + height / 2
  int deviceClass = 0;

  // Read fresh from the director.
  static ScreenMetrics current();
  static ScreenMetrics forVisibleArea(float width, float height, float originY);
};

// The placed elements whose position depends on the device class.
enum class Placement {
  kScoreLabel,       // at scale 1
  kScoreLabelSmall,  // at scale 0.75
  kSettingButton,
  kUndoButton,
  kBestBadge,
  kGoalPicture,
  kLuckyButton,
  kShareButton,
  kHintHand,
  kBoardCentre,  // the board screen's board and background
  kGuideBoardCentre,
  kGuideSkipButton,
  kShareLabel,          // the shared screenshot's label on the board screen
  kShareLabelOnResult,  // the same label on the result dialog
};

class BoardLayout {
 public:
  using Cell = BoardRules::Cell;

  static constexpr float kCellSize = 170.0f;
  static constexpr float kBoardSize = 850.0f;
  // The cell a point off the board answers.
  static constexpr float kOutside = 5.0f;

  // A layout of the board centred at `boardCentre` (kBoardCentre or kGuideBoardCentre).
  BoardLayout(const ScreenMetrics& metrics, Placement boardCentre);

  const ScreenMetrics& metrics() const { return _metrics; }
  // The position of `element` for this screen's device class.
  vane::Vec2 position(Placement element) const;
  static vane::Vec2 position(Placement element, const ScreenMetrics& metrics);

  const vane::Rect& cellRect(int x, int y) const { return _cellRects[x][y]; }
  const vane::Rect& cellRect(const Cell& cell) const;
  vane::Vec2 cellCentre(const Cell& cell) const;
  // The board's centre (where its background sits).
  vane::Vec2 boardCentre() const { return _boardCentre; }
  // The first cell in x-major order whose rectangle holds the point (edges
  // included), or (5, 5) when none does.
  Cell cellAt(const vane::Vec2& point) const;
  static bool isOutside(const Cell& cell) { return cell.x >= kOutside || cell.y >= kOutside; }

 private:
  ScreenMetrics _metrics;
  vane::Vec2 _boardCentre;
  std::vector<std::vector<vane::Rect>> _cellRects;
};
