#include "engine/platform/host/GameCenter.h"

#include <plist/plist.h>

#include <cstdint>
#include <memory>

#include "engine/platform/host/FileIO.h"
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

namespace {

// The file is edited as a libplist tree rather than through the engine's
// values, which keep no dates or data and only 32 bits of an integer: what
// this store does not own goes back exactly as it came.
using Tree = PlistIO::Tree;

// The stored boards, every entry as it is (an empty dictionary without a
// file); false, with the reason, when the file is there but holds no
// dictionary of them.
bool readBoards(const std::string& file, Tree* out, std::string* error) {
  std::string bytes;
  std::string refusal;
  out->reset();
  switch (FileIO::readWholeFile(file, &bytes)) {
    case FileIO::ReadResult::MISSING:
      out->reset(plist_new_dict());
      return true;
    case FileIO::ReadResult::OK:
      // A shape libplist's reader or writer would not survive (too deep,
      // self-referring, expanding) is refused here, before either sees it.
      *out = PlistIO::parseTree(bytes.data(), bytes.size(), nullptr, &refusal);
      break;
    default:
      break;
  }
  if (!*out || plist_get_node_type(out->get()) != PLIST_DICT) {
    const std::string why = refusal.empty() ? "cannot be read" : refusal;
    return fail(error, "the leaderboard file " + file + " " + why + "; it is left as it is");
  }
  return true;
}

}  // namespace

bool GameCenter::scores(std::map<std::string, int>* out, std::string* error) const {
  out->clear();
  Tree boards;
  if (!readBoards(_file, &boards, error)) return false;
  // An integer entry's value as the property-list reader gives it: the low
  // 32 bits.
  PlistIO::forEachEntry(boards.get(), [out](const char* name, plist_t node) {
    int value = 0;
    if (name && PlistIO::integerOf(node, &value)) (*out)[name] = value;
  });
  return true;
}

bool GameCenter::reportScore(const std::string& leaderboard, int value, std::string* error) {
  if (!isAuthenticated()) return fail(error, "the local player is not signed in");
  // The whole file is rewritten with only this board's entry changed.
  Tree root;
  if (!readBoards(_file, &root, error)) return false;
  int best = 0;
  if (PlistIO::integerOf(plist_dict_get_item(root.get(), leaderboard.c_str()), &best) && best >= value) return true;
  // Sign-extended, so that a negative value is written as one.
  plist_dict_set_item(root.get(), leaderboard.c_str(),
                      plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(value))));
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  const bool written = xml && PlistIO::writeFileAtomically(_file, std::string(xml, length));
  plist_to_xml_free(xml);
  if (!written) return fail(error, "cannot write " + _file);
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
