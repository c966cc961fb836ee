#pragma once
// The game's door to the analytics kit and the owner of sharing: starts the
// kit and schedules its tick, reports the application's life, sends the
// game's events, reads the remote parameter "latest_revision", and shares
// a screenshot with the score (the social-share panel for players whose
// first language is simplified Chinese, the system share sheet otherwise).
#include <string>

#include "engine/platform/host/AnalyticsKit.h"

class AnalyticsClient : public vane::host::AnalyticsKit::ConfigUpdateDelegate {
 public:
  static constexpr const char* kLatestRevisionKey = "latest_revision";
  static constexpr const char* kChannel = "AS";
  // The share panel's platforms, in the order it offers them.
  static constexpr int kSharePlatforms[] = {1, 2, 0, 3, 4};

  // Created on first use and never destroyed.
  static AnalyticsClient* getInstance();

  void setLogEnabled(bool enabled);
  // Creates the kit's tick object, schedules its tick every frame on the
  // director's scheduler, then starts the kit.
  void start(const std::string& appKey, const std::string& channel);
  void onEnterBackground();
  void onEnterForeground();
  void onTerminate();
  // A null label is recorded as an empty one.
  void event(const char* id, const char* label = nullptr);

  // Reads the parameters in force now, then asks the kit for a refresh.
  void updateRemoteParameters();
  void onRemoteParametersUpdated(const vane::host::AnalyticsKit::Parameters& parameters, int tag) override;
  void readRemoteParameters();
  // 1 until a usable value has been read.
  int getLatestRevision() const { return _latestRevision; }

  // Takes a screenshot of the running scene and shares it with `score`.
  // False when a screenshot is still being taken for an earlier share: that
  // one goes on, and this request shares nothing.
  bool socialShare(bool chinese, int score);
  // The second half of socialShare, once the screenshot is at `path`.
  // False (logged) when the file is missing or the share could not be done.
  bool shareScreenshot(bool chinese, int score, const std::string& path);

  // A remote value as a revision, read as a stream reads an int: leading
  // blanks skipped, a decimal integer, what follows ignored. A text that does
  // not start with a number gives 0 (which only keeps the upgrade notice
  // away); a number past the int range gives the nearest int limit.
  static int parseRevision(const std::string& text);
  // The text of the simplified-Chinese share.
  static std::string chineseShareText(int score);

 private:
  AnalyticsClient() = default;
  bool shareThroughPanel(int score, const std::string& path);

  int _latestRevision = 1;
  bool _panelConfigured = false;
  vane::host::AnalyticsKit::TickDelegate* _tick = nullptr;
};
