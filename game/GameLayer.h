#pragma once
// The board screen: the 5x5 board with the score, the best badge, the goal
// picture and the buttons. It is a thin screen over the board's pieces:
// BoardLayout (where things sit), BoardView (the board's nodes and path
// visuals), PathInput (the finger's path), PathApplier (moving and merging
// along a lifted path) and RoundState (score, counts, history, saving). What
// is left here is the screen's own: its bars and buttons, the round's life
// (new numbers, the best badge, the end test, undo, the lucky reshuffle, game
// over), the drifting decorations and its dialogs.
#include <functional>
#include <string>
#include <vector>

#include "game/BoardScreen.h"
#include "game/RoundState.h"

namespace vane {
class MenuItemImage;
class Ref;
class Scene;
}  // namespace vane

class GameLayer : public BoardScreen {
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
  // Action tag of the best badge's change to a new highest number.
  static constexpr int kBadgeChangeActionTag = 71;
  // The name the drifting decorations carry; a new round leaves them be.
  static constexpr const char* kDecorationName = "decoration";

  // Autoreleased; null when initialisation fails.
  static GameLayer* create();
  // A scene holding a new board at z 0 under kSceneTag.
  static vane::Scene* createScene();

  void onEnter() override;

  // --- For the dialogs, the game flow and the services around the board ---
  // Starts the round (the saved one when there is one, else a new one) with
  // the bars', board's and dots' entrance; whatever the round before was
  // doing stops.
  void startRound();
  // Forgets the saved round and starts a new one.
  void restartRound();
  // Stores the round as the saved round. While a path is being applied it
  // stores the round as that path leaves it, never a half-applied board.
  // Once the round is over only its records (best score and number) are kept.
  // During the lucky notice (the reshuffle spent, the dots not moved yet) it
  // stores the round as it was before the reshuffle was spent.
  void saveRound();
  void clearSavedRound();
  // From the finger's lift until the path's dots are in place.
  bool isApplyingPath() const;
  // (openDialog, closeDialog and getDialogTags come with BoardScreen.)
  // Shares the best score (the round's score while there is none) with a
  // screenshot of the running scene.
  void share();
  // The label drawn into the shared screenshot: on the result dialog when
  // one is in the running scene, else on `target`.
  void addShareLabel(vane::Node* target);
  void removeShareLabel(vane::Node* target);
  // The rating prompt (tag 209), opened by the game flow's rating check.
  void showRatingDialog();

  // --- What the board shows (getBoard, getPath, path(), layout() and
  // isInputEnabled come with BoardScreen) ---
  int getScore() const { return _round.score(); }
  int getShownHighest() const { return _shownHighest; }
  int getLuckyCount() const { return _round.luckyCount(); }
  int getUndoCount() const { return _round.undoCount(); }
  int getMovesInRound() const { return _round.movesInRound(); }
  bool isRoundOver() const { return _round.isOver(); }
  const std::vector<std::string>& getBoardHistory() const { return _round.boardHistory(); }
  const std::vector<int>& getScoreHistory() const { return _round.scoreHistory(); }

  // Tag of a cell's dot or path marker, and of the segment leaving it.
  static int dotTag(const Cell& cell);
  static int segmentTag(const Cell& cell);

 protected:
  GameLayer();
  ~GameLayer() override;

 private:
  void onResourcesLoaded() override;
  void resetRound();
  void onDotsShown();
  void createTopBar();
  void createBottomBar();
  vane::Vec2 scoreLabelPosition(float scale) const;
  void updateScoreLabel();
  // Scales the score label down from `scale` where its number would run
  // under the best badge or the buttons.
  void fitScoreLabel(float scale);

  // The path's cycle after the finger lifts.
  void onPathLifted();
  void onPathApplied();
  void onNewDotsShown();
  void animateUpdateBestBadge();
  void checkRoundState();
  void showHintHand();

  void onUndoClicked();
  void onSettingClicked();
  void onLuckyClicked();
  void onShareClicked();
  void onBackKey();
  void undo();
  void updateBestBadge();
  void startLucky();
  void onLuckyTimeout(float elapsed);
  void reshuffle();
  void animateReshuffle(const CellList& from, const CellList& to);
  void updateLuckyButton();
  std::string luckyFrameStem() const;
  vane::MenuItemImage* makeButton(const std::string& stem, const std::function<void(vane::Ref*)>& callback);
  static void setButtonFrames(vane::MenuItemImage* item, const std::string& stem);

  void animateGameOver();
  void onGameOver();
  void updateRecords();
  void showResultDialog();
  void addDecorations();
  void onLayerResume();

  RoundState _round;
  int _shownHighest = 0;
  // New numbers owed by the path being applied.
  int _newNumberCount = 0;
  // The round as it stands once the path being applied is through, new
  // numbers included; a save during the hops stores it.
  Board _finishedBoard = BoardRules::makeEmptyBoard();
  CellList _newCells;
};
