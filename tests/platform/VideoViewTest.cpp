// The video view's platform half on GStreamer: clips made here by GStreamer
// itself are played headless through the main loop's turns and the
// director's frames, and their pictures read back from the presented
// frames; the play events reach a stand-in widget in order, with or without
// drawing.
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <limits>
#include <future>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/MoviePlayer.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/UIVideoViewWrapperLinux.h"
#include "engine/platform/linux/VNCustomUITextField.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"
#include "support/ScratchDir.h"

// GStreamer, its plugins and the GLib under them are not built for the
// thread checker: the atomic reference counts that hand their buffers and
// objects from thread to thread are invisible to it, so their own frees and
// copies look like races, and a lock taken in one of them and released in
// another is half seen. The checker leaves out what those libraries do and
// still checks this program's own code. Only this test program loads them.
#if defined(__SANITIZE_THREAD__)
#define VANE_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANE_TEST_TSAN 1
#endif
#endif
#ifdef VANE_TEST_TSAN
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif

namespace vane {
namespace {

using State = host::MoviePlayer::PlaybackState;
using Clock = std::chrono::steady_clock;

struct Colour {
  uint8_t r, g, b;
};
const Colour kRed{255, 0, 0};
const Colour kBlue{0, 0, 255};
const Colour kGreen{0, 160, 0};  // the scene behind the view

constexpr int kClipWidth = 64;   // 2:1 pictures, so that fitting leaves bars
constexpr int kClipHeight = 32;
constexpr int kFps = 10;
constexpr float kRedSeconds = 3;

// Encodes one second of each colour into `path` through `encoder` (a
// GStreamer description from raw video to a muxed stream). Empty on success,
// else the reason.
std::string makeClip(const std::string& path, const std::string& encoder, const std::vector<Colour>& seconds) {
  gst_init(nullptr, nullptr);
  const std::string description = "appsrc name=src format=time caps=video/x-raw,format=RGBA,width=" +
                                  std::to_string(kClipWidth) + ",height=" + std::to_string(kClipHeight) +
                                  ",framerate=" + std::to_string(kFps) + "/1 ! videoconvert ! " + encoder +
                                  " ! filesink name=out";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (!pipeline) {
    std::string why = error ? error->message : "no pipeline";
    if (error) g_error_free(error);
    return why;
  }
  if (error) g_error_free(error);
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  g_object_set(out, "location", path.c_str(), nullptr);
  gst_object_unref(out);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  int index = 0;
  for (const Colour& colour : seconds) {
    for (int i = 0; i < kFps; ++i, ++index) {
      const size_t size = static_cast<size_t>(kClipWidth) * kClipHeight * 4;
      GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
      GstMapInfo map;
      gst_buffer_map(buffer, &map, GST_MAP_WRITE);
      for (size_t p = 0; p < size; p += 4) {
        map.data[p] = colour.r, map.data[p + 1] = colour.g, map.data[p + 2] = colour.b, map.data[p + 3] = 255;
      }
      gst_buffer_unmap(buffer, &map);
      GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(index, GST_SECOND, kFps);
      GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, kFps);
      gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
  }
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  gst_object_unref(src);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  std::string why;
  if (!message) {
    why = "encoding did not finish";
  } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    gst_message_parse_error(message, &error, nullptr);
    why = error ? error->message : "encoding failed";
    if (error) g_error_free(error);
  }
  if (message) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return why;
}

// The clips every case plays: red for kRedSeconds, then one second blue. The
// red part is long enough that a loaded machine still draws a red picture
// before the clip moves on.
struct Clips {
  test::ScratchDir dir;
  std::string ogg;
  std::string webm;
  std::string error;
  static std::vector<Colour> colours() {
    std::vector<Colour> seconds(static_cast<size_t>(kRedSeconds), kRed);
    seconds.push_back(kBlue);
    return seconds;
  }
  Clips() {
    ogg = dir.at("clip.ogg");
    webm = dir.at("clip.webm");
    // A key picture every half second, as films have every few seconds:
    // a seek lands on one.
    error = makeClip(ogg, "theoraenc keyframe-freq=5 ! oggmux", colours());
    if (error.empty()) error = makeClip(webm, "vp8enc deadline=1 keyframe-max-dist=5 ! webmmux", colours());
  }
};

const Clips& clips() {
  static Clips* made = new Clips();
  return *made;
}

// The engine-side widget: it only keeps the events.
class Partner : public VideoPlayerPartner {
 public:
  void onPlayEvent(int event) override {
    events.push_back(event);
    if (onEvent) onEvent(event);
  }
  std::vector<int> events;
  std::function<void(int)> onEvent;
};

struct Pixel {
  int r, g, b, a;
  friend std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
  }
};

bool near(const Pixel& pixel, const Colour& colour) {
  return std::abs(pixel.r - colour.r) < 48 && std::abs(pixel.g - colour.g) < 48 && std::abs(pixel.b - colour.b) < 48;
}

// The main loop the wrapper queues its polls on, turned by hand.
struct TestLoop {
  host::FixedStepClock clock;
  host::RunLoop loop{&clock};
  TestLoop() { VNDirectorCaller::setRunLoop(&loop); }
  ~TestLoop() { VNDirectorCaller::setRunLoop(nullptr); }
  // Turns the loop (then runs `step`) until `done` holds; false after
  // `seconds` of real time.
  bool until(const std::function<bool()>& done, const std::function<void()>& step = nullptr, double seconds = 20) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
      loop.runOnce();
      if (step) step();
      if (done()) return true;
      usleep(5000);
    }
    return false;
  }
};

class VideoViewTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 90;
  static constexpr int kHeight = 160;

  void SetUp() override {
    ASSERT_TRUE(host::MoviePlayer::available());
    ASSERT_EQ(clips().error, "");
    driver.surface()->setKeepLastFrame(true);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(kGreen.r, kGreen.g, kGreen.b, 255), kWidth, kHeight));
    driver.show(scene);
  }

  // The pixel at (x, y) of the last presented frame, y down from the top.
  Pixel pixel(int x, int y) {
    const std::vector<uint8_t> frame = driver.surface()->lastFrame();
    const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
    if (frame.size() < at + 4) return Pixel{-1, -1, -1, -1};
    return Pixel{frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
  }

  // Runs turns of the main loop, each with a frame, until `done` holds;
  // false after `seconds` of real time.
  bool frameUntil(const std::function<bool()>& done, double seconds = 20) {
    return turns.until(done, [this] { driver.runFrames(1); }, seconds);
  }
  // Runs frames for `seconds` of real time.
  void frameFor(double seconds) {
    frameUntil([] { return false; }, seconds);
  }
  bool shows(int x, int y, const Colour& colour) {
    return frameUntil([&] { return near(pixel(x, y), colour); });
  }

  TestLoop turns;
  test::FrameDriver driver{1.0f / 60, kWidth, kHeight};
  Partner partner;
};

TEST_F(VideoViewTest, PictureDrawnInsideTheFrameOnlyForEachContainer) {
  for (const std::string& clip : {clips().ogg, clips().webm}) {
    SCOPED_TRACE(clip);
    UIVideoViewWrapperLinux view(&partner);
    view.setURL(UIVideoViewWrapperLinux::FILENAME, clip);
    view.setFrame(10, 20, 60, 40);
    view.play();
    ASSERT_TRUE(shows(40, 40, kRed)) << pixel(40, 40);
    // The frame's own corners and the scene just outside them.
    EXPECT_TRUE(near(pixel(11, 21), kRed)) << pixel(11, 21);
    EXPECT_TRUE(near(pixel(68, 58), kRed)) << pixel(68, 58);
    for (const auto& outside : {std::make_pair(8, 40), std::make_pair(72, 40), std::make_pair(40, 18),
                                std::make_pair(40, 62), std::make_pair(2, 2), std::make_pair(85, 150)}) {
      EXPECT_TRUE(near(pixel(outside.first, outside.second), kGreen))
          << outside.first << "," << outside.second << " " << pixel(outside.first, outside.second);
    }
  }
}

TEST_F(VideoViewTest, KeepRatioLeavesBarsOfTheSceneFillDoesNot) {
  // A square frame of 60 points: a 2:1 picture fitted is 60 x 30, with bars
  // of 15 points above and below.
  const struct {
    bool keepRatio;
    bool barsShowScene;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keepRatio ? "keep ratio" : "fill");
    UIVideoViewWrapperLinux view(&partner);
    view.setKeepRatioEnabled(c.keepRatio);
    view.setURL(UIVideoViewWrapperLinux::FILENAME, clips().ogg);
    view.setFrame(10, 40, 60, 60);
    view.play();
    ASSERT_TRUE(shows(40, 70, kRed)) << pixel(40, 70);
    // Rows of the frame from its top: the first red one tells the bar's height.
    int firstRed = -1;
    for (int y = 40; y < 100 && firstRed < 0; ++y) {
      if (near(pixel(40, y), kRed)) firstRed = y;
    }
    int lastRed = -1;
    for (int y = 99; y >= 40 && lastRed < 0; --y) {
      if (near(pixel(40, y), kRed)) lastRed = y;
    }
    if (c.barsShowScene) {
      EXPECT_NEAR(firstRed, 55, 1);
      EXPECT_NEAR(lastRed, 84, 1);
      EXPECT_TRUE(near(pixel(40, 45), kGreen)) << pixel(40, 45);
      EXPECT_TRUE(near(pixel(40, 95), kGreen)) << pixel(40, 95);
      // Side to side the picture fills the frame.
      EXPECT_TRUE(near(pixel(11, 70), kRed)) << pixel(11, 70);
      EXPECT_TRUE(near(pixel(68, 70), kRed)) << pixel(68, 70);
    } else {
      EXPECT_EQ(firstRed, 40);
      EXPECT_EQ(lastRed, 99);
    }
  }
}

TEST_F(VideoViewTest, FullScreenCoversTheWholeWindowAndHiddenShowsNothing) {
  UIVideoViewWrapperLinux view(&partner);
  EXPECT_FALSE(view.isFullScreenEnabled());
  view.setFullScreenEnabled(true);
  EXPECT_FALSE(view.isFullScreenEnabled()) << "without a player there is nothing to make full screen";
  view.setURL(UIVideoViewWrapperLinux::FILENAME, clips().ogg);
  view.setFrame(10, 20, 20, 20);
  view.setFullScreenEnabled(true);
  EXPECT_TRUE(view.isFullScreenEnabled());
  view.play();
  ASSERT_TRUE(shows(2, 2, kRed)) << pixel(2, 2);
  EXPECT_TRUE(near(pixel(kWidth - 2, kHeight - 2), kRed)) << pixel(kWidth - 2, kHeight - 2);
  view.setVisible(false);
  EXPECT_TRUE(shows(2, 2, kGreen)) << pixel(2, 2);
  view.setVisible(true);
  view.setFullScreenEnabled(false);
  EXPECT_FALSE(view.isFullScreenEnabled());
  EXPECT_TRUE(shows(2, 2, kGreen)) << pixel(2, 2);
  // On a busy machine the clip may have reached its blue part by now.
  EXPECT_TRUE(near(pixel(20, 30), kRed) || near(pixel(20, 30), kBlue)) << pixel(20, 30);
  // A new player starts out of full screen.
  view.setFullScreenEnabled(true);
  view.setURL(UIVideoViewWrapperLinux::FILENAME, clips().ogg);
  EXPECT_FALSE(view.isFullScreenEnabled());
}

TEST_F(VideoViewTest, PauseResumeSeekStopGiveTheirEventsInOrderAndTheEndOnce) {
  UIVideoViewWrapperLinux view(&partner);
  view.setURL(UIVideoViewWrapperLinux::FILENAME, "clip.ogg");  // not in the resources: as it is, from here
  view.setURL(UIVideoViewWrapperLinux::FILENAME, clips().ogg);
  view.setFrame(0, 0, kWidth, kHeight);
  view.resume();  // stopped: nothing
  view.play();
  ASSERT_TRUE(shows(45, 80, kRed));
  EXPECT_EQ(partner.events, (std::vector<int>{0}));

  view.pause();
  view.resume();
  view.pause();
  frameFor(0.1);
  EXPECT_EQ(partner.events, (std::vector<int>{0, 1, 0, 1}));
  // Paused, a seek into the blue part shows its picture.
  view.seekTo(kRedSeconds + 0.5f);
  ASSERT_TRUE(shows(45, 80, kBlue)) << pixel(45, 80);
  EXPECT_EQ(view.moviePlayer()->playbackState(), State::Paused);
  // The picture can arrive before the flushing seek has settled, while the
  // stream cannot yet tell its position.
  ASSERT_TRUE(frameUntil([&] { return view.moviePlayer()->currentPlaybackTime() >= 0; }));
  EXPECT_NEAR(view.moviePlayer()->currentPlaybackTime(), kRedSeconds + 0.5, 0.15);

  view.resume();
  ASSERT_TRUE(frameUntil([&] { return partner.events.size() >= 7; })) << partner.events.size();
  frameFor(0.5);
  // Played to the end: paused there, then completed, once.
  EXPECT_EQ(partner.events, (std::vector<int>{0, 1, 0, 1, 0, 1, 3}));
  EXPECT_TRUE(near(pixel(45, 80), kBlue)) << "the last picture stays";

  // Played again after the end, and after a stop: from the beginning.
  view.play();
  EXPECT_TRUE(shows(45, 80, kRed)) << pixel(45, 80);
  view.stop();
  view.resume();  // stopped: nothing
  frameFor(0.1);
  EXPECT_EQ(partner.events, (std::vector<int>{0, 1, 0, 1, 0, 1, 3, 0, 2}));
  EXPECT_TRUE(near(pixel(45, 80), kGreen)) << "a stopped view shows no picture";
  view.play();
  EXPECT_TRUE(shows(45, 80, kRed)) << pixel(45, 80);
  EXPECT_EQ(partner.events.back(), 0);
}

TEST_F(VideoViewTest, EndAfterAStopGivesNoCompletedEvent) {
  UIVideoViewWrapperLinux view(&partner);
  // The end comes while the widget stops the player from its own event.
  partner.onEvent = [&](int event) {
    if (event == VideoPlayerPartner::PAUSED) view.stop();
  };
  view.setURL(UIVideoViewWrapperLinux::FILENAME, clips().ogg);
  view.setFrame(0, 0, kWidth, kHeight);
  view.play();
  view.seekTo(kRedSeconds + 0.9f);  // taken once the stream is open
  ASSERT_TRUE(frameUntil([&] { return !partner.events.empty() && partner.events.back() == 2; }));
  frameFor(0.3);
  EXPECT_EQ(partner.events, (std::vector<int>{0, 1, 2}));
}

// A seek beyond any stream, or to infinity, is a seek past the end: the
// last picture stays and the end comes once, as for a seek to the last
// moment; the view plays again from the beginning.
TEST_F(VideoViewTest, ASeekBeyondAnyStreamEndsThePlay) {
  for (const float seconds : {std::numeric_limits<float>::infinity(), 1e10f}) {
    SCOPED_TRACE(seconds);
    partner.events.clear();
    UIVideoViewWrapperLinux view(&partner);
    view.setURL(UIVideoViewWrapperLinux::FILENAME, clips().ogg);
    view.setFrame(0, 0, kWidth, kHeight);
    view.play();
    ASSERT_TRUE(shows(45, 80, kRed)) << pixel(45, 80);
    view.seekTo(seconds);
    ASSERT_TRUE(frameUntil([&] { return partner.events.size() >= 3; })) << partner.events.size();
    frameFor(0.3);
    EXPECT_EQ(partner.events, (std::vector<int>{0, 1, 3}));
    view.play();
    EXPECT_TRUE(shows(45, 80, kRed)) << pixel(45, 80);
    view.stop();
  }
}

// The events do not wait for drawing: with the director's display link
// stopped (as in the background) they come all the same, and the pictures
// come back once frames are drawn again.
TEST_F(VideoViewTest, EventsComeWhileNothingIsDrawn) {
  UIVideoViewWrapperLinux view(&partner);
  view.setURL(UIVideoViewWrapperLinux::FILENAME, clips().ogg);
  view.setFrame(0, 0, kWidth, kHeight);
  driver.director()->stopAnimation();
  const std::vector<uint8_t> shown = driver.surface()->lastFrame();
  view.play();
  view.seekTo(kRedSeconds + 0.7f);
  ASSERT_TRUE(turns.until([&] { return partner.events.size() >= 3; })) << partner.events.size();
  turns.until([] { return false; }, nullptr, 0.2);
  EXPECT_EQ(partner.events, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(driver.surface()->lastFrame(), shown) << "nothing was drawn meanwhile";

  driver.director()->startAnimation();
  view.play();
  EXPECT_TRUE(shows(45, 80, kRed)) << pixel(45, 80);
  EXPECT_EQ(partner.events.back(), 0);
}

// A port of this machine nobody listens on (bound, then closed again); -1
// when none could be had.
int closedPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  if (probe < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(probe);
  return bound ? ntohs(address.sin_port) : -1;
}

TEST_F(VideoViewTest, MissingFileAndUnreachableAddressLogAndStop) {
  const int port = closedPort();
  ASSERT_GT(port, 0);

  const struct {
    int source;
    std::string url;
    const char* logged;
  } cases[] = {
      {UIVideoViewWrapperLinux::FILENAME, "videos/none-such.ogg", "none-such.ogg"},
      {UIVideoViewWrapperLinux::URL, "http://127.0.0.1:" + std::to_string(port) + "/clip.ogg", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Partner partner;
    UIVideoViewWrapperLinux view(&partner);
    view.setURL(c.source, c.url);
    view.setFrame(0, 0, kWidth, kHeight);
    testing::internal::CaptureStdout();
    view.play();
    const bool stopped = frameUntil([&] {
      return view.moviePlayer()->playbackState() == State::Stopped && (partner.events.empty() || partner.events.back() == 2);
    }, 15);
    frameFor(0.2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(stopped);
    EXPECT_NE(out.find("vane: video: cannot play"), std::string::npos) << out;
    EXPECT_NE(out.find(c.logged), std::string::npos) << out;
    EXPECT_EQ(view.moviePlayer()->playbackState(), State::Stopped);
    EXPECT_TRUE(near(pixel(45, 80), kGreen));
    for (int event : partner.events) EXPECT_NE(event, VideoPlayerPartner::COMPLETED);
  }
}

TEST_F(VideoViewTest, NetworkSourceTakesOnlyNetworkAddresses) {
  const struct {
    const char* url;
    bool player;
  } cases[] = {
      {"http://127.0.0.1:1/a.ogg", true},
      {"HTTPS://example.invalid/a.webm", true},
      {"rtsp://127.0.0.1:1/a", true},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"fd://0", false},
      {"http://", false},
  };
  for (const auto& c : cases) {
    UIVideoViewWrapperLinux view(&partner);
    testing::internal::CaptureStdout();
    view.setURL(UIVideoViewWrapperLinux::URL, c.url);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(view.moviePlayer() != nullptr, c.player) << c.url;
    if (!c.player) {
      EXPECT_NE(out.find("network source"), std::string::npos) << out;
    }
  }
}

TEST_F(VideoViewTest, LoggedAddressesLeaveOutTheirPassword) {
  Partner partner;
  UIVideoViewWrapperLinux view(&partner);
  view.setURL(UIVideoViewWrapperLinux::URL, "http://someone:s3cret@127.0.0.1:1/clip.ogg");
  testing::internal::CaptureStdout();
  view.play();
  frameUntil([&] { return view.moviePlayer()->playbackState() == State::Stopped; }, 15);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("http://127.0.0.1:1/clip.ogg"), std::string::npos) << out;
  EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
}

// A wrapper whose player found no view to show in still reports: its
// events, and an error in the log.
GLView* headlessView(int width, int height) {
  return GLView::createWithEAGLView(VNEAGLView::viewWithFrame(
      Rect(0, 0, static_cast<float>(width), static_cast<float>(height)), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8));
}

// The film's old view goes when another film is set, and its end tells a
// text field's owner, who deletes the wrapper or sets yet another film from
// there: the wrapper is not touched after it went, and the film set last
// holds one reference to the view it shows in.
TEST_F(VideoViewTest, AnOldViewsEndThatDeletesTheWrapperOrSetsAnotherFilm) {
  for (const bool deletes : {true, false}) {
    SCOPED_TRACE(deletes ? "deletes the wrapper" : "sets another film");
    Director* director = driver.director();
    GLView* shown = director->getOpenGLView();
    RefHold holdShown(shown);
    director->setOpenGLView(headlessView(kWidth, kHeight));
    auto* wrapper = new UIVideoViewWrapperLinux(&partner);
    wrapper->setURL(UIVideoViewWrapperLinux::FILENAME, clips().ogg);
    VNCustomUITextField field(Rect(0, 0, 10, 10));
    director->getOpenGLView()->getEAGLView()->addTextField(&field);
    field.editingDropped = [&] {
      if (deletes) {
        delete wrapper;
        wrapper = nullptr;
      } else {
        wrapper->setURL(UIVideoViewWrapperLinux::FILENAME, clips().webm);
      }
    };
    director->setOpenGLView(shown);
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // only the wrapper holds the old view now
    const unsigned held = shown->getEAGLView()->getReferenceCount();
    wrapper->setURL(UIVideoViewWrapperLinux::FILENAME, clips().ogg);
    field.editingDropped = nullptr;
    if (wrapper) {
      EXPECT_EQ(shown->getEAGLView()->getReferenceCount(), held + 1) << "one reference for the film shown";
      delete wrapper;
    }
    EXPECT_EQ(shown->getEAGLView()->getReferenceCount(), held);
  }
}

// A film shown in a view the director has since left, replaced from a timer
// in the middle of a frame: the frame draws on in the view shown now.
TEST_F(VideoViewTest, AFilmReplacedInAFrameAfterTheDirectorMovedOnLeavesTheFrameInTheViewShown) {
  Director* director = driver.director();
  UIVideoViewWrapperLinux view(&partner);
  view.setURL(UIVideoViewWrapperLinux::FILENAME, clips().ogg);
  view.setFrame(10, 20, 60, 40);
  view.play();
  ASSERT_TRUE(shows(40, 40, kRed)) << pixel(40, 40);  // its picture is a texture of the first view
  RefHold holdFirst(director->getOpenGLView());
  GLView* second = headlessView(kWidth, kHeight);
  RefHold holdSecond(second);
  director->setOpenGLView(second);
  auto* cover = LayerColor::create(Color4B(kBlue.r, kBlue.g, kBlue.b, 255), kWidth, kHeight);
  cover->setVisible(false);
  director->getRunningScene()->addChild(cover);
  ASSERT_EQ(driver.runFrames(1), 1);
  bool replaced = false;
  director->getScheduler()->scheduleCallback(
      [&](float) {
        if (replaced) return;
        replaced = true;
        view.setURL(UIVideoViewWrapperLinux::FILENAME, clips().webm);
        cover->setVisible(true);
      },
      this, 0, 0, 0, false, "replace");
  // The frame the film was replaced in is the one looked at.
  for (int i = 0; i < 4 && !replaced; ++i) driver.runFrames(1);
  ASSERT_TRUE(replaced);
  director->getScheduler()->unscheduleAllForTarget(this);
  const std::vector<uint8_t> frame = second->getEAGLView()->surface()->lastFrame();
  const size_t at = (static_cast<size_t>(80) * kWidth + 45) * 4;
  ASSERT_GE(frame.size(), at + 4);
  const Pixel seen{frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
  EXPECT_TRUE(near(seen, kBlue)) << seen << ": the frame went to the view the director left";
}

TEST(VideoViewWithoutViewTest, EventsAndErrorsWithoutAView) {
  ASSERT_TRUE(host::MoviePlayer::available());
  ASSERT_EQ(clips().error, "");
  Director* director = Director::peekInstance();
  ASSERT_EQ(director ? director->getOpenGLView() : nullptr, nullptr);
  const int port = closedPort();
  ASSERT_GT(port, 0);
  TestLoop turns;
  // The address nobody answers fails on the pipeline's own thread: only
  // the poll learns of it.
  const struct {
    int source;
    std::string url;
    std::vector<int> events;  // empty: stopped in the end, no completion
    const char* logged;
  } cases[] = {
      {UIVideoViewWrapperLinux::FILENAME, clips().ogg, {0, 1, 3}, "no view to show"},
      {UIVideoViewWrapperLinux::URL, "http://127.0.0.1:" + std::to_string(port) + "/clip.ogg", {},
       "vane: video: cannot play"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Partner partner;
    UIVideoViewWrapperLinux view(&partner);
    testing::internal::CaptureStdout();
    view.setURL(c.source, c.url);
    ASSERT_NE(view.moviePlayer(), nullptr);
    view.play();
    view.seekTo(kRedSeconds + 0.7f);
    const bool ended = turns.until([&] {
      if (!c.events.empty()) return partner.events.size() >= c.events.size();
      return view.moviePlayer()->playbackState() == State::Stopped &&
             (partner.events.empty() || partner.events.back() == VideoPlayerPartner::STOPPED);
    });
    turns.until([] { return false; }, nullptr, 0.2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended) << partner.events.size();
    EXPECT_NE(out.find(c.logged), std::string::npos) << out;
    if (!c.events.empty()) {
      EXPECT_EQ(partner.events, c.events);
    } else {
      for (int event : partner.events) EXPECT_NE(event, VideoPlayerPartner::COMPLETED);
    }
  }
}

TEST(VideoViewPathTest, RelativePathsAreLookedUpInTheResources) {
  test::ScratchDir resources;
  resources.write("videos/intro.ogg", "x");
  test::ScopedEnv env("DOTVANE_RESOURCES", resources.path().c_str());
  EXPECT_EQ(UIVideoViewWrapperLinux::fullPathFromRelativePath("videos/intro.ogg"), resources.at("videos/intro.ogg"));
  EXPECT_EQ(UIVideoViewWrapperLinux::fullPathFromRelativePath("/abs/intro.ogg"), "/abs/intro.ogg");
  EXPECT_EQ(UIVideoViewWrapperLinux::fullPathFromRelativePath("videos/none.ogg"), "videos/none.ogg");
  EXPECT_EQ(UIVideoViewWrapperLinux::fullPathFromRelativePath("videos"), "videos") << "a folder is no film";
}

// The ids of this process's threads.
std::set<std::string> threadIds() {
  std::set<std::string> ids;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return ids;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ids.insert(entry->d_name);
  }
  closedir(dir);
  return ids;
}

// GStreamer keeps finished streaming threads in a pool for the next
// pipeline, and GLib keeps a few unused ones; this ends the idle ones. It waits for streaming that is still
// going on, so it runs aside: false when it has not finished in time (a
// pipeline still streams).
bool endIdleStreamingThreads() {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([done] {
    gst_task_cleanup_all();
    g_thread_pool_stop_unused_threads();
    done->set_value();
  }).detach();
  return finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// Threads that were not there `before`, once they have had time to end (a
// thread that has just finished its task joins GLib's unused ones a moment
// later, and is ended then).
std::vector<std::string> threadsLeftSince(const std::set<std::string>& before) {
  std::vector<std::string> left;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  do {
    g_thread_pool_stop_unused_threads();
    left.clear();
    for (const std::string& id : threadIds()) {
      if (before.count(id)) continue;
      std::ifstream comm("/proc/self/task/" + id + "/comm");
      std::string name;
      std::getline(comm, name);
      left.push_back(id + " " + name);
    }
    if (left.empty()) break;
    usleep(10000);
  } while (Clock::now() < deadline);
  return left;
}

class VideoViewThreadsTest : public VideoViewTest {
 protected:
  void SetUp() override {
    VideoViewTest::SetUp();
    // A pipeline an earlier case threw away mid-play leaves threads that
    // are still winding down or only about to go idle: the count is taken
    // once two clean-ups a moment apart leave the same threads.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    do {
      ASSERT_TRUE(endIdleStreamingThreads());
      before = threadIds();
      usleep(50000);
      ASSERT_TRUE(endIdleStreamingThreads());
    } while (threadIds() != before && Clock::now() < deadline);
  }
  std::set<std::string> before;
};

TEST_F(VideoViewThreadsTest, ReplacingTheUrlMidPlayLeavesNoStreamingThread) {
  {
    UIVideoViewWrapperLinux view(&partner);
    view.setFrame(0, 0, kWidth, kHeight);
    for (const std::string& clip : {clips().ogg, clips().webm, clips().ogg}) {
      view.setURL(UIVideoViewWrapperLinux::FILENAME, clip);
      view.play();
      ASSERT_TRUE(shows(45, 80, kRed)) << clip;
      EXPECT_GT(threadIds().size(), before.size()) << "a playing pipeline streams on threads of its own";
    }
    // Replaced while the widget handles an event of the player it replaces.
    partner.onEvent = [&](int event) {
      if (event == VideoPlayerPartner::PAUSED) view.setURL(UIVideoViewWrapperLinux::FILENAME, clips().webm);
    };
    view.pause();
    ASSERT_TRUE(frameUntil([&] { return view.moviePlayer()->playbackState() == State::Stopped; }));
    partner.onEvent = nullptr;
    view.play();
    ASSERT_TRUE(shows(45, 80, kRed));
  }
  ASSERT_TRUE(endIdleStreamingThreads()) << "a pipeline still streams";
  EXPECT_EQ(threadsLeftSince(before), std::vector<std::string>{});
}

TEST_F(VideoViewThreadsTest, WidgetDestroyedFromItsOwnEvent) {
  auto* view = new UIVideoViewWrapperLinux(&partner);
  view->setURL(UIVideoViewWrapperLinux::FILENAME, clips().ogg);
  view->setFrame(0, 0, kWidth, kHeight);
  partner.onEvent = [&](int event) {
    if (event == VideoPlayerPartner::PLAYING) {
      delete view;
      view = nullptr;
    }
  };
  view->play();
  ASSERT_TRUE(frameUntil([&] { return view == nullptr; }));
  frameFor(0.1);
  EXPECT_EQ(partner.events, (std::vector<int>{0}));
  ASSERT_TRUE(endIdleStreamingThreads()) << "a pipeline still streams";
  EXPECT_EQ(threadsLeftSince(before), std::vector<std::string>{});
}

}  // namespace
}  // namespace vane
