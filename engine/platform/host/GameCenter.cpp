#include "engine/platform/host/GameCenter.h"

#include <sys/stat.h>

#include "engine/foundation/DataValue.h"
#include "engine/platform/host/HostError.h"
#include "engine/platform/host/MessageBox.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/Paths.h"
#include "engine/platform/host/PlistIO.h"
#include "engine/platform/host/ServiceSettings.h"

namespace vane {
namespace host {

GameCenter* GameCenter::shared() {
  static GameCenter* center = new GameCenter(Paths::fileIn(Paths::writableDir(), "leaderboards.plist"),
                                             ServiceSettings::get().getBool("GameCenterAvailable", true));
  return center;
}

GameCenter::GameCenter(std::string leaderboardFile, bool available)
    : _file(std::move(leaderboardFile)), _available(available) {}

void GameCenter::authenticate() {
  if (!_available || _signedIn) return;
  setSignedIn(true);
}

void GameCenter::setSignedIn(bool signedIn) {
  if (_signedIn == signedIn) return;
  _signedIn = signedIn;
  NotificationCenter::defaultCenter()->post(kAuthenticationChanged);
}

bool GameCenter::scores(std::map<std::string, int>* out, std::string* error) const {
  out->clear();
  struct stat st;
  if (stat(_file.c_str(), &st) != 0) return true;
  const DataValue root = PlistIO::readFile(_file);
  if (root.getType() != DataValue::Type::MAP) {
    return fail(error, "the leaderboard file " + _file + " cannot be read; it is left as it is");
  }
  for (const auto& [name, value] : root.asValueMap()) {
    if (value.getType() == DataValue::Type::INTEGER) (*out)[name] = value.asInt();
  }
  return true;
}

bool GameCenter::reportScore(const std::string& leaderboard, int value, std::string* error) {
  if (!isAuthenticated()) return fail(error, "the local player is not signed in");
  std::map<std::string, int> best;
  if (!scores(&best, error)) return false;
  const auto it = best.find(leaderboard);
  if (it != best.end() && it->second >= value) return true;
  best[leaderboard] = value;
  ValueMap root;
  for (const auto& [name, score] : best) root[name] = DataValue(score);
  if (!PlistIO::writeFile(DataValue(std::move(root)), _file)) return fail(error, "cannot write " + _file);
  return true;
}

std::string GameCenter::leaderboardText(const std::vector<std::pair<std::string, std::string>>& titledLeaderboards,
                                        const std::map<std::string, int>& scores) {
  std::string text;
  for (const auto& [id, title] : titledLeaderboards) {
    if (!text.empty()) text += "\n";
    const auto it = scores.find(id);
    text += title + ": " + (it == scores.end() ? std::string("no score yet") : std::to_string(it->second));
  }
  return text;
}

bool GameCenter::showLeaderboards(const std::vector<std::pair<std::string, std::string>>& titledLeaderboards,
                                  std::string* error) {
  if (!isAuthenticated()) return fail(error, "the local player is not signed in");
  std::map<std::string, int> best;
  if (!scores(&best, error)) return false;
  MessageBox::show("Leaderboards", leaderboardText(titledLeaderboards, best));
  return true;
}

}  // namespace host
}  // namespace vane
