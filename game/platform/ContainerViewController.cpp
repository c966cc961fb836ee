/*
 * Serves the game's platform requests, which arrive as notifications: loadView registers one
 * observer per request and the destructor removes them through the kept tokens. Sign-in state
 * lives in _enableGameCenter, which is set when authentication succeeds and cleared when the
 * player signs out; leaderboards and score reports are skipped while it is false. Results of
 * sign-in go back through the game-service bridge's onConnected and onConnectionFailed. The
 * controller also places the content view in the window bounds read at loadView and forwards
 * orientation questions to the content controller.
 */
#include "game/platform/ContainerViewController.h"

#include "engine/foundation/Log.h"
#include "engine/platform/host/GameCenter.h"
#include "engine/platform/host/ServiceSettings.h"
#include "engine/platform/host/ShareSheet.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "game/platform/LinuxGameServiceBridge.h"
#include "game/platform/LinuxHelperBridge.h"
#include "game/platform/RootViewController.h"

using vane::host::Notification;
using vane::host::NotificationCenter;

namespace {

const char* yesNo(bool value) { return value ? "YES" : "NO"; }

const char* const kLeaderboardScreen = "leaderboards";

// The text under `key`, or false when the request lacks it.
bool textOf(const Notification& notification, const char* key, std::string* out) {
  const auto it = notification.userInfo.find(key);
  // An absent key and a value that is not a string are both treated as missing.
  if (it == notification.userInfo.end() || it->second.getType() != vane::DataValue::Type::STRING) return false;
  *out = it->second.asString();
  return true;
}

}  // namespace

ContainerViewController::ContainerViewController(RootViewController* content, vane::host::GameCenter* gameCenter)
    : _content(content), _gameCenter(gameCenter ? gameCenter : vane::host::GameCenter::shared()) {}

// With no content controller, layout does nothing and orientations come from the status bar.
ContainerViewController::ContainerViewController(vane::host::GameCenter* gameCenter)
    : ContainerViewController(nullptr, gameCenter) {}

ContainerViewController::~ContainerViewController() {
  // Each observer captures this, so all must be removed before the object goes; before loadView
  // the list is empty and nothing is removed.
  for (int token : _tokens) NotificationCenter::defaultCenter()->removeObserver(token);
}

void ContainerViewController::loadView() {
  // Without this guard a second call would register every observer again, and each request would
  // then be handled twice.
  if (_viewLoaded) return;
  _viewLoaded = true;
  // The bounds are read once here; every later layout reuses them.
  _bounds = vane::GLView::mainScreenBounds();
  NotificationCenter* center = NotificationCenter::defaultCenter();
  // All six tokens are kept so the destructor can remove exactly these observers.
  _tokens = {
      center->addObserver(LinuxHelperBridge::kSystemShare, [this](const Notification& n) { share(n); }),
      center->addObserver(vane::host::GameCenter::kAuthenticationChanged,
                          [this](const Notification&) { authenticationChanged(); }),
      center->addObserver(LinuxGameServiceBridge::kAuthenticate,
                          [this](const Notification&) { gameCenterAuthenticate(); }),
      center->addObserver(LinuxGameServiceBridge::kOpenLeaderboard,
                          [this](const Notification&) { gameCenterOpenLeaderboard(); }),
      center->addObserver(LinuxGameServiceBridge::kReportBestScore,
                          [this](const Notification& n) { gameCenterReportBestScore(n); }),
      center->addObserver(LinuxGameServiceBridge::kReportMaxNumber,
                          [this](const Notification& n) { gameCenterReportMaxNumber(n); }),
  };
}

void ContainerViewController::viewDidLayoutSubviews() {
  vane::VNEAGLView* view = _content ? _content->view() : nullptr;
  // Nothing is laid out in a view that was never made.
  if (view && _viewLoaded) view->setFrame(_bounds);
}

void ContainerViewController::layoutWindow() {
  viewDidLayoutSubviews();
  // The frame is set first, so the view lays out its buffers at the new size.
  if (vane::VNEAGLView* view = _content ? _content->view() : nullptr) view->layoutSubviews();
}

unsigned ContainerViewController::supportedInterfaceOrientations() const {
  // The content controller decides; without one, only the current status-bar orientation is
  // allowed.
  if (_content) return _content->supportedInterfaceOrientations();
  return vane::interfaceOrientationMask(vane::statusBarOrientation());
}

vane::InterfaceOrientation ContainerViewController::preferredInterfaceOrientationForPresentation() const {
  return _content ? _content->preferredInterfaceOrientationForPresentation() : vane::statusBarOrientation();
}

// An empty _presented means no service screen is showing.
void ContainerViewController::gameCenterViewControllerDidFinish() { _presented.clear(); }

void ContainerViewController::gameCenterAuthenticate() {
  // An unavailable service answers with failure at once, so the caller is not left waiting.
  if (!_gameCenter->isAvailable()) {
    vane::log("game center is not available, skip");
    LinuxGameServiceBridge::getInstance()->onConnectionFailed();
    return;
  }
  // Already signed in: answers at once, with no sign-in change to wait for.
  if (_gameCenter->isAuthenticated()) {
    _enableGameCenter = true;
    LinuxGameServiceBridge::getInstance()->onConnected();
    return;
  }
  // The answer comes through the sign-in change; a sign-in that does not
  // happen gives none.
  _gameCenter->authenticate();
}

void ContainerViewController::authenticationChanged() {
  const bool signedIn = _gameCenter->isAuthenticated();
  if (signedIn && !_enableGameCenter) {
    vane::log("Authentication changed: player authenticated.");
    _enableGameCenter = true;
    LinuxGameServiceBridge::getInstance()->onConnected();
    vane::log("authenticationChanged, authenticationChanged: %s", yesNo(true));
    return;
  }
  if (!signedIn && _enableGameCenter) {
    vane::log("Authentication changed: player not authenticated");
    _enableGameCenter = false;
    vane::log("authenticationChanged, authenticationChanged: %s", yesNo(false));
    // The answer comes last: its listeners may let go of this desk.
    LinuxGameServiceBridge::getInstance()->onConnectionFailed();
    return;
  }
  // Neither a new sign-in nor a sign-out, so the state is unchanged; only a log line is written
  // and the bridge hears nothing, so each change is answered once.
  vane::log("authenticationChanged, authenticationChanged: %s", yesNo(_enableGameCenter));
}

std::vector<std::pair<std::string, std::string>> ContainerViewController::leaderboards() {
  return {{kBestScoreBoard, "Best score"}, {kMaxNumberBoard, "Highest number"}};
}

void ContainerViewController::gameCenterOpenLeaderboard() {
  if (!_enableGameCenter) {
    vane::log("game center is not connected, skip open leaderboard");
    return;
  }
  std::string error;
  // Set before the call, because the screen is up while showLeaderboards runs.
  _presented = kLeaderboardScreen;
  // The screen's message box may let go of this desk while it shows.
  const vane::LivenessToken::Watch watch = _liveness.watch();
  const bool shown = _gameCenter->showLeaderboards(leaderboards(), &error);
  // Every later step reads members, so a destroyed desk must stop here.
  if (!watch.alive()) return;
  if (!shown) {
    _presented.clear();
    vane::log("open leaderboard, error: %s", error.c_str());
    return;
  }
  // The screen waits for the player (a headless run only logs it): when it
  // returns the player is done with it.
  gameCenterViewControllerDidFinish();
}

void ContainerViewController::report(const Notification& notification, const char* key, const char* board,
                                     const char* what) {
  const auto it = notification.userInfo.find(key);
  // An absent key or a value that is not an integer is refused first and logged with the key it
  // lacked.
  if (it == notification.userInfo.end() || it->second.getType() != vane::DataValue::Type::INTEGER) {
    vane::log("report %s: the request carries no number under \"%s\"", what, key);
    return;
  }
  const int value = it->second.asInt();
  // The value is logged even when the service is not connected.
  vane::log("%s: %d", key, value);
  if (!_enableGameCenter) {
    vane::log("game center is not connected, skip report %s", what);
    return;
  }
  std::string error;
  const bool reported = _gameCenter->reportScore(board, value, &error);
  // On success the error slot logs as "(null)".
  vane::log("report %s, error: %s", what, reported ? "(null)" : error.c_str());
}

void ContainerViewController::gameCenterReportBestScore(const Notification& notification) {
  report(notification, LinuxGameServiceBridge::kBestKey, kBestScoreBoard, "best score");
}

void ContainerViewController::gameCenterReportMaxNumber(const Notification& notification) {
  report(notification, LinuxGameServiceBridge::kMaxKey, kMaxNumberBoard, "max number");
}

std::string ContainerViewController::shareText(const std::string& score) {
  const vane::host::ServiceSettings& settings = vane::host::ServiceSettings::get();
  // The score text goes in as given, between fixed wording and the two store links read from the
  // service settings.
  return "Puzzle game!I got " + score + " in #Dotvane.iOS: " + settings.getString("ShareIOSLink") +
         " Android: " + settings.getString("ShareAndroidLink");
}

bool ContainerViewController::share(const Notification& notification) {
  std::string score;
  std::string path;
  // Both the score and the picture path must be present as text; if either is missing the whole
  // share is refused.
  if (!textOf(notification, LinuxHelperBridge::kScoreKey, &score) ||
      !textOf(notification, LinuxHelperBridge::kFilePathKey, &path)) {
    vane::log("share: the request lacks its score or picture; nothing is shared");
    return false;
  }
  std::string saved;
  std::string error;
  // A failed share sheet is logged with its error and the request returns false.
  if (!vane::host::ShareSheet::share(shareText(score), path, &saved, &error)) {
    vane::log("share: %s", error.c_str());
    return false;
  }
  return true;
}
