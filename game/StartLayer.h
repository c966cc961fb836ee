#pragma once
// The title screen between the brand splash and the board: the title drops
// in, then four buttons grow (play, help, settings, leaderboards) while
// decorations drift across the screen, renewed every minute. Play leads to
// the guide until it has been watched once, afterwards to the board. Once the
// last button has grown the screen offers the upgrade notice when a newer
// revision is out and passes a rating check point.
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/Vec2.h"
#include "engine/scene/LayerColor.h"
#include "game/DialogStack.h"

namespace vane {
class FiniteTimeAction;
class MenuItemImage;
class Node;
class Ref;
class Scene;
class Sprite;
}  // namespace vane

class ScreenResources;

class StartLayer : public vane::LayerColor {
 public:
  static constexpr int kSceneTag = 102;
  // Child tags.
  static constexpr int kTitleTag = 0;
  static constexpr int kTitleHiTag = 1;
  static constexpr int kMenuTag = 2;
  // Tags of the buttons inside the menu.
  static constexpr int kPlayTag = 10;
  static constexpr int kHelpTag = 11;
  static constexpr int kSettingTag = 12;
  static constexpr int kBestTag = 13;
  static constexpr int kDialogZOrder = DialogStack::kDialogZOrder;
  // How far the title drops, and the revisions that need no upgrade.
  static constexpr float kTitleDrop = 420.0f;
  static constexpr int kCurrentRevision = 1004;

  // Autoreleased; null when initialisation fails.
  static StartLayer* create();
  // A scene holding a new start screen at z 0 under kSceneTag.
  static vane::Scene* createScene();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void showTitle();
  void showButtons();
  void onButtonsShown();
  void addDecorations();

  // Dialogs live on the running scene at z 100 under their tag.
  void openDialog(vane::Node* dialog, int tag);
  void closeDialog(int tag);
  // The rating prompt, when a check point falls on this screen.
  void showRatingDialog();
  const std::vector<int>& getDialogTags() const { return _dialogs.tags(); }
  // Closes the last dialog opened, else asks whether to quit.
  void onBackKey();

  // True when the remote latest revision is newer than this build.
  static bool isUpgradeAvailable(int latestRevision) { return latestRevision > kCurrentRevision; }

  // Landing places for a visible size, origin and device class.
  struct Layout {
    vane::Vec2 title, titleHi, play, help, setting, best;
  };
  static Layout layoutFor(const vane::Size& visible, const vane::Vec2& origin, int deviceClass);

  void onPlayClicked(vane::Ref* sender);
  void onHelpClicked(vane::Ref* sender);
  void onSettingClicked(vane::Ref* sender);
  void onBestClicked(vane::Ref* sender);

  // True once the last button has grown.
  bool buttonsShown() const { return _buttonsShown; }

 protected:
  StartLayer();
  ~StartLayer() override;

 private:
  // A button growing in at `at` after `delay`, then running `then` (may be null).
  vane::MenuItemImage* makeButton(const std::string& stem, int tag, const vane::Vec2& at, float delay,
                                  vane::FiniteTimeAction* then = nullptr);

  DialogStack _dialogs;
  bool _buttonsShown = false;
  std::unique_ptr<ScreenResources> _resources;
};
