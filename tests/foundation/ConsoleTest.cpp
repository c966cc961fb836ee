// The debug console over loopback TCP: it listens only when asked and only on
// 127.0.0.1, answers every command (those touching the engine on the main
// thread, at the next frame), bounds its lines, its queue and the work of a
// frame, and forwards vane::log to its clients.
//
// Times: a wait for a reply or a closing gives up after many seconds (it
// only guards against a hang); a bound on how long something took is either
// far from both the sound and the faulty time, or compared with the same
// work measured in the same test.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/Console.h"
#include "engine/foundation/ControlBytes.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Touch.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

const std::string kPrompt("> \0", 3);

// How long a test waits for the console before it calls it hung.
constexpr double kHangSeconds = 30.0;

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Sends all of `text` on `fd`, blocking as the connection fills, until it
// is sent or the connection fails.
void sendAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Shows a scene on the driver whose listener counts the touches that begin.
void countTouchesBegun(test::FrameDriver* driver, size_t* began) {
  Scene* scene = Scene::create();
  driver->show(scene);
  auto* listener = EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [began](Touch*, Event*) {
    ++*began;
    return false;
  };
  driver->director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
}

class Client {
 public:
  // `receiveBuffer` > 0 makes the client's receive window that small, so
  // that replies it does not read soon fill what the connection holds.
  explicit Client(int port, int receiveBuffer = 0) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(_fd); }

  void send(const std::string& text) { ASSERT_EQ(::send(_fd, text.data(), text.size(), 0), (ssize_t)text.size()); }

  // Everything up to the next prompt (without it), ticking the frame driver
  // while waiting so that main-thread commands run.
  std::string reply(test::FrameDriver* driver) {
    size_t end = std::string::npos;
    if (!readUntil(kPrompt, driver, &end)) {
      if (closed) return _buffer;
      ADD_FAILURE() << "no prompt; got \"" << _buffer << "\"";
      return _buffer;
    }
    std::string text = _buffer.substr(0, end);
    _buffer.erase(0, end + kPrompt.size());
    return text;
  }

  // Waits for `text` (forwarded log lines, say) and forgets what came up to
  // its end; false when it did not come.
  bool waitFor(const std::string& text, test::FrameDriver* driver) {
    size_t at = std::string::npos;
    if (!readUntil(text, driver, &at)) return false;
    _buffer.erase(0, at + text.size());
    return true;
  }

  std::string ask(const std::string& line, test::FrameDriver* driver) {
    send(line + "\n");
    return reply(driver);
  }

  // Waits up to `seconds` for the console to end the connection.
  bool waitClosed(double seconds = kHangSeconds) {
    const auto end = SteadyClock::now() + std::chrono::duration<double>(seconds);
    while (!closed && SteadyClock::now() < end) {
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::recv(_fd, chunk, sizeof chunk, 0);
      if (got <= 0) closed = true;
      else _buffer.append(chunk, static_cast<size_t>(got));
    }
    return closed;
  }
  int fd() const { return _fd; }

  bool connected = false;
  bool closed = false;

 private:
  // Reads until `text` has come (its place in *at), the connection ends or
  // the console looks hung.
  bool readUntil(const std::string& text, test::FrameDriver* driver, size_t* at) {
    const auto start = SteadyClock::now();
    while (secondsSince(start) < kHangSeconds) {
      *at = _buffer.find(text);
      if (*at != std::string::npos) return true;
      if (closed) return false;
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char chunk[4096];
        const ssize_t got = ::recv(_fd, chunk, sizeof chunk, 0);
        if (got <= 0) closed = true;
        else _buffer.append(chunk, static_cast<size_t>(got));
      } else if (driver) {
        driver->tick();
      }
    }
    return false;
  }

  int _fd = -1;
  std::string _buffer;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console = driver.director()->getConsole();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->listenOnPort(0));
    client.reset(new Client(console->getListeningPort()));
    ASSERT_TRUE(client->connected);
    EXPECT_EQ(client->reply(nullptr), "");  // the greeting prompt
  }

  test::FrameDriver driver;
  Console* console = nullptr;
  std::unique_ptr<Client> client;
};

TEST(ConsoleSocket, OpensNothingUntilAskedAndThenOnlyOnLoopback) {
  test::FrameDriver driver;
  Console* console = driver.director()->getConsole();
  ASSERT_NE(console, nullptr);
  EXPECT_FALSE(console->isRunning());
  EXPECT_EQ(console->getListeningPort(), 0);

  ASSERT_TRUE(console->listenOnPort(0));
  const int port = console->getListeningPort();
  EXPECT_GT(port, 0);
  EXPECT_FALSE(console->listenOnPort(0));  // one socket at a time

  // Any address of this machine other than loopback is refused.
  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(getifaddrs(&interfaces), 0);
  for (ifaddrs* it = interfaces; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in address = *reinterpret_cast<sockaddr_in*>(it->ifa_addr);
    if ((ntohl(address.sin_addr.s_addr) >> 24) == 127) continue;
    address.sin_port = htons(static_cast<uint16_t>(port));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << it->ifa_name;
    ::close(fd);
  }
  freeifaddrs(interfaces);

  console->stop();
  EXPECT_FALSE(console->isRunning());
  Client late(port);
  EXPECT_FALSE(late.connected);
}

TEST_F(ConsoleTest, AnswersEachCommand) {
  struct Case {
    const char* line;
    std::string expected;
  };
  const Case cases[] = {
      {"version", std::string(engineVersion()) + "\n"},
      {"debugmsg", "Debug message is: off\n"},
      {"fps", "FPS is: off\n"},
      {"projection", "Current projection: 3d\n"},
      {"projection 4d", "Unsupported argument: '4d'. Supported arguments: '2d' or '3d'\n"},
      {"texture zap", "Unsupported argument: 'zap'. Supported arguments: 'flush' or nothing"},
      {"fileutils zap", "Unsupported argument: 'zap'. Supported arguments: 'flush' or nothing"},
      {"touch tap 1", "touch: invalid arguments.\n"},
      {"touch tap 1 x", "touch: invalid arguments.\n"},
      {"touch swipe 1 2 3", "touch: invalid arguments.\n"},
      {"touch poke 1 2", ""},
      {"director nonsense", ""},
      {"touch -h",
       "available touch directives:\n\ttap x y: simulate touch tap at (x,y)\n\tswipe x1 y1 x2 y2: simulate touch "
       "swipe from (x1,y1) to (x2,y2).\n"},
      {"nosuch thing", "Unknown command nosuch. Type 'help' for options\n"},
      {"", ""},
      {"resolution",
       "Window Size:\n\t90 x 160 (points)\n\t90 x 160 (pixels)\n\t90 x 160 (design resolution)\nResolution Policy: "
       "5\nVisible Rect:\n\torigin: 0 x 0\n\tsize: 90 x 160\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(client->ask(c.line, &driver), c.expected) << c.line;
  EXPECT_EQ(client->ask("director help", &driver).rfind("available director directives:\n\tpause, ", 0), 0u);
}

TEST_F(ConsoleTest, SettersChangeTheEngineOnTheMainThread) {
  client->send("fps on\n");
  // Nothing happens before a frame runs the queued work.
  EXPECT_EQ(client->reply(&driver), "");
  EXPECT_TRUE(driver.director()->isDisplayStats());
  EXPECT_EQ(client->ask("projection 2d", &driver), "");
  EXPECT_EQ(client->ask("projection", &driver), "Current projection: 2d\n");
  EXPECT_EQ(client->ask("debugmsg on", &driver), "");
  EXPECT_TRUE(console->isForwardingDebugStrings());
  EXPECT_EQ(client->ask("director pause", &driver), "");
  EXPECT_TRUE(driver.director()->isPaused());
  EXPECT_EQ(client->ask("director resume", &driver), "");
  EXPECT_FALSE(driver.director()->isPaused());
  EXPECT_EQ(client->ask("director stop", &driver), "");
  EXPECT_EQ(client->ask("director start", &driver), "");  // still heard while stopped
  const unsigned frames = driver.director()->getTotalFrames();
  driver.runFrames(2);
  EXPECT_GT(driver.director()->getTotalFrames(), frames);
  EXPECT_EQ(client->ask("resolution 45 80 2", &driver), "");
  EXPECT_EQ(driver.director()->getWinSize().width, 45);
}

TEST_F(ConsoleTest, HelpListsCommandsInNameOrderWithTabs) {
  const std::string text = client->ask("help", &driver);
  const std::string head("\nAvailable commands:\n\0", 22);
  ASSERT_EQ(text.rfind(head, 0), 0u);
  EXPECT_NE(text.find("\tconfig\t\t\tPrint the Configuration object\n"), std::string::npos);
  EXPECT_NE(text.find("\tfileutils\t\tFlush or print"), std::string::npos);  // 9 letters: two tabs
  EXPECT_LT(text.find("\tconfig"), text.find("\tdebugmsg"));
  EXPECT_LT(text.find("\ttouch"), text.find("\tupload"));
  size_t lines = 0;
  for (char c : text.substr(head.size())) lines += c == '\n';
  EXPECT_EQ(lines, console->commands().size());
}

TEST_F(ConsoleTest, ReportsSceneGraphTexturesConfigAndFiles) {
  Scene* scene = Scene::create();
  Node* child = Node::create();
  child->addChild(Node::create());
  scene->addChild(child);
  driver.show(scene);
  const std::string graph = client->ask("scenegraph", &driver);
  EXPECT_EQ(graph.rfind("\n " + scene->description() + "\n- ", 0), 0u) << graph;
  EXPECT_NE(graph.find("\n-- "), std::string::npos);
  EXPECT_NE(graph.find("Total Nodes: 3\n"), std::string::npos);

  EXPECT_NE(client->ask("texture", &driver).find("TextureCache dumpDebugInfo:"), std::string::npos);
  EXPECT_FALSE(client->ask("config", &driver).empty());
  const std::string files = client->ask("fileutils", &driver);
  EXPECT_NE(files.find("\nWriteble Path:\n" + FileUtils::getInstance()->getWritablePath() + "\n"), std::string::npos);
  EXPECT_EQ(client->ask("fileutils flush", &driver), "");
}

TEST_F(ConsoleTest, OverLongAndUnfinishedLinesAreRefused) {
  const std::string huge(Console::kMaxLineLength + 500, 'x');
  EXPECT_EQ(client->ask(huge, &driver), "Command too long: the limit is 1024 bytes\n");
  // The connection still serves the next line.
  EXPECT_EQ(client->ask("debugmsg", &driver), "Debug message is: off\n");
  EXPECT_EQ(client->ask("upload", &driver), std::string("upload: invalid file name!\n"));
}

TEST_F(ConsoleTest, ExitClosesOnlyThatClient) {
  Client other(console->getListeningPort());
  ASSERT_TRUE(other.connected);
  EXPECT_EQ(other.reply(nullptr), "");
  client->send("exit\n");
  client->reply(&driver);
  EXPECT_TRUE(client->closed);
  EXPECT_EQ(other.ask("version", &driver), std::string(engineVersion()) + "\n");
}

TEST_F(ConsoleTest, ClientsPastTheLimitAreToldAndLetGo) {
  std::vector<std::unique_ptr<Client>> others;
  for (size_t i = 1; i < Console::kMaxClients; ++i) {
    others.emplace_back(new Client(console->getListeningPort()));
    EXPECT_EQ(others.back()->reply(nullptr), "") << i;
  }
  Client onTooMany(console->getListeningPort());
  ASSERT_TRUE(onTooMany.connected);
  EXPECT_EQ(onTooMany.reply(nullptr), "Too many clients: the limit is 32\n");
  EXPECT_TRUE(onTooMany.closed);
  others.pop_back();  // one leaves: the next is served
  std::unique_ptr<Client> next;
  for (int attempt = 0; attempt < 100; ++attempt) {
    next.reset(new Client(console->getListeningPort()));
    if (next->reply(nullptr) == "" && !next->closed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(next->closed);
  EXPECT_EQ(next->ask("version", &driver), std::string(engineVersion()) + "\n");
}

TEST_F(ConsoleTest, UploadWritesDecodedFilesIntoTheWritableFolder) {
  struct Case {
    const char* name;
    const char* data;
    std::string content;
  };
  const Case cases[] = {
      {"three.txt", "QUJD", "ABC"},
      {"padded.txt", "QUJDRA==", "ABCD"},
      {"short.txt", "QUJDRA", "ABCD"},  // last group without its padding
      {"two.txt", "QUI=", "AB"},
      {"empty.txt", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client->ask(std::string("upload ") + c.name + " " + c.data, &driver), "") << c.name;
    std::ifstream in(console->writablePath() + c.name, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), c.content) << c.name;
  }
  const std::string refused("upload: invalid file name!\n\0", 28);
  for (const char* name : {"../escape.txt", "a/b", "x:y", "..", "tab\tname"}) {
    EXPECT_EQ(client->ask(std::string("upload ") + name + " QUJD", &driver), refused) << name;
  }
  EXPECT_EQ(client->ask("version", &driver), std::string(engineVersion()) + "\n");
}

TEST_F(ConsoleTest, SimulatedTouchesReachTheViewEvenly) {
  Scene* scene = Scene::create();
  driver.show(scene);
  std::vector<Vec2> began, moved, ended;
  auto* listener = EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [&](Touch* t, Event*) {
    began.push_back(t->getLocationInView());
    return true;
  };
  listener->onTouchMoved = [&](Touch* t, Event*) { moved.push_back(t->getLocationInView()); };
  listener->onTouchEnded = [&](Touch* t, Event*) { ended.push_back(t->getLocationInView()); };
  driver.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);

  EXPECT_EQ(client->ask("touch tap 12 30", &driver), "");
  ASSERT_EQ(began.size(), 1u);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(began[0], Vec2(12, 30));

  began.clear();
  ended.clear();
  EXPECT_EQ(client->ask("touch swipe 10 10 40 19", &driver), "");
  ASSERT_EQ(began.size(), 1u);
  ASSERT_EQ(moved.size(), 29u);
  for (size_t i = 0; i < moved.size(); ++i) {
    const Vec2 previous = i == 0 ? began[0] : moved[i - 1];
    EXPECT_NEAR(moved[i].x - previous.x, 1.0f, 1e-4) << i;
    EXPECT_NEAR(moved[i].y - previous.y, 0.3f, 1e-4) << i;
  }
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], Vec2(40, 19));
}

// Arguments past the view or past sane sizes are refused with a reply,
// promptly: a swipe to 1e30 used to step a float that no longer changed (a
// hang; a refusal takes milliseconds even under the sanitizers).
TEST_F(ConsoleTest, ExtremeAndMalformedArgumentsAreRefusedPromptly) {
  Scene* scene = Scene::create();
  driver.show(scene);
  int touches = 0;
  auto* listener = EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [&](Touch*, Event*) {
    ++touches;
    return true;
  };
  listener->onTouchMoved = [&](Touch*, Event*) { ++touches; };
  driver.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);

  const std::string outside = "touch: position outside the view (0 0 to 90 160).\n";
  const std::string invalidTouch = "touch: invalid arguments.\n";
  const std::string invalidResolution =
      "resolution: invalid arguments. Width and height from 1 to 16384, policy from 0 to 4\n";
  struct Case {
    const char* line;
    std::string expected;
  };
  const Case cases[] = {
      {"touch swipe 0 0 1e30 0", outside},
      {"touch swipe 0 0 0 -1e30", outside},
      {"touch swipe 0 0 91 0", outside},
      {"touch swipe -0.5 0 10 10", outside},
      {"touch tap 1e30 1", outside},
      {"touch tap 5 161", outside},
      {"touch tap 1e40 1", invalidTouch},  // not a float at all
      {"touch tap nan 1", invalidTouch},
      {"touch tap inf 1", invalidTouch},
      {"touch swipe 1 2 3 4 5", invalidTouch},
      {"resolution 0 0 0", invalidResolution},
      {"resolution -5 10 1", invalidResolution},
      {"resolution 100000 100 2", invalidResolution},
      {"resolution 2147483647 2147483647 2", invalidResolution},
      {"resolution 99999999999999999999 10 2", invalidResolution},
      {"resolution 10 10 5", invalidResolution},
      {"resolution 10 10 -1", invalidResolution},
      {"resolution 10 10", invalidResolution},
      {"resolution x y z", invalidResolution},
  };
  for (const Case& c : cases) {
    const auto start = SteadyClock::now();
    EXPECT_EQ(client->ask(c.line, &driver), c.expected) << c.line;
    EXPECT_LT(secondsSince(start), 10.0) << c.line;
  }
  EXPECT_EQ(touches, 0);
  EXPECT_EQ(driver.director()->getWinSize().width, 90) << "no refused size reached the view";
  // The whole view is still within reach: corner to corner, one move a pixel.
  EXPECT_EQ(client->ask("touch swipe 0 0 90 160", &driver), "");
  EXPECT_EQ(touches, 1 + 159);
}

// A scene whose touch handler gives the director another view, releasing
// the one the console's tap or swipe is being told through: the gesture
// goes on to its end on the view it began on, which lives until then.
TEST_F(ConsoleTest, ATouchHandlerThatReplacesTheViewDoesNotCutTheGestureShort) {
  Scene* scene = Scene::create();
  driver.show(scene);
  GLView* original = driver.view();
  RefHold holdOriginal(original);
  std::string heard;
  auto* listener = EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [&](Touch*, Event*) {
    heard += "b";
    driver.director()->setOpenGLView(original);
    return true;
  };
  listener->onTouchMoved = [&](Touch*, Event*) { heard += "m"; };
  listener->onTouchEnded = [&](Touch*, Event*) { heard += "e"; };
  driver.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
  for (const char* line : {"touch tap 20 20", "touch swipe 10 10 14 10"}) {
    SCOPED_TRACE(line);
    // A view only the director holds, as after a switch of views.
    GLView* replaced = GLView::createWithEAGLView(original->getEAGLView());
    driver.director()->setOpenGLView(replaced);
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(replaced->getReferenceCount(), 1u);
    heard.clear();
    EXPECT_EQ(client->ask(line, &driver), "");
    EXPECT_EQ(heard, std::string(line).find("tap") != std::string::npos ? "be" : "bmmme");
    EXPECT_EQ(driver.director()->getOpenGLView(), original);
    EXPECT_EQ(touchSlotMask, 0u) << "the end freed the finger's slot";
  }
}

// The view's sizes are code's numbers, of any size: the reports print them
// as they are, and a swipe across a huge view makes a bounded number of moves.
TEST_F(ConsoleTest, HugeAndUndefinedViewSizesAreReportedAndBounded) {
  Scene* scene = Scene::create();
  driver.show(scene);
  int moves = 0;
  Vec2 end;
  auto* listener = EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [&](Touch*, Event*) { return true; };
  listener->onTouchMoved = [&](Touch*, Event*) { ++moves; };
  listener->onTouchEnded = [&](Touch* t, Event*) { end = t->getLocationInView(); };
  driver.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
  GLView* view = driver.view();
  view->setFrameSize(3e9f, 1e9f);
  const std::string report = client->ask("resolution", &driver);
  EXPECT_NE(report.find("\t3000000000 x 1000000000 (design resolution)\n"), std::string::npos) << report;
  view->setFrameSize(std::numeric_limits<float>::infinity(), 160);
  EXPECT_NE(client->ask("resolution", &driver).find("\tinf x 160 (design resolution)\n"), std::string::npos);

  view->setFrameSize(1e9f, 1e9f);
  const auto start = SteadyClock::now();
  EXPECT_EQ(client->ask("touch swipe 0 0 1e9 0", &driver), "");
  EXPECT_LT(secondsSince(start), 20.0) << "a guard against a billion moves, far from the sound time";
  EXPECT_EQ(moves, Console::kMaxSwipeMoves);
  EXPECT_FLOAT_EQ(end.x, 1e9f);
  EXPECT_EQ(client->ask("touch swipe 0 0 3e9 0", &driver), "touch: position outside the view (0 0 to 1000000000 1000000000).\n");

  view->setFrameSize(std::nanf(""), 160);
  EXPECT_EQ(client->ask("touch tap 1 1", &driver), "touch: position outside the view (0 0 to nan 160).\n");
  view->setFrameSize(90, 160);
}

// A node whose description (the game's code) removes its next sibling: the
// scene graph's walk goes on over its own copy and leaves the removed one out.
TEST_F(ConsoleTest, ASceneGraphWalkSurvivesADescriptionThatRemovesNodes) {
  struct Remover : Node {
    Node* victim = nullptr;
    std::string description() const override {
      if (victim && victim->getParent()) victim->removeFromParent();
      return "<Remover>";
    }
  };
  Scene* scene = Scene::create();
  auto* remover = new Remover;
  remover->init();
  remover->autorelease();
  Node* victim = Node::create();
  RefHold holdVictim(victim);  // the test looks at it afterwards
  victim->addChild(Node::create());
  remover->victim = victim;
  scene->addChild(remover);
  scene->addChild(victim);
  driver.show(scene);
  const std::string graph = client->ask("scenegraph", &driver);
  EXPECT_EQ(victim->getParent(), nullptr);
  EXPECT_NE(graph.find("Total Nodes: 2\n"), std::string::npos) << graph;
}

TEST_F(ConsoleTest, AnUploadPastTheLimitIsRefusedAndRemoved) {
  // Base64 of zero bytes: "AAAA" is three of them, "AA==" one.
  const size_t groups = Console::kMaxUploadBytes / 3;
  const std::string whole(groups * 4, 'A');
  struct Case {
    const char* name;
    std::string data;
    size_t size;  // 0: refused
  };
  const Case cases[] = {
      {"limit.bin", whole + "AA==", groups * 3 + 1},
      {"over.bin", whole + "AAA=", 0},
      {"far.bin", whole + whole, 0},
  };
  ASSERT_EQ(groups * 3 + 1, Console::kMaxUploadBytes);
  const std::string refused =
      "upload: the file is larger than " + std::to_string(Console::kMaxUploadBytes) + " bytes!\n" + std::string(1, '\0');
  for (const Case& c : cases) {
    const std::string path = console->writablePath() + c.name;
    EXPECT_EQ(client->ask(std::string("upload ") + c.name + " " + c.data, &driver), c.size ? "" : refused) << c.name;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<bool>(in), c.size > 0) << c.name << ": a refused upload leaves no file";
    if (in) {
      EXPECT_EQ(static_cast<size_t>(in.tellg()), c.size) << c.name;
    }
    std::remove(path.c_str());
  }
  // The connection goes on serving.
  EXPECT_EQ(client->ask("version", &driver), std::string(engineVersion()) + "\n");
}

TEST(Log, PrefixesCutsAtTheLimitAndFeedsTheConsole) {
  test::FrameDriver driver;
  Console* console = driver.director()->getConsole();
  testing::internal::CaptureStdout();
  log("%d apples", 3);
  const std::string longText(20000, 'a');
  log("%s", longText.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "vane: 3 apples\nvane: " + std::string(16380, 'a') + "\n");
  EXPECT_EQ(console->waitingLogBytes(), 0u);  // not forwarding

  ASSERT_TRUE(console->listenOnPort(0));
  Client client(console->getListeningPort());
  client.reply(nullptr);
  EXPECT_EQ(client.ask("debugmsg on", &driver), "");
  testing::internal::CaptureStdout();
  log("kept %s", "line");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(client.waitFor("kept line\n", &driver));
  console->stop();
}

// Names from outside (paths, folder names, console input) reach the log as
// they are: no control byte of theirs is written raw, so none can drive the
// terminal or start a line of its own. UTF-8 text stays as it is.
TEST(Log, EscapesControlBytesAndKeepsTheRest) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"folder \x1b[2J\x1b[H", "folder \\x1b[2J\\x1b[H"},
      {"a\nvane: forged line", "a\\x0avane: forged line"},
      {"cr\r tab\t bell\a del\x7f", "cr\\x0d tab\\x09 bell\\x07 del\\x7f"},
      {"\x01\x1f", "\\x01\\x1f"},
      {"Grüße, ✓ 数字 ~ \x80\xff", "Grüße, ✓ 数字 ~ \x80\xff"},
      {" !~", " !~"},
  };
  test::FrameDriver driver;
  Console* console = driver.director()->getConsole();
  ASSERT_TRUE(console->listenOnPort(0));
  Client client(console->getListeningPort());
  client.reply(nullptr);
  EXPECT_EQ(client.ask("debugmsg on", &driver), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    testing::internal::CaptureStdout();
    log("%s", c.text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("vane: ") + c.written + "\n");
    EXPECT_EQ(escapeControlBytes(c.text), c.written);
    // The console is handed the same line.
    EXPECT_TRUE(client.waitFor(std::string(c.written) + "\n", &driver));
  }
  console->stop();
}

// `debugmsg on` forwards every log line to every client, in order, and
// keeps none once sent; `debugmsg off` ends it.
TEST_F(ConsoleTest, ForwardsTheLogToEveryClientWhileAskedTo) {
  Client other(console->getListeningPort());
  ASSERT_TRUE(other.connected);
  EXPECT_EQ(other.reply(nullptr), "");
  EXPECT_EQ(client->ask("debugmsg on", &driver), "");
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) log("line %d", i);
  testing::internal::GetCapturedStdout();
  for (Client* c : {client.get(), &other}) EXPECT_TRUE(c->waitFor("line 0\nline 1\nline 2\n", &driver));
  EXPECT_EQ(console->waitingLogBytes(), 0u) << "nothing kept once sent";

  EXPECT_EQ(other.ask("debugmsg off", &driver), "");
  testing::internal::CaptureStdout();
  log("after");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(console->waitingLogBytes(), 0u);
  EXPECT_EQ(client->ask("version", &driver), std::string(engineVersion()) + "\n") << "nothing once off";
}

}  // namespace
}  // namespace vane

namespace vane {
namespace {

// The worker reads while the main thread logs and runs the queued commands.
TEST(ConsoleThreads, WorkerAndMainThreadShareOnlyGuardedState) {
  test::FrameDriver driver;
  Console* console = driver.director()->getConsole();
  ASSERT_TRUE(console->listenOnPort(0));
  Client client(console->getListeningPort());
  client.reply(nullptr);
  client.send("debugmsg on\nfps on\nscenegraph\nversion\n");
  testing::internal::CaptureStdout();
  for (int i = 0; i < 4; ++i) {
    log("line %d", i);
    client.reply(&driver);
  }
  log("last");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(client.waitFor("last\n", &driver));
  EXPECT_TRUE(driver.director()->isDisplayStats());
  console->stop();
}

// A client that reads its replies but sends commands faster than frames run
// them is read no further while kMaxQueuedPerClient of its commands wait, so
// the queue stays short however long it floods; a frame runs
// kMaxWorkPerTick of them and leaves the rest to the next; another client
// is still answered.
TEST(ConsoleThreads, FloodingClientsAreHeldBackAndAFrameRunsABoundedShareOfTheirCommands) {
  test::FrameDriver driver;
  size_t taps = 0;
  countTouchesBegun(&driver, &taps);
  Console* console = driver.director()->getConsole();
  ASSERT_TRUE(console->listenOnPort(0));

  // More flooders than one frame's share, each sending as fast as its
  // connection takes it and reading every reply.
  constexpr int kFlooders = 4;
  static_assert(kFlooders * Console::kMaxQueuedPerClient > static_cast<int>(Console::kMaxWorkPerTick),
                "the flood exceeds a frame's share");
  std::vector<std::unique_ptr<Client>> flooders;
  for (int i = 0; i < kFlooders; ++i) {
    flooders.emplace_back(new Client(console->getListeningPort()));
    ASSERT_TRUE(flooders.back()->connected);
    flooders.back()->reply(nullptr);
  }
  std::atomic<bool> done{false};
  std::atomic<long> answered{0};
  std::vector<std::thread> threads;
  for (auto& flooder : flooders) {
    const int fd = flooder->fd();
    threads.emplace_back([fd, &done, &answered] {
      std::string lines;
      while (lines.size() < 16384) lines += "touch tap 1 1\n";
      size_t at = 0;
      while (!done) {
        pollfd p{fd, POLLIN | POLLOUT, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        if (p.revents & POLLIN) {
          char chunk[4096];
          const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
          if (got == 0) return;
          for (ssize_t i = 0; i < got; ++i) answered += chunk[i] == '\0';  // one prompt a command
        }
        if (p.revents & POLLOUT) {
          const ssize_t sent = ::send(fd, lines.data() + at, lines.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
          if (sent > 0) at = (at + static_cast<size_t>(sent)) % lines.size();
        }
        if (p.revents & (POLLHUP | POLLERR)) return;
      }
    });
  }

  const size_t queueBound = kFlooders * Console::kMaxQueuedPerClient;
  size_t longestQueue = 0;
  // Waits until more than a frame's share is queued, watching the queue.
  auto waitForAFullQueue = [&] {
    const auto start = SteadyClock::now();
    while (secondsSince(start) < kHangSeconds) {
      const size_t queued = console->pendingWorkCount();
      longestQueue = std::max(longestQueue, queued);
      if (queued > Console::kMaxWorkPerTick) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  for (int frame = 0; frame < 40; ++frame) {
    ASSERT_TRUE(waitForAFullQueue()) << "frame " << frame;
    const size_t before = taps;
    driver.tick();
    EXPECT_EQ(taps - before, Console::kMaxWorkPerTick) << "frame " << frame;
  }
  EXPECT_LE(longestQueue, queueBound);
  // The flooders had their replies.
  const long ran = 40 * static_cast<long>(Console::kMaxWorkPerTick);
  const auto start = SteadyClock::now();
  while (answered < ran && secondsSince(start) < kHangSeconds) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(answered.load(), ran);

  // Another client is served meanwhile, on the worker and on the main thread.
  Client other(console->getListeningPort());
  ASSERT_TRUE(other.connected);
  EXPECT_EQ(other.reply(nullptr), "");
  EXPECT_EQ(other.ask("version", &driver), std::string(engineVersion()) + "\n");
  EXPECT_EQ(other.ask("fps", &driver), "FPS is: off\n");
  EXPECT_LE(console->pendingWorkCount(), queueBound + 1);

  done = true;
  for (auto& thread : threads) thread.join();
  console->stop();
}

// A client that sends thousands of whole lines at once, far faster than
// frames run them, and reads its replies: the console holds it back again and
// again, and each time the bytes of the line it stopped at wait their turn.
// Every line runs once, whole, and is answered with one prompt, whichever
// thread runs it. Taking a fresh read before what was kept used to run the
// tail of a cut line as a command of its own ("Unknown command ipe") and lose
// lines, and with them their prompts.
TEST(ConsoleThreads, AFloodOfWholeLinesRunsEachLineOnceWhole) {
  test::FrameDriver driver;
  size_t taps = 0;  // counted on this thread, as frames run
  countTouchesBegun(&driver, &taps);
  Console* console = driver.director()->getConsole();
  ASSERT_TRUE(console->listenOnPort(0));
  Client client(console->getListeningPort());
  ASSERT_TRUE(client.connected);
  client.reply(nullptr);

  // Main-thread and worker commands of several lengths, so that lines are
  // cut at every place by the reads.
  struct Kind {
    const char* line;
  };
  const Kind kinds[] = {{"touch tap 1 1"}, {"debugmsg"}, {"touch tap 12 30"}, {"fps"}, {"touch tap 2.5 7.25"}};
  constexpr long kLines = 6000;
  std::string flood;
  size_t tapLines = 0;
  for (long i = 0; i < kLines; ++i) {
    const Kind& kind = kinds[i % 5];
    flood += std::string(kind.line) + "\n";
    tapLines += std::string(kind.line).rfind("touch", 0) == 0;
  }

  const int fd = client.fd();
  std::thread sender(sendAll, fd, std::cref(flood));
  std::atomic<long> prompts{0};
  std::atomic<bool> done{false};
  std::string received;
  std::thread reader([fd, &prompts, &done, &received] {
    while (!done) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char chunk[65536];
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) return;
      received.append(chunk, static_cast<size_t>(got));
      prompts += std::count(chunk, chunk + got, '\0');
    }
  });
  // Frames as fast as they come: the more often the main thread ends a
  // hold, the more often it does so while the worker is taking kept bytes.
  const auto start = SteadyClock::now();
  while (prompts < kLines && secondsSince(start) < 4 * kHangSeconds) driver.tick();
  // Nothing more is owed: a few more frames answer nothing further.
  for (int i = 0; i < 10; ++i) driver.tick();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  done = true;
  reader.join();
  sender.join();

  EXPECT_EQ(prompts.load(), kLines);
  EXPECT_EQ(taps, tapLines);
  const size_t unknown = received.find("Unknown command");
  EXPECT_EQ(unknown, std::string::npos) << received.substr(std::min(unknown, received.size()), 80);
  // A worker command is answered at once, a queued one at a frame: the
  // replies come in another order, but each whole and once.
  auto count = [&received](const std::string& text) {
    long n = 0;
    for (size_t at = received.find(text); at != std::string::npos; at = received.find(text, at + text.size())) ++n;
    return n;
  };
  EXPECT_EQ(count("Debug message is: off\n"), kLines / 5);
  EXPECT_EQ(count("FPS is: off\n"), kLines / 5);
  console->stop();
}

// Log text waiting for the worker is capped, however fast the engine logs
// and however slowly a client takes it; what is dropped is counted to the
// clients, so a reading client gets every line or a note for it.
TEST(ConsoleThreads, TheLogWaitingToBeForwardedIsCapped) {
  test::FrameDriver driver;
  Console* console = driver.director()->getConsole();
  ASSERT_TRUE(console->listenOnPort(0));
  // One client never reads (its connection soon full: the worker waits on
  // it until it lets it go); another reads all along.
  Client deaf(console->getListeningPort(), 4096);
  Client reading(console->getListeningPort());
  ASSERT_TRUE(deaf.connected && reading.connected);
  deaf.reply(nullptr);
  EXPECT_EQ(reading.reply(nullptr), "");
  EXPECT_EQ(reading.ask("debugmsg on", &driver), "");
  std::string received;
  const int readingFd = reading.fd();
  std::thread reader([readingFd, &received] {
    const auto start = SteadyClock::now();
    while (secondsSince(start) < kHangSeconds) {
      pollfd p{readingFd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char chunk[65536];
      const ssize_t got = ::recv(readingFd, chunk, sizeof chunk, 0);
      if (got <= 0) return;
      received.append(chunk, static_cast<size_t>(got));
      if (received.find("the end\n") != std::string::npos) return;
    }
  });

  constexpr int kLines = 5000;  // about 5 MB, far past the cap
  const std::string filler(1000, 'x');
  size_t mostWaiting = 0;
  testing::internal::CaptureStdout();
  for (int i = 0; i < kLines; ++i) {
    log("burst %d %s", i, filler.c_str());
    mostWaiting = std::max(mostWaiting, console->waitingLogBytes());
  }
  const auto start = SteadyClock::now();
  while (console->waitingLogBytes() > 0 && secondsSince(start) < kHangSeconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  log("the end");
  testing::internal::GetCapturedStdout();
  EXPECT_LE(mostWaiting, Console::kMaxWaitingLogBytes);
  EXPECT_GT(mostWaiting, 0u);

  reader.join();
  ASSERT_NE(received.find("the end\n"), std::string::npos);
  // Every line arrived, or was counted as dropped, in order.
  long lines = 0, dropped = 0, last = -1;
  bool ordered = true;
  std::istringstream in(received);
  for (std::string line; std::getline(in, line);) {
    long count = 0;
    if (std::sscanf(line.c_str(), "(%ld log lines dropped)", &count) == 1) dropped += count;
    if (line.rfind("burst ", 0) != 0) continue;
    const long number = std::atol(line.c_str() + 6);
    ordered = ordered && number > last;
    last = number;
    ++lines;
  }
  EXPECT_TRUE(ordered);
  EXPECT_EQ(lines + dropped, kLines) << lines << " forwarded, " << dropped << " dropped";
  console->stop();
}

// One client trickling a line a byte at a time, or never ending it, no
// longer holds up the others; its line has a deadline and it is let go.
TEST(ConsoleThreads, ATricklingClientDoesNotHoldUpTheOthers) {
  test::FrameDriver driver;
  Console* console = driver.director()->getConsole();
  ASSERT_TRUE(console->listenOnPort(0));
  Client slow(console->getListeningPort());
  Client prompt(console->getListeningPort());
  ASSERT_TRUE(slow.connected && prompt.connected);
  slow.reply(nullptr);
  prompt.reply(nullptr);
  // A line begun and not ended: a console waiting for it would answer the
  // others only once its two seconds are over, and by then it would have let
  // the slow client go.
  slow.send("versi");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(prompt.ask("version", &driver), std::string(engineVersion()) + "\n");
  pollfd unanswered{slow.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&unanswered, 1, 0), 0) << "answered only once the other client's line had run out";
  // The line was not done two seconds after it began.
  EXPECT_TRUE(slow.waitClosed());
  EXPECT_EQ(prompt.ask("version", &driver), std::string(engineVersion()) + "\n");
  console->stop();
}

// Whatever the clients are in the middle of, stop returns at once (well
// under the second a reply may wait for one client); an upload it cut short
// leaves no file.
TEST(ConsoleThreads, StopReturnsPromptlyWhateverTheClientsDo) {
  test::FrameDriver driver;
  Console* console = driver.director()->getConsole();
  ASSERT_TRUE(console->listenOnPort(0));
  Client halfLine(console->getListeningPort());
  Client uploading(console->getListeningPort());
  Client deaf(console->getListeningPort());
  ASSERT_TRUE(halfLine.connected && uploading.connected && deaf.connected);
  halfLine.reply(nullptr);
  uploading.reply(nullptr);
  halfLine.send("versi");
  uploading.send("upload cut.txt QUJDRA");
  // Asks without ever reading the answers.
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += "help\n";
  const int deafFd = deaf.fd();
  std::thread sender(sendAll, deafFd, std::cref(flood));
  const std::string partial = console->writablePath() + "cut.txt";
  for (int i = 0; i < 3000 && !std::ifstream(partial); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::ifstream(partial)) << "the upload began";

  // A console that waited on these clients would take a second per reply
  // to the deaf one, thousands of them.
  const auto start = SteadyClock::now();
  console->stop();
  EXPECT_LT(secondsSince(start), 10.0);
  EXPECT_FALSE(console->isRunning());
  EXPECT_FALSE(std::ifstream(partial)) << "an upload cut short is removed";
  EXPECT_TRUE(halfLine.waitClosed());
  ::shutdown(deafFd, SHUT_RDWR);
  sender.join();
}

// Seconds the calling thread has slept (waited on something) since `start`,
// which threadTimes() took: the wall time less its time on a processor and
// in the run queue, so that a busy or slow machine adds nothing to it.
struct ThreadTimes {
  SteadyClock::time_point wall;
  double runningOrReady;  // seconds
};
ThreadTimes threadTimes() {
  std::ifstream in("/proc/thread-self/schedstat");
  unsigned long long running = 0, ready = 0;
  in >> running >> ready;
  EXPECT_TRUE(in) << "no /proc/thread-self/schedstat";
  return ThreadTimes{SteadyClock::now(), (running + ready) / 1e9};
}
double secondsAsleepSince(const ThreadTimes& start) {
  const ThreadTimes now = threadTimes();
  return std::chrono::duration<double>(now.wall - start.wall).count() - (now.runningOrReady - start.runningOrReady);
}

// Replies to clients that never read them hold a frame up by a second at
// most, however many such clients and replies there are; those clients are
// let go and the others still served. What is measured is the time the
// frame spent waiting for them: a second at most, where a console that
// waited a second for each client would wait six.
TEST(ConsoleThreads, ClientsThatNeverReadHoldAFrameUpBySecondAtMost) {
  // The measure needs the kernel's scheduler statistics of a thread.
  if (access("/proc/thread-self/schedstat", R_OK) != 0) GTEST_SKIP() << "no /proc/thread-self/schedstat";
  test::FrameDriver driver;
  // A chain of 3000 nodes: its listing indents each by its depth, about
  // 4.5 MB of text in a few thousand lines.
  Scene* scene = Scene::create();
  Node* parent = scene;
  for (int i = 0; i < 3000; ++i) {
    Node* child = Node::create();
    parent->addChild(child);
    parent = child;
  }
  driver.show(scene);
  Console* console = driver.director()->getConsole();
  ASSERT_TRUE(console->listenOnPort(0));
  constexpr int kClients = 6;
  std::vector<std::unique_ptr<Client>> deaf;
  for (int i = 0; i < kClients; ++i) {
    deaf.emplace_back(new Client(console->getListeningPort(), 4096));
    ASSERT_TRUE(deaf.back()->connected);
    deaf.back()->reply(nullptr);
    // More than the connection holds; none of it is read.
    deaf.back()->send("scenegraph\nscenegraph\n");
  }
  const auto queued = SteadyClock::now();
  while (console->pendingWorkCount() < 2u * kClients && secondsSince(queued) < kHangSeconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const ThreadTimes start = threadTimes();
  driver.tick();
  EXPECT_LT(secondsAsleepSince(start), Console::kReplyBudgetMs / 1000.0 + 2.0)
      << "one second of waiting at most, not one per client";
  for (auto& client : deaf) EXPECT_TRUE(client->waitClosed());
  Client other(console->getListeningPort());
  other.reply(nullptr);
  EXPECT_EQ(other.ask("version", &driver), std::string(engineVersion()) + "\n");
  console->stop();
}

}  // namespace
}  // namespace vane
