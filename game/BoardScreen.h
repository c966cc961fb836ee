#pragma once
// What the board screen and the guide share: a white layer holding a board
// made of the board's pieces (layout, view, path input, path applier), the
// screen's loading chain, and the dialogs it opens. A screen gives its board
// placement, style and resources, and says what happens once they are loaded.
#include <string>
#include <vector>

#include "engine/scene/LayerColor.h"
#include "game/BoardLayout.h"
#include "game/BoardRules.h"
#include "game/BoardView.h"
#include "game/DialogStack.h"
#include "game/PathApplier.h"
#include "game/PathInput.h"
#include "game/ScreenResources.h"

class BoardScreen : public vane::LayerColor {
 public:
  bool init() override;
  // Registers the path's touch listener, then loads the resources.
  void onEnter() override;
  // Unloads the resources and removes the layer's listeners.
  void onExit() override;

  // Dialogs live on the running scene at z 100 under their tag. Opening one
  // cancels a path still being drawn: nothing is applied under a dialog.
  void openDialog(vane::Node* dialog, int tag);
  void closeDialog(int tag);
  const std::vector<int>& getDialogTags() const { return _dialogs.tags(); }

  const BoardRules::Board& getBoard() const { return _board; }
  const BoardRules::CellList& getPath() const { return _path.cells(); }
  const PathInput& path() const { return _path; }
  const BoardLayout& layout() const { return _layout; }
  bool isInputEnabled() const { return _path.isInputEnabled(); }
  bool resourcesLoaded() const { return _resources.isLoaded(); }

 protected:
  BoardScreen(Placement boardCentre, BoardStyle style, std::vector<ScreenResources::Sheet> sheets,
              std::vector<std::string> images);
  ~BoardScreen() override;

  // The last resource is in.
  virtual void onResourcesLoaded() = 0;

  BoardRules::Board _board;
  BoardLayout _layout;
  BoardView _view;
  PathInput _path;
  PathApplier _applier;
  DialogStack _dialogs;
  ScreenResources _resources;
};
