/*
 * Each request is forwarded unchanged to the Linux game service bridge's singleton, and nothing is
 * stored here. The sign-in answer comes back in through the two on* methods, which broadcast it on
 * the director's event dispatcher to whoever listens for those event names.
 */
#include "game/GameServiceClient.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "game/platform/LinuxGameServiceBridge.h"

GameServiceClient* GameServiceClient::getInstance() {
  // A function-local static is initialised once, on the first call, and C++11 makes that first
  // initialisation thread-safe.
  static GameServiceClient* instance = new GameServiceClient();  // never released
  return instance;
}

void GameServiceClient::authenticate() { LinuxGameServiceBridge::getInstance()->authenticate(); }

void GameServiceClient::openLeaderboard() { LinuxGameServiceBridge::getInstance()->openLeaderboard(); }

void GameServiceClient::reportBestScore(int best) { LinuxGameServiceBridge::getInstance()->reportBestScore(best); }

void GameServiceClient::reportMaxNumber(int max) { LinuxGameServiceBridge::getInstance()->reportMaxNumber(max); }

void GameServiceClient::onConnected() {
  vane::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(kConnectedEvent);
}

void GameServiceClient::onConnectionFailed() {
  vane::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(kConnectionFailedEvent);
}
