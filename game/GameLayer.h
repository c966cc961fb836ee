#pragma once
// The board screen: the 5x5 board with the score, the best badge and the
// buttons. It loads its sheet and images, turns one finger's drag into a path
// of cells, applies the path when the finger lifts (move or merge, score, the
// hop-by-hop animation, new numbers, the end-of-round test) and keeps the
// round's saved state and undo history.
//
// Layout (in GameLayer.cpp), the path (GameLayerInput.cpp), applying a path
// (GameLayerPath.cpp) and the round's life (GameLayerRound.cpp) share this
// one class.
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/Rect.h"
#include "engine/foundation/Vec2.h"
#include "engine/scene/LayerColor.h"
#include "game/BoardRules.h"

namespace vane {
class Action;
class MenuItemImage;
class Ref;
class CallFunc;
class EventListenerTouchOneByOne;
class Scene;
class Sprite;
class Texture2D;
class Touch;
}  // namespace vane

class GameLayer : public vane::LayerColor {
 public:
  using Cell = BoardRules::Cell;
  using CellList = BoardRules::CellList;
  using Board = BoardRules::Board;

  // Child tags.
  static constexpr int kSceneTag = 103;
  static constexpr int kBoardBackgroundTag = 54;
  static constexpr int kBestBadgeTag = 55;
  static constexpr int kScoreLabelTag = 56;
  static constexpr int kTopMenuTag = 57;
  static constexpr int kGoalTag = 58;
  static constexpr int kBottomMenuTag = 59;
  static constexpr int kLuckyButtonTag = 60;
  static constexpr int kHintHandTag = 61;
  static constexpr int kShareLabelTag = 62;
  static constexpr int kSegmentTagBase = 25;
  static constexpr int kDialogZOrder = 100;
  // Action tags on the path visuals.
  static constexpr int kGrowAction = 50;
  static constexpr int kShrinkAction = 51;
  static constexpr int kExtendAction = 52;
  static constexpr int kRetractAction = 53;
  // The layer's own waits in the path cycle and the round's entrance; a new
  // round stops them so that none reaches into it.
  static constexpr int kRoundActionTag = 70;
  // The cell getCellAt answers for a point off the board.
  static constexpr float kOutside = 5.0f;
  static constexpr int kMaxHistory = 512;

  // Autoreleased; null when initialisation fails.
  static GameLayer* create();
  // A scene holding a new board at z 0 under kSceneTag.
  static vane::Scene* createScene();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  // --- Layout and resources ---
  void initCells();
  void loadPlistResource();
  void loadImageResource();
  void onResourcesLoaded();
  void unloadPlistResource();
  void unloadImageResource();
  void unloadArmatureResource();
  void createTopBar();
  void createBottomBar();
  void createBoard();
  void showAllDots();
  void showDot(const Cell& cell, int n, float delay, float duration);
  // Centre of a cell in layer coordinates.
  vane::Vec2 cellCentre(const Cell& cell) const;
  const vane::Rect& cellRect(int x, int y) const { return _cellRects[x][y]; }
  // Final position of the score label for `scale` (1 or 0.75) on this screen.
  vane::Vec2 scoreLabelPosition(float scale) const;

  // Dialogs live on the running scene at z 100 under their tag.
  void openDialog(vane::Node* dialog, int tag);
  void closeDialog(int tag);
  const std::vector<int>& getDialogTags() const { return _dialogTags; }
  // The rating prompt (tag 209), opened by the game flow's rating check.
  void showRatingDialog();

  // --- The path (GameLayerInput.cpp) ---
  // The cell under the touch, or (5, 5) off the board.
  Cell getCellAt(vane::Touch* touch) const;
  Cell getCellAtPoint(const vane::Vec2& location) const;
  bool canAddToPath(const Cell& cell) const;
  void addToPath(const Cell& cell);
  void removeLastFromPath();
  bool isInPath(const Cell& cell) const;
  bool isPathFirst(const Cell& cell) const;
  bool isPathLast(const Cell& cell) const;
  bool isPathBacktrack(const Cell& cell) const;
  int getPathMaxNumber() const;
  void activateDot(const Cell& cell);
  void deactivateDot(const Cell& cell);
  void activateEmptyCell(const Cell& cell);
  void deactivateEmptyCell(const Cell& cell);
  void extendSegment(const Cell& from, const Cell& to);
  void retractSegment(const Cell& cell);
  void cancelPath();
  void onBackKey();

  // --- Applying a path (GameLayerPath.cpp) ---
  void applyPath();
  int analyzeApplyAction() const;
  void moveDot(const Cell& from, const Cell& to, bool removeSelf, bool removeTarget, vane::CallFunc* then);
  void moveStep();
  void chainStep();
  void onMoveFinished();
  void onChainFinished();
  void fillNewNumbers();
  void showNewDots(const CellList& cells);
  void onNewDotsShown();
  void animateUpdateBestBadge();
  void checkRoundState();
  void updateScoreLabel();

  // --- The round (GameLayerRound.cpp) ---
  void startRound();
  void resetRound();
  // Stores the round as the saved round; nothing once the round is over.
  // While a path is being applied it stores the round as it was before that
  // path, never a half-applied board.
  void saveRound();
  void clearSavedRound();
  void saveHistory();
  void clearHistory();
  void undo();
  void updateBestBadge();
  // The lucky reshuffle: spends one of the three, waits 3 s, then moves every
  // dot to a random cell, the smallest pair of consecutive values side by side.
  void useLucky();
  void startLucky();
  void onLuckyTimeout(float elapsed);
  void reshuffle();
  void animateReshuffle(const CellList& from, const CellList& to);
  void updateLuckyButton();
  void animateGameOver();
  void onGameOver();
  void updateRecords();
  void showResultDialog();
  void addDecorations();
  void onLayerResume();

  // --- State, for the screens and dialogs around the board ---
  const Board& getBoard() const { return _board; }
  const std::vector<Cell>& getPath() const { return _path; }
  int getScore() const { return _score; }
  int getShownHighest() const { return _shownHighest; }
  int getLuckyCount() const { return _luckyCount; }
  int getUndoCount() const { return _undoCount; }
  int getMovesInRound() const { return _movesInRound; }
  int getNewNumberCount() const { return _newNumberCount; }
  bool isInputEnabled() const { return _inputEnabled; }
  bool isRoundOver() const { return _roundOver; }
  const std::vector<std::string>& getBoardHistory() const { return _boardHistory; }
  const std::vector<int>& getScoreHistory() const { return _scoreHistory; }
  bool resourcesLoaded() const { return _resourcesLoaded; }

  // Tag of a cell's dot or path marker, and of the segment leaving it.
  static int dotTag(const Cell& cell) { return 5 * static_cast<int>(cell.x) + static_cast<int>(cell.y); }
  static int segmentTag(const Cell& cell) { return kSegmentTagBase + dotTag(cell); }
  static bool isOutside(const Cell& cell) { return cell.x >= kOutside || cell.y >= kOutside; }

  // A sprite from a frame of the sprite-frame cache; a missing frame is
  // logged and gives null, so callers skip it instead of adding a hole.
  static vane::Sprite* spriteFromFrame(const std::string& frameName);

 protected:
  GameLayer() = default;
  ~GameLayer() override;

 private:
  int valueAt(const Cell& cell) const { return _board[static_cast<int>(cell.x)][static_cast<int>(cell.y)]; }
  int& valueAt(const Cell& cell) { return _board[static_cast<int>(cell.x)][static_cast<int>(cell.y)]; }
  // The visible area and layout class, read fresh from the director.
  struct Metrics {
    float W, H, Y0, T, M;
    int deviceClass;
  };
  Metrics metrics() const;
  bool pathTouchBegan(vane::Touch* touch);
  void pathTouchMoved(vane::Touch* touch);
  void pathTouchEnded(vane::Touch* touch);
  void pathTouchCancelled(vane::Touch* touch);
  void onPlistLoaded(const std::string& plist, vane::Texture2D* texture);
  void onImageLoaded(const std::string& image, vane::Texture2D* texture);
  void showHintHand();
  void onUndoClicked();
  void onSettingClicked();
  void onLuckyClicked();
  void onShareClicked();
  std::string luckyFrameStem() const;
  vane::MenuItemImage* makeButton(const std::string& stem, const std::function<void(vane::Ref*)>& callback);
  static void setButtonFrames(vane::MenuItemImage* item, const std::string& stem);
  // Runs `action` on the layer as part of the round (see kRoundActionTag).
  void runRoundAction(vane::Action* action);

  int _plistCount = 0;
  int _plistsLoaded = 0;
  int _imageCount = 0;
  int _imagesLoaded = 0;
  int _armatureCount = 0;
  int _armaturesLoaded = 0;
  bool _inputEnabled = false;
  bool _roundOver = false;
  std::vector<std::vector<vane::Rect>> _cellRects;
  Board _board = BoardRules::makeEmptyBoard();
  std::vector<Cell> _path;
  int _shownHighest = 0;
  int _score = 0;
  int _luckyCount = 3;
  int _undoCount = 10;
  int _movesInRound = 0;
  std::vector<std::string> _boardHistory;
  std::vector<int> _scoreHistory;
  size_t _lastNumberedStep = 0;
  size_t _currentStep = 0;
  size_t _nextStep = 0;
  int _newNumberCount = 0;
  std::vector<int> _dialogTags;

  // The touch slot that owns the path (-1 when none); other touches are
  // refused while a path exists.
  int _pathTouchId = -1;
  // From applyPath until the path is emptied after its animation.
  bool _applyingPath = false;
  bool _resourcesLoaded = false;
  // Loads still owed a callback; leaving the stage unbinds them.
  std::vector<std::string> _pendingLoads;
};
