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

bool GameCenter::readBoards(ValueMap* out, std::string* error) const {
  out->clear();
  struct stat st;
  if (stat(_file.c_str(), &st) != 0) return true;
  DataValue stored = PlistIO::readFile(_file);
  if (stored.getType() != DataValue::Type::MAP) {
    return fail(error, "the leaderboard file " + _file + " cannot be read; it is left as it is");
  }
  *out = std::move(stored.asValueMap());
  return true;
}

bool GameCenter::scores(std::map<std::string, int>* out, std::string* error) const {
  out->clear();
  ValueMap boards;
  if (!readBoards(&boards, error)) return false;
  for (const auto& [name, value] : boards) {
    if (value.getType() == DataValue::Type::INTEGER) (*out)[name] = value.asInt();
  }
  return true;
}

bool GameCenter::reportScore(const std::string& leaderboard, int value, std::string* error) {
  if (!isAuthenticated()) return fail(error, "the local player is not signed in");
  // The whole file is rewritten with only this board's entry changed:
  // entries this store does not understand (other types, nested ones) are
  // someone's data and stay as they are.
  ValueMap root;
  if (!readBoards(&root, error)) return false;
  const auto it = root.find(leaderboard);
  if (it != root.end() && it->second.getType() == DataValue::Type::INTEGER && it->second.asInt() >= value) return true;
  root[leaderboard] = DataValue(value);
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
