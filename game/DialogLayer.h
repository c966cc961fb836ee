#pragma once
// The base of the game's modal dialogs: a half-dark layer over the running
// scene that claims and swallows every touch reaching it, so the screen behind
// stays inert while its own menu (in front of it) still answers. Dialogs drop
// in from above: the sheet and every button move down 600 with a back-out ease
// over 0.6 s. A dialog loads its sheet and background on enter and releases
// them on exit.
#include <functional>
#include <string>

#include "engine/foundation/Vec2.h"
#include "engine/scene/LayerColor.h"

namespace vane {
class EventListenerTouchOneByOne;
class Menu;
class MenuItemImage;
class Node;
class Ref;
class Sprite;
}  // namespace vane

class GameLayer;

class DialogLayer : public vane::LayerColor {
 public:
  // Dialog tags: the start screen's, the board's and the guide's.
  static constexpr int kSettingTag = 201;
  static constexpr int kQuitTag = 202;
  static constexpr int kUpgradeTag = 203;
  static constexpr int kStartRatingTag = 204;
  static constexpr int kPauseTag = 206;
  static constexpr int kLuckyTag = 207;
  static constexpr int kResultTag = 208;
  static constexpr int kBoardRatingTag = 209;
  static constexpr int kUndoTag = 211;
  static constexpr int kGuideGoTag = 212;
  // Children of a dialog.
  static constexpr int kBackgroundTag = 0;
  static constexpr int kMenuTag = 1;
  // How far above its place everything starts, and how long the drop takes.
  static constexpr float kDropHeight = 600.0f;
  static constexpr float kDropDuration = 0.6f;

  bool init() override;
  void onEnter() override;
  void onExit() override;

  // Closes the dialog through the screen that opened it (found by its tag in
  // the running scene). With none of the screens there (during a scene
  // transition, say), the dialog stays.
  void close();

  vane::Menu* getMenu() const { return _menu; }
  vane::Sprite* getBackground() const { return _background; }
  vane::EventListenerTouchOneByOne* getTouchListener() const { return _touchListener; }

  // The board of the running scene, or null.
  static GameLayer* runningBoard();

 protected:
  DialogLayer() = default;
  ~DialogLayer() override;

  // The end of each dialog's create: initialises `dialog` (new, may be null)
  // and hands it out autoreleased, or deletes it and gives null.
  template <class T>
  static T* created(T* dialog) {
    if (dialog && dialog->init()) {
      dialog->autorelease();
      return dialog;
    }
    delete static_cast<DialogLayer*>(dialog);  // the dialogs' destructors are reachable through the base only
    return nullptr;
  }

  // Sheet (may be empty) and background image, loaded on enter and released on exit.
  void loadResources(const std::string& plist, const std::string& background);
  // The background sheet dropping into the centre, z 0, tag 0.
  void addBackground();
  // A button of two sheet frames (one for both when `selected` is empty) that
  // lands at (w / 2 + dx, oy + h / 2 + dy); it goes into the dialog's menu
  // (at the origin, z 1, tag 1), made with the first button. The dialog stays
  // alive until the callback returns, even when the callback closes it.
  vane::MenuItemImage* addButton(const std::string& normal, const std::string& selected, float dx, float dy,
                                 const std::function<void(vane::Ref*)>& callback);
  // The same button, put into the menu where it is, without the drop.
  vane::MenuItemImage* addItem(const std::string& normal, const std::string& selected,
                               const std::function<void(vane::Ref*)>& callback);

  // The music and sound-effect switches of the settings and pause dialogs,
  // showing the stored state. `prefix` names the dialog's frames:
  // "<prefix>_music_on_nor.png" and the like.
  vane::MenuItemImage* addMusicSwitch(const std::string& prefix, float dx, float dy,
                                      const std::function<void(vane::Ref*)>& callback);
  vane::MenuItemImage* addEffectSwitch(const std::string& prefix, float dx, float dy,
                                       const std::function<void(vane::Ref*)>& callback);
  // Flips the stored switch and the volume, shows the new frames on `sender`
  // and clicks. The dialog stays open.
  static void toggleMusic(vane::Ref* sender, const std::string& prefix);
  static void toggleEffect(vane::Ref* sender, const std::string& prefix);
  // Runs the drop on `node`, which starts 600 above its place.
  static void drop(vane::Node* node);
  // A sprite of a sheet frame; a missing frame is logged and gives null.
  static vane::Sprite* spriteFromFrame(const std::string& name);
  // Shows the two frames on `item`; a missing frame leaves that state empty.
  static void setItemFrames(vane::MenuItemImage* item, const std::string& normal, const std::string& selected);
  // The centre of the visible area, x taken from the visible width alone.
  static vane::Vec2 centre();

 private:
  vane::Menu* _menu = nullptr;
  vane::Sprite* _background = nullptr;
  vane::EventListenerTouchOneByOne* _touchListener = nullptr;
  std::string _plist;
  std::string _backgroundFile;
};
