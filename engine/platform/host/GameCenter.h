#pragma once
// The game service on this machine: a local player who is signed in unless
// the service is switched off, and leaderboards kept in a local file (the
// best value reported per leaderboard). Nothing leaves the machine.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vane {
namespace host {

class GameCenter {
 public:
  // Posted on the default notification centre whenever the local player
  // signs in or out.
  static constexpr const char* kAuthenticationChanged = "GameCenterAuthenticationDidChange";

  // The shared service: its file is "leaderboards.plist" in the writable
  // folder; it is available unless the service setting
  // "GameCenterAvailable" is false.
  static GameCenter* shared();

  explicit GameCenter(std::string leaderboardFile, bool available = true);

  bool isAvailable() const { return _available; }
  bool isAuthenticated() const { return _available && _signedIn; }

  // Signs the local player in when the service is available and they are
  // not yet; the change is posted as kAuthenticationChanged. An unavailable
  // service does nothing.
  void authenticate();
  // Signs the player out (or in again), posting the change when there is one.
  void setSignedIn(bool signedIn);

  // Keeps `value` when it beats the leaderboard's best (or the board is
  // new, or holds no integer). Every other entry of the file, whatever its
  // type (dates, data, integers wider than 32 bits, nested ones), is written
  // back exactly as it was. False with a message when the player is not
  // signed in or the file cannot be read or written; a damaged file is left
  // as it is.
  bool reportScore(const std::string& leaderboard, int value, std::string* error);
  // The best value of every leaderboard (the low 32 bits of an integer
  // entry, as the property-list reader gives); false with a message when the
  // file cannot be read (a missing file is an empty set).
  bool scores(std::map<std::string, int>* out, std::string* error) const;

  // Shows the local records, one line per leaderboard in the order given
  // (title, then the best value or "no score yet"). False with a message
  // when the player is not signed in or the file cannot be read.
  bool showLeaderboards(const std::vector<std::pair<std::string, std::string>>& titledLeaderboards,
                        std::string* error);
  // The text showLeaderboards shows.
  static std::string leaderboardText(const std::vector<std::pair<std::string, std::string>>& titledLeaderboards,
                                     const std::map<std::string, int>& scores);

  const std::string& leaderboardFile() const { return _file; }

 private:
  std::string _file;
  bool _available;
  bool _signedIn = true;
};

}  // namespace host
}  // namespace vane
