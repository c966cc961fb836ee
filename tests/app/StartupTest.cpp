// The dotvane program started as a player starts it, headless: the splash,
// the start screen, a tap on play, a path drawn on the board, and the end of
// the run, which saves the round on its way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/linux/UserDefault.h"
#include "game/BoardRules.h"
#include "game/UserDataStore.h"
#include "support/BinaryPlist.h"
#include "support/PngFile.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

extern char** environ;

namespace vane {
namespace test {
namespace {

// Runs the program with `overrides` on top of this process's environment;
// the exit status, or -1 when it did not exit normally. With `output` its
// standard output goes to that file. With `hangGuardSeconds` a program still
// running after that long is killed (-1).
int runProgram(const std::vector<std::string>& args, const std::vector<std::string>& overrides,
               const std::string& output = {}, int hangGuardSeconds = 0) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& o : overrides) replaced |= entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (hangGuardSeconds > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(hangGuardSeconds);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << args[0] << " still ran after " << hangGuardSeconds << " s and was killed";
      return -1;
    }
    if (done != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

BoardRules::Board boardOf(std::initializer_list<std::pair<std::pair<int, int>, int>> dots) {
  BoardRules::Board board = BoardRules::makeEmptyBoard();
  for (const auto& d : dots) board[d.first.first][d.first.second] = d.second;
  return board;
}

class Startup : public ::testing::Test {
 protected:
  // Preferences the program will find, written through the game's own store.
  void prepare(const std::function<void(UserDataStore*)>& write) {
    ScopedEnv config("XDG_CONFIG_HOME", _home.at("config").c_str());
    ScopedEnv cache("XDG_CACHE_HOME", _home.at("cache").c_str());
    UserDefault::destroyInstance();
    write(UserDataStore::getInstance());
    UserDefault::destroyInstance();
  }
  template <typename Read>
  auto read(Read read) {
    ScopedEnv config("XDG_CONFIG_HOME", _home.at("config").c_str());
    ScopedEnv cache("XDG_CACHE_HOME", _home.at("cache").c_str());
    UserDefault::destroyInstance();
    auto value = read(UserDataStore::getInstance());
    UserDefault::destroyInstance();
    return value;
  }
  int run(const std::string& script, int frames, const std::vector<std::string>& args = {},
          const std::string& output = {}, int hangGuardSeconds = 0) {
    const std::string scriptFile = _home.write("touches.txt", script);
    std::vector<std::string> argv = {DOTVANE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    // A home of its own: HOME and every folder the program may write to.
    std::vector<std::string> env = {"DOTVANE_VIDEO=headless", "ALSOFT_DRIVERS=null", "DOTVANE_SEED=7",
                                    "DOTVANE_FRAMES=" + std::to_string(frames), "DOTVANE_SCREEN=" + screen(),
                                    "DOTVANE_TOUCH_SCRIPT=" + scriptFile, "HOME=" + _home.path(),
                                    "XDG_CONFIG_HOME=" + _home.at("config"), "XDG_CACHE_HOME=" + _home.at("cache"),
                                    "XDG_DATA_HOME=" + _home.at("data"), "XDG_STATE_HOME=" + _home.at("state"),
                                    "XDG_PICTURES_DIR=" + _home.at("pictures")};
    if (!_resources.empty()) env.push_back("DOTVANE_RESOURCES=" + _resources);
    return runProgram(argv, env, output, hangGuardSeconds);
  }
  std::string screen() const { return _home.at("screen.png"); }

  ScratchDir _home;
  std::string _resources;  // empty: the game finds its own
};

// Window pixels (540x960) of a design point (1080x1920).
std::string at(float x, float y) { return std::to_string(static_cast<int>(x / 2)) + " " + std::to_string(static_cast<int>((1920 - y) / 2)); }
std::string cellAt(int x, int y) { return at(200.0f + 170 * x, 680.0f + 170 * y); }

TEST_F(Startup, FromTheSplashThroughTheStartScreenToAPathOnTheBoard) {
  prepare([](UserDataStore* store) {
    store->setWatchGuide(true);
    store->saveRound(BoardRules::boardToString(boardOf({{{0, 0}, 1}})), 3, 3, 10);
  });
  // At 60 frames a second: the splash leaves by frame ~310 and the start
  // screen's play button has grown by ~440; the board takes input by ~600.
  const std::string script = "470 down 1 " + at(400, 740) + "\n473 up 1 " + at(400, 740) + "\n" +
                             "650 down 2 " + cellAt(0, 0) + "\n655 move 2 " + cellAt(1, 0) + "\n660 up 2 " +
                             cellAt(1, 0) + "\n";
  // The caller's own folders are a sentinel: the program, started with a
  // home of its own, must leave them untouched.
  ScratchDir sentinel;
  ScopedEnv caller;
  caller.set("HOME", sentinel.mkdir("home").c_str());
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_PICTURES_DIR"}) {
    caller.set(name, sentinel.mkdir(name).c_str());
  }
  ASSERT_EQ(run(script, 760), 0);
  std::vector<std::string> leaked;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sentinel.path())) {
    if (!entry.is_directory()) leaked.push_back(entry.path().string());
  }
  EXPECT_TRUE(leaked.empty()) << "written outside the program's home: " << leaked.front();
  // The session was logged, into the program's own state folder.
  EXPECT_NE(slurp(_home.at("state/dotvane/analytics.log")).find("_session"), std::string::npos);

  // The run ended like a closed window: the round, one move on, is saved.
  const std::string saved = read([](UserDataStore* store) { return store->getRoundMapString(); });
  BoardRules::Board board = BoardRules::makeEmptyBoard();
  ASSERT_TRUE(BoardRules::stringToBoard(saved, board)) << saved;
  EXPECT_EQ(board[1][0], 1) << saved;
  EXPECT_LT(BoardRules::getEmptyCells(board).size(), 24u) << "new numbers came after the move: " << saved;

  PngPixels png;
  ASSERT_TRUE(readPng(screen(), &png));
  EXPECT_EQ(png.width, 540);
  EXPECT_EQ(png.height, 960);
  // The last frame is the board on white, not the blue splash.
  EXPECT_EQ(png.at(10, 950)[0], 255);
  EXPECT_EQ(png.at(10, 950)[2], 255);
}

TEST_F(Startup, BadInputStopsBeforeAnythingRuns) {
  EXPECT_EQ(run("", 10, {"--phone"}), 1);
  EXPECT_EQ(runProgram({DOTVANE_EXE}, {"DOTVANE_VIDEO=headless", "DOTVANE_SEED=x", "DOTVANE_FRAMES=5",
                                       "XDG_CONFIG_HOME=" + _home.at("config")}),
            1);
}

// FIFOs stand where the program reads its preferences, service settings
// and remote parameters: none of them is waited on (a read that opened one
// would wait for a writer forever). Each is refused; the reader names the
// FIFO once; the caller may add its own line about the consequence. The
// damaged preferences are moved aside and the run ends as usual. (The
// leaderboards are read only on a report; their FIFO is a services case.)
TEST_F(Startup, FifosInPlaceOfItsFilesAreRefusedAndTheRunGoesOn) {
  const std::vector<std::string> fifos = {_home.at("config/dotvane/preferences.plist"),
                                          _home.at("config/dotvane/services.plist"),
                                          _home.at("config/dotvane/remote-parameters.plist")};
  _home.mkdir("config/dotvane");
  for (const std::string& fifo : fifos) ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
  // The run takes seconds even under the sanitizers on a busy machine; a
  // read that waited would never end.
  const std::string output = _home.at("output.txt");
  ASSERT_EQ(run("", 30, {}, output, 300), 0);
  const std::string logged = slurp(output);
  for (const std::string& fifo : fifos) {
    SCOPED_TRACE(fifo);
    const std::string refused = fifo + " is a FIFO, not a regular file";
    const size_t first = logged.find(refused);
    EXPECT_NE(first, std::string::npos) << logged;
    EXPECT_EQ(logged.find(refused, first + 1), std::string::npos) << "said twice: " << logged;
    EXPECT_EQ(logged.find("cannot read the property list " + fifo), std::string::npos) << "said twice: " << logged;
  }
  // The preferences start anew in a regular file; the FIFO lies aside.
  struct stat st {};
  ASSERT_EQ(stat(fifos[0].c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  int asideFifos = 0;
  for (const auto& entry : std::filesystem::directory_iterator(_home.at("config/dotvane"))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("preferences.plist.damaged-", 0) == 0 && entry.is_fifo()) ++asideFifos;
  }
  EXPECT_EQ(asideFifos, 1);
}

// A 69-byte binary preferences file whose key would stop the property-list
// library with an assertion: before, every start aborted. It is refused,
// moved aside like a damaged file, and the game runs and saves anew.
TEST_F(Startup, APreferencesFileTheListLibraryWouldAbortOnIsMovedAside) {
  const std::string hostile = test::binaryListWithNulKey();
  const std::string prefs = _home.write("config/dotvane/preferences.plist", hostile);
  const std::string output = _home.at("output.txt");
  ASSERT_EQ(run("", 10, {}, output, 300), 0) << slurp(output);
  EXPECT_NE(slurp(output).find(prefs + " is refused"), std::string::npos) << slurp(output);
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(_home.at("config/dotvane"))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("preferences.plist.damaged-", 0) == 0 && slurp(entry.path().string()) == hostile) ++aside;
  }
  EXPECT_EQ(aside, 1);
  // The game's own preferences are written in its place.
  EXPECT_EQ(slurp(prefs).rfind("<?xml", 0), 0u);
}

// A copy of the resources whose looping music is cut short (a partial
// download): the first 4,000 bytes of the music as Ogg, which decode to
// nothing while the header claims no end. The game started on it runs its
// frames and ends as usual, saying once that the music gives no sound.
TEST_F(Startup, ACopyWhoseMusicIsCutShortRunsAndEndsNormally) {
  const std::string resources = _home.mkdir("resources");
  std::filesystem::copy(VANE_SOURCE_DIR "/resources", resources, std::filesystem::copy_options::recursive);
  const std::string music = resources + "/default/music/bg.mp3";
  ASSERT_TRUE(std::filesystem::exists(music));
  std::filesystem::copy_file(VANE_SOURCE_DIR "/tests/audio/data/cut-music.ogg", music,
                             std::filesystem::copy_options::overwrite_existing);
  _resources = resources;
  const std::string output = _home.at("output.txt");
  // Past the brand splash to the start screen, whose music is the cut file:
  // a run of seconds even under the sanitizers; a music loop that spun would
  // never end.
  ASSERT_EQ(run("", 420, {}, output, 300), 0) << slurp(output);
  const std::string logged = slurp(output);
  const std::string line = music + " gives no sound from its start";
  const size_t first = logged.find(line);
  EXPECT_NE(first, std::string::npos) << logged;
  EXPECT_EQ(logged.find(line, first + 1), std::string::npos) << "said twice: " << logged;
}

}  // namespace
}  // namespace test
}  // namespace vane
