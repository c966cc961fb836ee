/*
 * Provides a stateless singleton whose methods act on the running scene through the Director and
 * on the settings in UserDataStore. changeScene builds the requested screen's scene and replaces
 * the running one through a fade. saveRunningRound and checkRatingPrompt find the showing screen
 * by its scene tag. quit flushes UserDefault and stops the run loop, and recordInstallDate writes
 * its date only while none is stored.
 */
#include "game/GameFlow.h"

#include <cstdio>
#include <ctime>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/TransitionFade.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/UserDefault.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "game/AnalyticsClient.h"
#include "game/GameLayer.h"
#include "game/GuideLayer.h"
#include "game/LaunchLayer.h"
#include "game/StartLayer.h"
#include "game/UserDataStore.h"

GameFlow* GameFlow::getInstance() {
  // Never deleted; the pointer stays valid until the process ends.
  static GameFlow* instance = new GameFlow();  // lives as long as the process
  return instance;
}

void GameFlow::changeScene(int type) {
  vane::Scene* scene = nullptr;
  switch (type) {
    case kSceneLaunch: scene = LaunchLayer::createScene(); break;
    case kSceneStart: scene = StartLayer::createScene(); break;
    case kSceneGame: scene = GameLayer::createScene(); break;
    case kSceneGuide: scene = GuideLayer::createScene(); break;
    default: return;
  }
  // A screen whose scene could not be made leaves the running scene unchanged.
  if (!scene) return;
  vane::Scene* fade = vane::TransitionFade::create(0.5f, scene);
  // Without a fade the new scene replaces the running one directly.
  vane::Director::getInstance()->replaceScene(fade ? fade : scene);
}

void GameFlow::resume() {
  // Remote parameters are refreshed before listeners hear of the resume.
  AnalyticsClient::getInstance()->updateRemoteParameters();
  vane::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(kResumedEvent);
}

void GameFlow::saveRunningRound() {
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  if (!scene) return;
  if (auto* board = dynamic_cast<GameLayer*>(scene->getChildByTag(GameLayer::kSceneTag))) board->saveRound();
}

void GameFlow::quit() {
  AnalyticsClient::getInstance()->onTerminate();
  // A failed flush is only logged; the run loop is still stopped.
  if (!vane::UserDefault::getInstance()->flush()) vane::log("game flow: the preferences could not all be written");
  vane::VNDirectorCaller::getRunLoop()->quit(0);
}

bool GameFlow::checkRatingPrompt() {
  UserDataStore* store = UserDataStore::getInstance();
  // Only the count's remainder by 5 matters: a stored count that cannot grow
  // further (the old file's migration turns any larger number into the
  // largest int) goes on from its remainder, keeping the prompt's rhythm.
  const int stored = store->getRateUsCheckPointCount();
  int count = 0;
  // Normally count is stored + 1. At the largest int the add overflows, so count becomes
  // 2147483647 % 5 + 1 = 3, and the prompt comes two check points later, as the remainder implies.
  if (__builtin_add_overflow(stored, 1, &count)) count = stored % 5 + 1;
  store->setRateUsCheckPointCount(count);
  // The count is written before this test, so every call counts. Counts of 5, 10, 15 and so on go
  // on; others return false.
  if (count % 5 != 0) return false;
  // A player who has rated is never prompted, but the count still advances.
  if (store->isRatedUs()) return false;
  // Elsewhere (splash, guide, a transition) this check point passes without a prompt.
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  if (auto* start = dynamic_cast<StartLayer*>(scene ? scene->getChildByTag(StartLayer::kSceneTag) : nullptr)) {
    start->showRatingDialog();
  } else if (auto* board = dynamic_cast<GameLayer*>(scene ? scene->getChildByTag(GameLayer::kSceneTag) : nullptr)) {
    board->showRatingDialog();
  }
  // True even when neither the start screen nor the board is showing and no dialog opened.
  return true;
}

std::string GameFlow::formatInstallDate(int year, int month, int day) {
  char text[32];
  // Zero-padded to widths 4, 2 and 2, giving eight characters for in-range values; snprintf
  // truncates anything past the 32-byte buffer.
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

void GameFlow::recordInstallDate() {
  UserDataStore* store = UserDataStore::getInstance();
  // Any stored non-empty date is kept, so only the first launch writes.
  if (!store->getInstallDate().empty()) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1 below.
  localtime_r(&now, &local);
  store->setInstallDate(formatInstallDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}
