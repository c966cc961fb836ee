/*
 * Turns each game-service request into a named notification on the default centre. The score
 * requests carry their value under "best" or "max". The shell's sign-in answers are passed on to
 * the game's service client.
 */
#include "game/platform/LinuxGameServiceBridge.h"

#include "engine/foundation/Log.h"
#include "engine/platform/host/NotificationCenter.h"
#include "game/GameServiceClient.h"

namespace {

// A post that reached no observer (the centre's post returned 0) is only logged; nothing is kept
// or retried, so a request made before the shell observes is lost.
void post(const char* name, const vane::ValueMap& userInfo = vane::ValueMap()) {
  // A request nobody observes would vanish without a trace; say so.
  if (vane::host::NotificationCenter::defaultCenter()->post(name, userInfo) == 0) {
    vane::log("game service: nothing observes %s", name);
  }
}

}  // namespace

LinuxGameServiceBridge* LinuxGameServiceBridge::getInstance() {
  static LinuxGameServiceBridge* instance = new LinuxGameServiceBridge();  // lives as long as the process
  return instance;
}

void LinuxGameServiceBridge::authenticate() { post(kAuthenticate); }

void LinuxGameServiceBridge::openLeaderboard() { post(kOpenLeaderboard); }

void LinuxGameServiceBridge::reportBestScore(int value) { post(kReportBestScore, {{kBestKey, vane::DataValue(value)}}); }

void LinuxGameServiceBridge::reportMaxNumber(int value) { post(kReportMaxNumber, {{kMaxKey, vane::DataValue(value)}}); }

void LinuxGameServiceBridge::onConnected() { GameServiceClient::getInstance()->onConnected(); }

void LinuxGameServiceBridge::onConnectionFailed() { GameServiceClient::getInstance()->onConnectionFailed(); }
