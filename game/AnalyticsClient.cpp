/*
 * Wraps the shared analytics kit for the game and owns the score share. start creates the kit's
 * tick object once and schedules it on the director before starting the kit. Remote parameters are
 * read both directly and from the kit's update callback, which this object receives as the config
 * delegate. A share first waits for a screenshot from Utils, then sends it to the system share or,
 * for Chinese players, through the social-share panel, and deletes the screenshot afterwards.
 */
#include "game/AnalyticsClient.h"

#include <cstdio>
#include <locale>
#include <sstream>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/ServiceSettings.h"
#include "engine/platform/host/SocialShare.h"
#include "game/Utils.h"
#include "game/platform/LinuxHelperBridge.h"

namespace {

vane::host::AnalyticsKit* kit() { return vane::host::AnalyticsKit::shared(); }

}  // namespace

AnalyticsClient* AnalyticsClient::getInstance() {
  static AnalyticsClient* instance = new AnalyticsClient();  // never destroyed
  return instance;
}

void AnalyticsClient::setLogEnabled(bool enabled) { kit()->setLogEnabled(enabled); }

void AnalyticsClient::start(const std::string& appKey, const std::string& channel) {
  // A zero interval with repeat forever runs the tick every frame, unpaused.
  if (!_tick) _tick = new vane::host::AnalyticsKit::TickDelegate(kit());  // kept for the process
  vane::Director::getInstance()->getScheduler()->scheduleSelector(
      vane::selectorOf(&vane::host::AnalyticsKit::TickDelegate::tick), _tick, 0.0f, vane::Scheduler::kRepeatForever,
      0.0f, false);
  kit()->startWithAppkey(appKey, channel);
}

void AnalyticsClient::onEnterBackground() { kit()->onEnterBackground(); }

void AnalyticsClient::onEnterForeground() { kit()->onEnterForeground(); }

void AnalyticsClient::onTerminate() { kit()->onTerminate(); }

void AnalyticsClient::event(const char* id, const char* label) {
  // Null id or label become empty strings before reaching the kit.
  kit()->event(id ? id : "", label ? label : "");
}

void AnalyticsClient::updateRemoteParameters() {
  readRemoteParameters();
  // Registers this object for the kit's answer, which arrives at onRemoteParametersUpdated and
  // reads again.
  kit()->updateConfig(this, 0);
}

void AnalyticsClient::onRemoteParametersUpdated(const vane::host::AnalyticsKit::Parameters&, int) {
  readRemoteParameters();
}

int AnalyticsClient::parseRevision(const std::string& text) {
  std::istringstream in(text);
  // The classic locale keeps digit grouping out of the parse. For example, "  12abc" gives 12 and
  // "x" gives 0, because a failed extraction stores 0.
  in.imbue(std::locale::classic());
  int revision = 0;
  in >> revision;
  return revision;
}

void AnalyticsClient::readRemoteParameters() {
  const std::string text = kit()->getConfigParams(kLatestRevisionKey);
  // An empty value keeps the revision already held, 1 before any read.
  if (text.empty()) return;
  _latestRevision = parseRevision(text);
}

std::string AnalyticsClient::chineseShareText(int score) {
  return "比2048更好玩的游戏出现了！我在#Dotvane#得了" + Utils::to_string(score) + "分，你可以吗？";
}

bool AnalyticsClient::socialShare(bool chinese, int score) {
  // The screenshot is written by the end of the next frame; the share follows it.
  return Utils::saveScreenshot([this, chinese, score](bool written, const std::string& path) {
    if (!written) {
      vane::log("share: the screenshot \"%s\" was not written; nothing is shared", path.c_str());
      return;
    }
    // On failure the log names the path; nothing is deleted.
    shareScreenshot(chinese, score, path);
    // The share has copied the picture (the player's copy is in the pictures
    // folder) or failed; either way the screenshot was only for this share,
    // and each share would otherwise leave one more behind.
    if (!path.empty() && path[0] == '/') std::remove(path.c_str());
  });
}

bool AnalyticsClient::shareScreenshot(bool chinese, int score, const std::string& path) {
  if (!Utils::isFileExist(path)) {
    vane::log("share: the screenshot \"%s\" was not written; nothing is shared", path.c_str());
    return false;
  }
  if (!chinese) return LinuxHelperBridge::getInstance()->systemShare(Utils::to_string(score), path);
  return shareThroughPanel(score, path);
}

bool AnalyticsClient::shareThroughPanel(int score, const std::string& path) {
  vane::host::SocialShare* panel = vane::host::SocialShare::shared();
  const vane::host::ServiceSettings& settings = vane::host::ServiceSettings::get();
  // The app key is set once per process; the chat, QQ and platform settings are set again on every
  // share.
  if (!_panelConfigured) {
    panel->setAppKey(settings.getString("AnalyticsAppKey"));
    _panelConfigured = true;
  }
  panel->setChatAppKeys(settings.getString("ChatAppId"), settings.getString("ChatAppSecret"));
  panel->setQQKeys(settings.getString("QQAppId"), settings.getString("QQAppKey"));
  panel->setPlatforms(std::vector<int>(std::begin(kSharePlatforms), std::end(kSharePlatforms)));
  panel->setSignOnRedirectPath("/sina2/callback");
  const std::string text = chineseShareText(score);
  // Platforms 1 to 3 get only the picture; platform 4 also gets the text, a title and the share
  // link.
  for (int platform : {1, 2, 3}) panel->setContent(platform, {std::string(), path, std::string(), std::string()});
  panel->setContent(4, {text, path, text, settings.getString("ShareLink")});
  std::string error;
  const bool shared = panel->openPanel(text, path, nullptr, &error);
  panel->setLogEnabled(false);
  if (!shared) vane::log("share: %s", error.c_str());
  return shared;
}
