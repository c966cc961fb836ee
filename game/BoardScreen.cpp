/*
 * Ties the board's parts to the layer's time on stage. On entering, the path's touch listener is
 * registered and then the resources start loading, with the subclass's onResourcesLoaded called
 * once they are in. On exit the resources are unloaded and the listener is removed. Opening a
 * dialog first cancels any path being drawn.
 */
#include "game/BoardScreen.h"

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"

// Members are initialised in declaration order, which matches this list: _path and _applier take
// references to _board and _view built just before them. The layout reads the director's visible
// area once, here.
BoardScreen::BoardScreen(Placement boardCentre, BoardStyle style, std::vector<ScreenResources::Sheet> sheets,
                         std::vector<std::string> images)
    : _board(BoardRules::makeEmptyBoard()),
      _layout(ScreenMetrics::current(), boardCentre),
      _view(this, _layout, std::move(style)),
      _path(_board, _view),
      _applier(_board, _path, _view),
      _resources(std::move(sheets), std::move(images)) {}

// Loads still in flight were unbound when the layer left the stage.
BoardScreen::~BoardScreen() = default;

bool BoardScreen::init() {
  if (!vane::LayerColor::initWithColor(vane::Color4B(255, 255, 255, 255))) return false;
  _dialogs.clear();
  return true;
}

void BoardScreen::onEnter() {
  vane::LayerColor::onEnter();
  // Registered with scene-graph priority on this layer, so removeEventListenersForTarget(this) in
  // onExit removes it.
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(_path.createListener(), this);
  _resources.load([this] { onResourcesLoaded(); });
}

void BoardScreen::onExit() {
  vane::LayerColor::onExit();
  _resources.unload();
  getEventDispatcher()->removeEventListenersForTarget(this);
}

void BoardScreen::openDialog(vane::Node* dialog, int tag) {
  _path.cancelOwned();
  _dialogs.open(dialog, tag);
}

void BoardScreen::closeDialog(int tag) { _dialogs.close(tag); }
