#pragma once
// The window's root controller and the platform shell's service desk. It
// holds the content controller (RootViewController, the engine's view) in a
// view the size of the screen, and answers the window's orientation
// questions with the content controller's answers. It observes the game's
// requests on the default notification centre and carries them out on this
// machine's game service and share sheet. Sign-in is the only request that
// gets an answer (through LinuxGameServiceBridge); the leaderboard screen
// and the score reports run only while the local player is signed in, and
// nothing is queued for later.
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/LivenessToken.h"
#include "engine/foundation/Rect.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/linux/InterfaceOrientation.h"

class RootViewController;

namespace vane {
namespace host {
class GameCenter;
}  // namespace host
}  // namespace vane

class ContainerViewController {
 public:
  static constexpr const char* kBestScoreBoard = "com.tarkwell.dotvane.best_score";
  static constexpr const char* kMaxNumberBoard = "com.tarkwell.dotvane.max_number";

  // Shows `content` (not owned; may be null) and works with `gameCenter`
  // (the shared one when null); observes nothing until loadView.
  explicit ContainerViewController(RootViewController* content, vane::host::GameCenter* gameCenter = nullptr);
  // A desk without content.
  explicit ContainerViewController(vane::host::GameCenter* gameCenter = nullptr);
  // Stops observing.
  ~ContainerViewController();
  ContainerViewController(const ContainerViewController&) = delete;
  ContainerViewController& operator=(const ContainerViewController&) = delete;

  // The view takes the main screen's bounds; then it starts observing the
  // requests and the game service's sign-in changes. A second call changes
  // nothing.
  void loadView();
  const vane::Rect& bounds() const { return _bounds; }
  RootViewController* contentViewController() const { return _content; }

  // The content's view gets the frame of this view's bounds (its buffers
  // follow at its own layout); nothing before loadView.
  void viewDidLayoutSubviews();
  // The window's layout pass (the shell runs one at launch):
  // viewDidLayoutSubviews, then the content view lays out its buffers at
  // its frame and draws one frame at once.
  void layoutWindow();
  // The content controller's answers; without content, the window's own
  // orientation.
  unsigned supportedInterfaceOrientations() const;
  vane::InterfaceOrientation preferredInterfaceOrientationForPresentation() const;

  // What this controller presents over the game ("leaderboards" while the
  // leaderboard screen shows), empty when nothing.
  const std::string& presentedViewController() const { return _presented; }
  // The leaderboard screen is done: what it presented is dismissed.
  void gameCenterViewControllerDidFinish();

  // The local player is signed in and the leaderboard requests may run.
  bool isGameCenterEnabled() const { return _enableGameCenter; }

  // The requests, as the notifications deliver them.
  void gameCenterAuthenticate();
  void authenticationChanged();
  void gameCenterOpenLeaderboard();
  void gameCenterReportBestScore(const vane::host::Notification& notification);
  void gameCenterReportMaxNumber(const vane::host::Notification& notification);
  // Shares the picture under "filepath" with shareText of "score"; false
  // (logged) when the request lacks either or the picture cannot be shared.
  bool share(const vane::host::Notification& notification);

  // "Puzzle game!I got <score> in #Dotvane.iOS: <link> Android: <link>",
  // the links being the service settings "ShareIOSLink" and
  // "ShareAndroidLink" (empty when unset).
  static std::string shareText(const std::string& score);
  // The two leaderboards with the titles the leaderboard screen shows.
  static std::vector<std::pair<std::string, std::string>> leaderboards();

 private:
  void report(const vane::host::Notification& notification, const char* key, const char* board, const char* what);

  RootViewController* _content = nullptr;
  vane::host::GameCenter* _gameCenter;
  vane::Rect _bounds;
  std::string _presented;
  bool _viewLoaded = false;
  bool _enableGameCenter = false;
  std::vector<int> _tokens;
  vane::LivenessToken _liveness;
};
