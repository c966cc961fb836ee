#pragma once
// The platform shell's service desk: it observes the game's requests on the
// default notification centre and carries them out on this machine's game
// service and share sheet. Sign-in is the only request that gets an answer
// (through LinuxGameServiceBridge); the leaderboard screen and the score
// reports run only while the local player is signed in, and nothing is
// queued for later.
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/host/NotificationCenter.h"

namespace vane {
namespace host {
class GameCenter;
}  // namespace host
}  // namespace vane

class ContainerViewController {
 public:
  static constexpr const char* kBestScoreBoard = "com.tarkwell.dotvane.best_score";
  static constexpr const char* kMaxNumberBoard = "com.tarkwell.dotvane.max_number";

  // Works with `gameCenter` (the shared one when null); observes nothing
  // until loadView.
  explicit ContainerViewController(vane::host::GameCenter* gameCenter = nullptr);
  // Stops observing.
  ~ContainerViewController();
  ContainerViewController(const ContainerViewController&) = delete;
  ContainerViewController& operator=(const ContainerViewController&) = delete;

  // Starts observing the requests and the game service's sign-in changes;
  // a second call changes nothing.
  void loadView();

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

  vane::host::GameCenter* _gameCenter;
  bool _enableGameCenter = false;
  std::vector<int> _tokens;
};
