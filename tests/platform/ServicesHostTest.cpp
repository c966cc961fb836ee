// The local stand-ins of the platform services: notifications, the link
// opener, the game service's sign-in and leaderboards, sharing into the
// pictures folder, the analytics log and remote parameters, languages.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "engine/platform/host/AnalyticsKit.h"
#include "engine/platform/host/GameCenter.h"
#include "engine/platform/host/Locale.h"
#include "engine/platform/host/MessageBox.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/OutputCapture.h"
#include "engine/platform/host/Paths.h"
#include "engine/platform/host/PlistIO.h"
#include "engine/platform/host/ShareSheet.h"
#include "engine/platform/host/SocialShare.h"
#include "engine/platform/host/UrlOpener.h"
#include "support/BinaryPlist.h"
#include "support/FifoWriterGuard.h"
#include "support/ScratchDir.h"

namespace vane {
namespace host {
namespace {

using test::ScopedEnv;
using test::ScratchDir;
using test::slurp;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The name and label columns of each analytics line (the time is dropped).
std::vector<std::string> eventsIn(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& line : lines(log)) out.push_back(line.substr(line.find('\t') + 1));
  return out;
}

// Messages shown while it lives, in place of the window or the log.
struct ShownMessages {
  ShownMessages() {
    MessageBox::setSink([this](const std::string& title, const std::string& text) { shown.push_back({title, text}); });
  }
  ~ShownMessages() { MessageBox::setSink(nullptr); }
  std::vector<std::pair<std::string, std::string>> shown;
};

// A one-shot sink clears itself, then reads what it captured: the call runs
// on a copy, so its captures live until it returns.
TEST(MessageBox, AOneShotSinkMayClearItselfAndStillUseItsCaptures) {
  std::vector<std::string> shown;
  auto prefix = std::make_shared<std::string>("once: ");
  MessageBox::setSink([prefix, &shown](const std::string& title, const std::string& text) {
    MessageBox::setSink(nullptr);
    shown.push_back(*prefix + title + ": " + text);
  });
  prefix.reset();
  MessageBox::show("Title", "a");
  MessageBox::show("Title", "b");  // a log line only
  EXPECT_EQ(shown, std::vector<std::string>{"once: Title: a"});
}

TEST(NotificationCenter, DeliversByExactNameInOrderWithTheUserInfo) {
  NotificationCenter center;
  std::vector<std::string> calls;
  center.addObserver("GAME_CENTER_OPEN_LEANDERBOARD", [&](const Notification& n) { calls.push_back("a:" + n.name); });
  const int second = center.addObserver("GAME_CENTER_REPORT_BEST_SCORE", [&](const Notification& n) {
    calls.push_back("b:" + std::to_string(n.userInfo.at("best").asInt()));
  });
  center.addObserver("GAME_CENTER_OPEN_LEANDERBOARD", [&](const Notification&) { calls.push_back("c"); });

  EXPECT_EQ(center.post("GAME_CENTER_OPEN_LEADERBOARD"), 0);  // one letter short reaches nobody
  EXPECT_EQ(center.post("GAME_CENTER_OPEN_LEANDERBOARD"), 2);
  EXPECT_EQ(center.post("GAME_CENTER_REPORT_BEST_SCORE", {{"best", DataValue(812)}}), 1);
  center.removeObserver(second);
  EXPECT_EQ(center.post("GAME_CENTER_REPORT_BEST_SCORE", {{"best", DataValue(1)}}), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"a:GAME_CENTER_OPEN_LEANDERBOARD", "c", "b:812"}));
}

TEST(NotificationCenter, AnObserverRemovedDuringDeliveryIsNotCalledAndAddedOnesWait) {
  NotificationCenter center;
  std::vector<int> calls;
  int later = 0;
  center.addObserver("n", [&](const Notification&) {
    calls.push_back(1);
    center.removeObserver(later);
    center.addObserver("n", [&](const Notification&) { calls.push_back(3); });
  });
  later = center.addObserver("n", [&](const Notification&) { calls.push_back(2); });
  EXPECT_EQ(center.post("n"), 1);
  EXPECT_EQ(calls, std::vector<int>{1});
  EXPECT_EQ(center.observerCount("n"), 2u);
}

// Removing an observer lets go of what it captured; a destructor run there
// may remove or add observers, and the centre keeps its books.
TEST(NotificationCenter, WhatARemovedObserverCapturedMayRemoveAndAddObservers) {
  NotificationCenter center;
  struct ChangesTheCentreWhenGone {
    NotificationCenter* center = nullptr;
    int other = 0;
    ~ChangesTheCentreWhenGone() {
      center->removeObserver(other);
      for (int i = 0; i < 40; ++i) center->addObserver("later", [](const Notification&) {});
    }
  };
  auto captured = std::make_shared<ChangesTheCentreWhenGone>();
  captured->center = &center;
  const int first = center.addObserver("n", [captured](const Notification&) {});
  captured->other = center.addObserver("n", [](const Notification&) {});
  int kept = 0;
  center.addObserver("n", [&kept](const Notification&) { ++kept; });
  captured.reset();
  center.removeObserver(first);
  EXPECT_EQ(center.observerCount("n"), 1u);
  EXPECT_EQ(center.observerCount("later"), 40u);
  EXPECT_EQ(center.post("n"), 1);
  EXPECT_EQ(kept, 1);
}

// An observer whose capture is a subscription that removes its observers
// when it goes: removing that observer destroys the subscription, which
// removes the others (and the first again) from the same centre.
TEST(NotificationCenter, AnObserverWhoseCaptureRemovesOthersWhenItGoesIsRemovedCleanly) {
  struct Subscription {
    NotificationCenter* center = nullptr;
    std::vector<int> tokens;
    bool* gone = nullptr;
    ~Subscription() {
      *gone = true;
      for (int token : tokens) center->removeObserver(token);
    }
  };
  NotificationCenter center;
  bool gone = false;
  auto subscription = std::make_shared<Subscription>();
  subscription->center = &center;
  subscription->gone = &gone;
  int calls = 0;
  const int first = center.addObserver("n", [subscription](const Notification&) {});
  for (int i = 0; i < 3; ++i) subscription->tokens.push_back(center.addObserver("n", [&](const Notification&) { ++calls; }));
  subscription->tokens.push_back(first);
  const int other = center.addObserver("n", [&](const Notification&) { calls += 10; });
  subscription.reset();
  center.removeObserver(first);
  EXPECT_TRUE(gone);
  EXPECT_EQ(center.observerCount("n"), 1u);
  EXPECT_EQ(center.post("n"), 1);
  EXPECT_EQ(calls, 10);
  center.removeObserver(other);
  EXPECT_EQ(center.observerCount("n"), 0u);
}

// A centre that goes with such an observer still listed: as it goes, the
// subscription removes its observers and subscribes others, to a centre
// whose list is no longer being destroyed.
TEST(NotificationCenter, ACentreDestroyedWithAnObserverWhoseCaptureCallsItAsItGoes) {
  struct Subscription {
    NotificationCenter* center = nullptr;
    std::vector<int> tokens;
    ~Subscription() {
      for (int token : tokens) center->removeObserver(token);
      for (int i = 0; i < 8; ++i) center->addObserver("fallback", [](const Notification&) {});
    }
  };
  auto* center = new NotificationCenter();
  auto subscription = std::make_shared<Subscription>();
  subscription->center = center;
  center->addObserver("n", [subscription](const Notification&) {});
  for (int i = 0; i < 4; ++i) subscription->tokens.push_back(center->addObserver("n", [](const Notification&) {}));
  subscription.reset();
  delete center;
}

// An observer deletes the centre it is called from, directly or through
// the object that owns it: the delivery ends there, the observers after it
// are not called, and post returns what was called.
TEST(NotificationCenter, AnObserverThatDeletesTheCentreEndsTheDelivery) {
  struct Owner {
    NotificationCenter center;
  };
  for (bool throughOwner : {false, true}) {
    SCOPED_TRACE(throughOwner ? "its owner" : "the centre");
    auto* owner = new Owner();
    NotificationCenter* center = throughOwner ? &owner->center : new NotificationCenter();
    int later = 0;
    center->addObserver("n", [](const Notification&) {});
    center->addObserver("n", [&](const Notification&) {
      if (throughOwner) delete owner;
      else delete center;
    });
    center->addObserver("n", [&later](const Notification&) { ++later; });
    EXPECT_EQ(center->post("n"), 2);
    EXPECT_EQ(later, 0);
    if (!throughOwner) delete owner;
  }
}

TEST(UrlOpener, OpensOnlyHttpsAndMailLinksThatAreOneWord) {
  auto recorder = std::make_shared<UrlOpener::RecordingBackend>();
  UrlOpener::setBackend(recorder);
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://dotvane.example/rate", true},
      {"HTTPS://dotvane.example/", true},
      {"mailto:a@b.example?subject=Feedback%20of%20Dotvane", true},
      {"http://dotvane.example/", false},
      {"file:///etc/passwd", false},
      {"itms://store", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https://a.example/ --help", false},
      {"https://a.example/\n", false},
      {"-https://a.example/", false},
      {"", false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string error;
    EXPECT_EQ(UrlOpener::open(c.url, &error), c.opened);
    EXPECT_EQ(error.empty(), c.opened);
    if (c.opened) expected.push_back(c.url);
  }
  EXPECT_EQ(recorder->opened, expected);

  recorder->failWith = "no opener";
  std::string error;
  EXPECT_FALSE(UrlOpener::open("https://dotvane.example/", &error));
  EXPECT_EQ(error, "no opener");
  UrlOpener::setBackend(nullptr);
}

TEST(GameCenter, KeepsTheBestReportPerLeaderboardInItsFile) {
  ScratchDir dir;
  const std::string file = dir.at("leaderboards.plist");
  GameCenter center(file);
  std::string error;
  EXPECT_TRUE(center.reportScore("best", 120, &error)) << error;
  EXPECT_TRUE(center.reportScore("best", 90, &error));
  EXPECT_TRUE(center.reportScore("max", 7, &error));
  EXPECT_TRUE(center.reportScore("max", 9, &error));

  GameCenter again(file);  // a later launch reads the same file
  std::map<std::string, int> scores;
  ASSERT_TRUE(again.scores(&scores, &error));
  EXPECT_EQ(scores, (std::map<std::string, int>{{"best", 120}, {"max", 9}}));

  ShownMessages messages;
  ASSERT_TRUE(again.showLeaderboards({{"max", "Highest number"}, {"best", "Best score"}, {"new", "Other"}}, &error));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].first, "Leaderboards");
  EXPECT_EQ(messages.shown[0].second, "Highest number: 9\nBest score: 120\nOther: no score yet");
}

TEST(GameCenter, SignedOutOrUnavailableRefusesAndADamagedFileIsLeftAlone) {
  ScratchDir dir;
  NotificationCenter* center = NotificationCenter::defaultCenter();
  int changes = 0;
  const int token = center->addObserver(GameCenter::kAuthenticationChanged, [&](const Notification&) { ++changes; });

  GameCenter signedIn(dir.at("a.plist"));
  EXPECT_TRUE(signedIn.isAuthenticated());
  signedIn.authenticate();
  EXPECT_EQ(changes, 0);  // already signed in: nothing changes
  signedIn.setSignedIn(false);
  EXPECT_EQ(changes, 1);
  std::string error;
  EXPECT_FALSE(signedIn.reportScore("best", 5, &error));
  EXPECT_FALSE(error.empty());
  signedIn.authenticate();
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(signedIn.isAuthenticated());

  GameCenter off(dir.at("b.plist"), false);
  off.authenticate();
  EXPECT_FALSE(off.isAuthenticated());
  EXPECT_FALSE(off.reportScore("best", 5, &error));
  EXPECT_FALSE(off.showLeaderboards({{"best", "Best score"}}, &error));
  EXPECT_EQ(changes, 2);
  center->removeObserver(token);

  const std::string damaged = dir.write("c.plist", "<plist><dict><key>best");
  GameCenter broken(damaged);
  error.clear();
  EXPECT_FALSE(broken.reportScore("best", 5, &error));
  EXPECT_NE(error.find("left as it is"), std::string::npos) << error;
  EXPECT_EQ(slurp(damaged), "<plist><dict><key>best");
}

// Leaderboard files libplist's reader or writer would not survive: a key
// holding U+0000 behind a 16-byte length (an abort), a chain 100,000 deep
// through 16-byte references, XML nested 50,000 deep (the writer's
// recursion overflows the stack). Each report is refused in one line, the
// error it answers, and the file stays as it was; the deep XML is refused
// in less CPU time than a sound file of its size takes to report into.
TEST(GameCenter, LeaderboardsLibplistWouldNotSurviveAreRefusedAndLeftAlone) {
  ScratchDir dir;
  std::string deepXml = "<plist><dict><key>best</key><integer>1</integer><key>deep</key>";
  for (int i = 0; i < 50000; ++i) deepXml += "<array>";
  for (int i = 0; i < 50000; ++i) deepXml += "</array>";
  deepXml += "</dict></plist>";
  std::vector<std::string> chain;
  for (int i = 0; i < 100000; ++i) chain.push_back("\xa1" + test::field(i + 1, 16));
  chain.push_back("\x09");
  std::string sound = "<plist><dict>";
  for (int i = 0; sound.size() < deepXml.size(); ++i) {
    sound += "<key>board" + std::to_string(i) + "</key><integer>" + std::to_string(i) + "</integer>";
  }
  sound += "</dict></plist>";

  auto cpuOfReport = [](const std::string& file, bool* reported, std::string* error) {
    GameCenter center(file);
    const std::clock_t start = std::clock();
    *reported = center.reportScore("best", 5, error);
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  };
  bool reported = false;
  std::string error;
  const double soundCpu = cpuOfReport(dir.write("sound.plist", sound), &reported, &error);
  EXPECT_TRUE(reported) << error;

  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"nul-key.plist", test::binaryListWithNulKey(), "NUL character"},
      {"chain.plist", test::binaryList(chain, 4, 16), "nest deeper than"},
      {"deep.plist", deepXml, "nest deeper than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.write(c.name, c.bytes);
    OutputCapture capture;
    error.clear();
    const double cpu = cpuOfReport(file, &reported, &error);
    const OutputCapture::Caught caught = capture.finish();
    EXPECT_FALSE(reported);
    EXPECT_NE(error.find(file + " is refused: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_NE(error.find("left as it is"), std::string::npos) << error;
    EXPECT_EQ(caught.out, "") << "the report's error is its one line";
    EXPECT_EQ(slurp(file), c.bytes);
    if (c.bytes == deepXml) {
      EXPECT_LT(cpu, soundCpu);
    }
  }
}

// A leaderboard file that is there but cannot be read fails the report and
// stays as it is; only a file that is not there at all reads as no boards.
// A FIFO is not waited on (a guard ends a read that waits) and the reader
// names it once.
TEST(GameCenter, AFileThatCannotBeReadFailsAndIsLeftAlone) {
  ScratchDir dir;
  const std::string plain = dir.write("plain", "not a folder");
  const std::string fifo = dir.at("leaderboards.plist");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto kindOf = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & S_IFMT) : -1;
  };
  const struct {
    const char* name;
    std::string file;
    std::string logged;  // the one line naming the file, if any
  } cases[] = {
      {"under a regular file", plain + "/leaderboards.plist", ""},
      {"a FIFO", fifo, fifo + " is a FIFO, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int kind = kindOf(c.file);
    GameCenter center(c.file);
    std::string error;
    test::FifoWriterGuard guard(c.file);
    OutputCapture capture;
    EXPECT_FALSE(center.reportScore("best", 5, &error));
    const std::string logged = capture.finish().out;
    EXPECT_FALSE(guard.stop()) << "the read waited for a writer";
    EXPECT_NE(error.find("the leaderboard file " + c.file + " cannot be read"), std::string::npos) << error;
    size_t named = 0;
    for (size_t at = logged.find(c.file); at != std::string::npos; at = logged.find(c.file, at + 1)) ++named;
    EXPECT_EQ(named, c.logged.empty() ? 0u : 1u) << logged;
    if (!c.logged.empty()) {
      EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    }
    EXPECT_EQ(kindOf(c.file), kind);
    std::map<std::string, int> scores{{"stale", 1}};
    EXPECT_FALSE(center.scores(&scores, &error));
    EXPECT_TRUE(scores.empty());
  }
  EXPECT_EQ(slurp(plain), "not a folder");
  EXPECT_EQ(kindOf(fifo), static_cast<int>(S_IFIFO));
}

// Entries the store does not understand are someone's data: a report
// rewrites its own board's entry and leaves every other one as it was.
TEST(GameCenter, AReportKeepsTheEntriesItDoesNotUnderstand) {
  ScratchDir dir;
  const std::string file = dir.at("leaderboards.plist");
  ValueMap nested{{"inner", DataValue(1)}, {"list", DataValue(ValueVector{DataValue(2), DataValue("three")})}};
  ValueMap foreign{{"other", DataValue(3.5)}, {"flag", DataValue(true)}, {"nested", DataValue(nested)},
                   {"kept", DataValue(7)}};
  ValueMap stored = foreign;
  stored["board"] = DataValue("500");
  ASSERT_TRUE(PlistIO::writeFile(DataValue(stored), file));

  GameCenter center(file);
  std::string error;
  ASSERT_TRUE(center.reportScore("board", 100, &error)) << error;  // a text is no score to beat
  ASSERT_TRUE(center.reportScore("kept", 5, &error)) << error;     // 7 stays the best
  ValueMap after = PlistIO::readMap(file);
  ASSERT_EQ(after.count("board"), 1u);
  EXPECT_EQ(after.at("board").getType(), DataValue::Type::INTEGER);
  EXPECT_EQ(after.at("board").asInt(), 100);
  after.erase("board");
  EXPECT_EQ(PlistIO::toXml(DataValue(after)), PlistIO::toXml(DataValue(foreign)));
  std::map<std::string, int> scores;
  ASSERT_TRUE(center.scores(&scores, &error));
  EXPECT_EQ(scores, (std::map<std::string, int>{{"board", 100}, {"kept", 7}}));
}

// What the store does not own goes back exactly: dates, data and integers
// wider than 32 bits included, at any depth, from an XML or a binary file;
// the file written is XML.
TEST(GameCenter, AReportWritesBackEveryOtherEntryExactly) {
  const std::string foreign = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>big</key><integer>1099511627776</integer>
  <key>widest</key><integer>18446744073709551615</integer>
  <key>negative</key><integer>-5</integer>
  <key>when</key><date>2025-06-15T10:30:00Z</date>
  <key>blob</key><data>4pyTIMOgIGxhIG1vZGU=</data>
  <key>ratio</key><real>0.10000000000000001</real>
  <key>nested</key><dict>
    <key>list</key><array><date>2001-01-01T00:00:00Z</date><data>AAEC</data><integer>4294967301</integer></array>
  </dict>
  <key>board</key><string>not a score</string>
</dict>
</plist>
)";
  // The expected file: the foreign tree with only the board's entry set.
  auto xmlOf = [](plist_t tree) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(tree, &xml, &length);
    std::string out(xml ? xml : "", length);
    plist_to_xml_free(xml);
    return out;
  };
  auto treeOf = [](const std::string& bytes) {
    plist_t tree = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &tree);
    return tree;
  };
  plist_t expected = treeOf(foreign);
  ASSERT_NE(expected, nullptr);
  plist_dict_set_item(expected, "board", plist_new_uint(100));
  const std::string expectedXml = xmlOf(expected);
  char* binary = nullptr;
  uint32_t binaryLength = 0;
  plist_t foreignTree = treeOf(foreign);
  plist_to_bin(foreignTree, &binary, &binaryLength);
  const std::string foreignBinary(binary, binaryLength);
  plist_to_bin_free(binary);
  plist_free(foreignTree);
  plist_free(expected);

  for (const std::string& stored : {foreign, foreignBinary}) {
    SCOPED_TRACE(stored.substr(0, 6));
    ScratchDir dir;
    const std::string file = dir.write("leaderboards.plist", stored);
    GameCenter center(file);
    std::string error;
    ASSERT_TRUE(center.reportScore("board", 100, &error)) << error;
    const std::string written = slurp(file);
    ASSERT_EQ(written.compare(0, 5, "<?xml"), 0) << written;
    plist_t after = treeOf(written);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(xmlOf(after), expectedXml);
    plist_free(after);
    EXPECT_NE(written.find("<integer>18446744073709551615</integer>"), std::string::npos) << written;
    EXPECT_NE(written.find("<date>2025-06-15T10:30:00Z</date>"), std::string::npos) << written;
    EXPECT_NE(written.find("4pyTIMOgIGxhIG1vZGU="), std::string::npos) << written;
    std::map<std::string, int> scores;
    ASSERT_TRUE(center.scores(&scores, &error)) << error;
    EXPECT_EQ(scores, (std::map<std::string, int>{{"big", 0}, {"board", 100}, {"negative", -5}, {"widest", -1}}));
    // The engine's reader takes the file the store writes.
    EXPECT_EQ(PlistIO::readMap(file).at("board").asInt(), 100);
  }
}

TEST(ShareSheet, SavesEachPictureUnderANewNameInThePicturesFolder) {
  ScratchDir dir;
  ScopedEnv pictures("XDG_PICTURES_DIR", dir.at("Pictures").c_str());
  const std::string image = dir.write("237.png", "not really a png");
  ShownMessages messages;
  std::string first;
  std::string second;
  std::string error;
  ASSERT_TRUE(ShareSheet::share("I got 812", image, &first, &error)) << error;
  ASSERT_TRUE(ShareSheet::share("I got 812", image, &second, &error)) << error;
  EXPECT_NE(first, second);
  for (const std::string& saved : {first, second}) {
    EXPECT_EQ(saved.rfind(dir.at("Pictures/Dotvane-"), 0), 0u) << saved;
    EXPECT_EQ(slurp(saved), "not really a png");
  }
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1].second, "I got 812\n\nThe picture is saved as " + second);

  // A screenshot that was never written is not shared, and nothing is shown.
  std::string saved = "untouched";
  EXPECT_FALSE(ShareSheet::share("I got 812", dir.at("missing.png"), &saved, &error));
  EXPECT_NE(error.find("missing.png"), std::string::npos);
  EXPECT_EQ(saved, "untouched");
  EXPECT_FALSE(ShareSheet::share("I got 812", dir.write("empty.png", ""), &saved, &error));
  EXPECT_EQ(messages.shown.size(), 2u);
}

TEST(ShareSheet, AStemThatIsNoPlainNameIsRefused) {
  ScratchDir dir;
  const std::string pictures = dir.mkdir("inside/Pictures");
  ScopedEnv env("XDG_PICTURES_DIR", pictures.c_str());
  const std::string image = dir.write("237.png", "png");
  const std::vector<std::string> stems = {"../escaped", "../../escaped", "a/b", "/tmp/x", "..", "x..y", "",
                                          std::string("a\0/b", 4)};
  for (const std::string& stem : stems) {
    std::string saved = "untouched";
    std::string error;
    EXPECT_FALSE(ShareSheet::savePicture(image, stem, &saved, &error)) << stem;
    EXPECT_EQ(saved, "untouched");
    EXPECT_FALSE(error.empty());
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "only the picture itself";
  std::string saved;
  std::string error;
  EXPECT_TRUE(ShareSheet::savePicture(image, "Dot.vane", &saved, &error)) << error;
  EXPECT_EQ(saved.rfind(pictures + "/Dot.vane-", 0), 0u) << saved;
}

TEST(SocialShare, ThePanelSavesThePictureAndTellsItsCompletion) {
  ScratchDir dir;
  ScopedEnv pictures("XDG_PICTURES_DIR", dir.at("Pictures").c_str());
  ShownMessages messages;
  SocialShare panel;
  std::vector<bool> completions;
  std::string error;
  EXPECT_TRUE(panel.openPanel("text", dir.write("a.png", "png"), [&](bool ok) { completions.push_back(ok); }, &error));
  EXPECT_EQ(slurp(panel.lastSavedPicture()), "png");
  EXPECT_FALSE(panel.openPanel("text", dir.at("none.png"), [&](bool ok) { completions.push_back(ok); }, &error));
  EXPECT_EQ(completions, (std::vector<bool>{true, false}));
  EXPECT_EQ(messages.shown.size(), 1u);
}

// The share screen goes while its message is shown (the sink lets go of
// it), taking the completion it passed: the panel tells its own copy.
TEST(SocialShare, ACompletionWhoseOwnerGoesDuringTheMessageIsStillTold) {
  ScratchDir dir;
  ScopedEnv pictures("XDG_PICTURES_DIR", dir.at("Pictures").c_str());
  struct Screen {
    SocialShare::Completion done;
  };
  auto* screen = new Screen;
  std::vector<bool> completions;
  screen->done = [&completions](bool ok) { completions.push_back(ok); };
  MessageBox::setSink([&screen](const std::string&, const std::string&) {
    delete screen;
    screen = nullptr;
  });
  SocialShare panel;
  std::string error;
  EXPECT_TRUE(panel.openPanel("text", dir.write("a.png", "png"), screen->done, &error)) << error;
  MessageBox::setSink(nullptr);
  EXPECT_EQ(screen, nullptr);
  EXPECT_EQ(completions, std::vector<bool>{true});
}

TEST(Paths, PicturesFolderFromTheVariableTheUserDirsFileOrHome) {
  ScratchDir home;
  ScopedEnv env;
  env.set("HOME", home.path().c_str());
  env.set("XDG_CONFIG_HOME", home.at("config").c_str());
  env.set("XDG_PICTURES_DIR", nullptr);
  EXPECT_EQ(Paths::picturesDir(), home.at("Pictures"));

  home.write("config/user-dirs.dirs", "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(Paths::picturesDir(), home.at("Bilder"));
  struct stat st;
  EXPECT_EQ(stat(home.at("Bilder").c_str(), &st), 0);

  env.set("XDG_PICTURES_DIR", home.at("Shots/").c_str());
  EXPECT_EQ(Paths::picturesDir(), home.at("Shots"));
  env.set("XDG_PICTURES_DIR", "relative/ignored");
  EXPECT_EQ(Paths::picturesDir(), home.at("Bilder"));
}

class AnalyticsKitTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string logFile = dir.at("analytics.log");
  std::string parameters = dir.at("remote-parameters.plist");
  AnalyticsKit kit{logFile, parameters};
};

// A log that cannot be opened stays so: one line for the whole run, not
// one per event.
TEST(AnalyticsKitLog, AFaultThatLastsIsSaidOnce) {
  ScratchDir dir;
  const std::string blocked = dir.write("state", "a file where the folder should be");
  AnalyticsKit kit{blocked + "/analytics.log", dir.at("remote-parameters.plist")};
  kit.setLogEnabled(false);
  OutputCapture capture;
  kit.startWithAppkey("", "AS");
  for (int i = 0; i < 5; ++i) kit.event("game_newround");
  kit.onEnterBackground();
  std::string out = capture.finish().out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find(blocked + "/analytics.log"), std::string::npos) << out;
}

TEST_F(AnalyticsKitTest, RecordsEventsAfterTheStartInOrderWithTheirLabels) {
  kit.event("game_newround");  // before the start: not recorded
  kit.startWithAppkey("", "AS");
  kit.event("game_newround");
  kit.event("game_luck_v2", "click");
  kit.event("");
  kit.event(std::string(129, 'x'));
  kit.event(std::string(128, 'y'), "long");
  kit.event("odd\tname", "two\nlines\\");
  kit.onEnterBackground();
  kit.onEnterForeground();
  kit.onTerminate();
  EXPECT_EQ(eventsIn(slurp(logFile)),
            (std::vector<std::string>{"_session\tstart AS", "game_newround\t", "game_luck_v2\tclick",
                                      std::string(128, 'y') + "\tlong", "odd\\tname\ttwo\\nlines\\\\",
                                      "_session\tbackground", "_session\tforeground", "_session\tterminate"}));
  // Each line starts with the local time.
  const std::string first = lines(slurp(logFile)).front();
  EXPECT_EQ(first.find('\t'), 24u) << first;  // YYYY-MM-DDTHH:MM:SS+hhmm
}

struct Refreshes : AnalyticsKit::ConfigUpdateDelegate {
  void onRemoteParametersUpdated(const AnalyticsKit::Parameters& parameters, int tag) override {
    seen.push_back(parameters);
    tags.push_back(tag);
  }
  std::vector<AnalyticsKit::Parameters> seen;
  std::vector<int> tags;
};

TEST_F(AnalyticsKitTest, RefreshedParametersComeIntoForceAtTheTick) {
  Refreshes delegate;
  dir.write("remote-parameters.plist",
            "<plist><dict><key>latest_revision</key><string>1005</string><key>n</key><integer>7</integer>"
            "<key>flag</key><true/></dict></plist>");
  kit.updateConfig(&delegate, 3);
  EXPECT_EQ(kit.getConfigParams("latest_revision"), "");  // not before the tick
  EXPECT_TRUE(delegate.seen.empty());
  kit.tick(0.016f);
  EXPECT_EQ(kit.getConfigParams("latest_revision"), "1005");
  EXPECT_EQ(kit.getConfigParams("n"), "7");
  EXPECT_EQ(kit.getConfigParams("flag"), "");
  ASSERT_EQ(delegate.seen.size(), 1u);
  EXPECT_EQ(delegate.tags, std::vector<int>{3});
  kit.tick(0.016f);
  EXPECT_EQ(delegate.seen.size(), 1u);  // one refresh, one answer

  // A damaged file keeps the parameters in force; a missing one empties them.
  dir.write("remote-parameters.plist", "<plist><dict><key>latest_revision");
  kit.updateConfig(&delegate, 0);
  kit.tick(0.016f);
  EXPECT_EQ(kit.getConfigParams("latest_revision"), "1005");
  std::remove(parameters.c_str());
  kit.updateConfig(&delegate, 0);
  kit.tick(0.016f);
  EXPECT_EQ(kit.getConfigParams("latest_revision"), "");
  EXPECT_EQ(delegate.seen.size(), 3u);
}

// A screen asks for a refresh and leaves in the same frame; a delegate told
// first destroys or withdraws the next one, asks again, ticks again: the kit
// tells only delegates still there, each once, and the parameters come into
// force whoever is told.
TEST_F(AnalyticsKitTest, DelegatesThatLeaveOrWithdrawAreNotToldAndTheTickGoesOn) {
  struct Screen : AnalyticsKit::ConfigUpdateDelegate {
    std::function<void(int)> body;
    std::string* heard = nullptr;
    void onRemoteParametersUpdated(const AnalyticsKit::Parameters&, int tag) override {
      *heard += std::to_string(tag);
      if (const auto b = body) b(tag);
    }
  };
  std::string heard;
  auto make = [&heard] {
    auto* screen = new Screen;
    screen->heard = &heard;
    return screen;
  };
  dir.write("remote-parameters.plist", "<plist><dict><key>latest_revision</key><string>7</string></dict></plist>");

  Screen* leaving = make();
  kit.updateConfig(leaving, 1);
  delete leaving;  // left in the frame it asked
  Screen* first = make();
  Screen* second = make();
  Screen* third = make();
  Screen withdrawn;
  withdrawn.heard = &heard;
  kit.updateConfig(first, 2);
  kit.updateConfig(second, 3);
  kit.updateConfig(third, 4);
  kit.updateConfig(&withdrawn, 5);
  kit.updateConfig(third, 6);
  kit.withdrawConfigDelegate(&withdrawn);
  first->body = [&](int) {
    delete second;
    kit.withdrawConfigDelegate(third);  // both of its refreshes
    kit.tick(0.016f);                   // refused: this tick is under way
    kit.updateConfig(first, 7);         // due at the next tick
  };
  kit.tick(0.016f);
  EXPECT_EQ(heard, "2");
  EXPECT_EQ(kit.getConfigParams("latest_revision"), "7");
  first->body = [&](int) {
    delete first;
    first = nullptr;
  };
  kit.tick(0.016f);
  EXPECT_EQ(heard, "27");
  EXPECT_EQ(first, nullptr);
  kit.tick(0.016f);
  EXPECT_EQ(heard, "27");
  delete third;
}

// The owner of a kit may let it go from a delegate's answer (a screen that
// keeps a kit of its own and closes): the tick stops there, and the
// refreshes it had not told are not told; the tick the game scheduled for
// it does nothing from then on.
TEST(AnalyticsKitOwner, AKitLetGoOfByADelegateEndsItsTick) {
  struct Closing : AnalyticsKit::ConfigUpdateDelegate {
    std::function<void()> body;
    int told = 0;
    void onRemoteParametersUpdated(const AnalyticsKit::Parameters&, int) override {
      ++told;
      if (const auto b = body) b();
    }
  };
  ScratchDir dir;
  auto* kit = new AnalyticsKit(dir.at("analytics.log"), dir.at("remote-parameters.plist"));
  auto* ticker = new AnalyticsKit::TickDelegate(kit);
  Closing first;
  Closing second;
  first.body = [&] {
    delete kit;
    kit = nullptr;
  };
  kit->updateConfig(&first, 1);
  kit->updateConfig(&second, 2);
  ticker->tick(0.016f);
  EXPECT_EQ(kit, nullptr);
  EXPECT_EQ(first.told, 1);
  EXPECT_EQ(second.told, 0);
  // The game's scheduled tick goes on after the kit: it ticks nothing.
  ticker->tick(0.016f);
  EXPECT_EQ(second.told, 0);
  ticker->release();
}

TEST(Locale, LocaleNamesBecomeLanguageTags) {
  struct Case {
    const char* locale;
    const char* tag;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", "zh-Hans"}, {"zh_SG", "zh-Hans"}, {"zh_TW.UTF-8", "zh-Hant"}, {"zh_HK", "zh-Hant"},
      {"zh", "zh"},               {"en_GB.UTF-8", "en-GB"}, {"sr@latin", "sr"},     {"pt_BR", "pt-BR"},
      {"C", ""},                  {"POSIX", ""},           {"C.UTF-8", ""},          {"x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Locale::tagOfLocale(c.locale), c.tag) << c.locale;

  ScopedEnv env;
  env.set("LANGUAGE", "zh_TW:zh_CN:en");
  env.set("LC_ALL", "de_DE.UTF-8");
  EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"zh-Hant", "zh-Hans", "en"}));
  env.set("LANGUAGE", "");
  EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{"de-DE"});
  env.set("LC_ALL", nullptr);
  env.set("LC_MESSAGES", nullptr);
  env.set("LANG", "C");
  EXPECT_TRUE(Locale::preferredLanguages().empty());
}

}  // namespace
}  // namespace host
}  // namespace vane
