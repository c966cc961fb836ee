// The accelerometer read from a fake industrial-I/O device folder: samples
// at the interval in g after scale, offset and mounting matrix, turned to
// the orientation and stamped with the run loop's clock; a device that goes
// away, a reading that does not parse, and no device at all.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerAcceleration.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/IioAccelerometer.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/VNAccelerometerDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using host::IioAccelerometer;
constexpr double kG = IioAccelerometer::kStandardGravity;
constexpr double kStep = 1.0 / 60;
constexpr double kStart = 50.0;

struct Seen {
  double x, y, z, timestamp;
};

class AccelerometerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("VANE_IIO_ROOT", scratch.path().c_str());
    // Another kind of sensor comes first and must be passed over.
    scratch.write("iio:device0/in_illuminance_raw", "42\n");
    scratch.write("iio:device0/name", "als\n");
    driver.show(Scene::create());
    auto* layer = Layer::create();
    driver.director()->getRunningScene()->addChild(layer);
    auto* listener = EventListenerAcceleration::create(
        [this](Acceleration* a, Event*) { seen.push_back({a->x, a->y, a->z, a->timestamp}); });
    driver.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, layer);
    accelerometer->setRunLoop(&loop);
  }
  void TearDown() override {
    accelerometer->setAccelerometerEnabled(false);
    accelerometer->setRunLoop(nullptr);
    accelerometer->setOrientationSource({});
    accelerometer->setAccelerometerInterval(VNAccelerometerDispatcher::kDefaultInterval);
  }

  // An accelerometer at iio:device1 reading (x, y, z) raw.
  std::string device(const std::string& x, const std::string& y, const std::string& z) {
    scratch.write("iio:device1/name", "accel\n");
    raw(x, y, z);
    return scratch.at("iio:device1");
  }
  void raw(const std::string& x, const std::string& y, const std::string& z) {
    scratch.write("iio:device1/in_accel_x_raw", x + "\n");
    scratch.write("iio:device1/in_accel_y_raw", y + "\n");
    scratch.write("iio:device1/in_accel_z_raw", z + "\n");
  }
  // A device read at every refresh, its first sample taken.
  void readEveryRefresh() {
    device("0", "0", "1000");
    scratch.write("iio:device1/in_accel_scale", "0.01");
    accelerometer->setAccelerometerInterval(0.0f);
    accelerometer->setAccelerometerEnabled(true);
    run(1);
    ASSERT_EQ(seen.size(), 1u);
  }
  // `refreshes` turns of the run loop, the clock moving one refresh after each.
  void run(int refreshes) {
    for (int i = 0; i < refreshes; ++i) {
      loop.runOnce();
      clock.advance();
    }
  }

  test::ScratchDir scratch;
  test::ScopedEnv env;
  test::FrameDriver driver;
  host::FixedStepClock clock{kStart, kStep};
  host::RunLoop loop{&clock};
  VNAccelerometerDispatcher* accelerometer = VNAccelerometerDispatcher::sharedAccelerometerDispatcher();
  std::vector<Seen> seen;
};

TEST_F(AccelerometerTest, ValuesInGAfterScaleOffsetAndMountingMatrix) {
  // Sensor readings in m/s^2 are ((raw + offset) x scale); the matrix turns
  // them into the device's axes, rows first; the sample is their negation in
  // g (a phone face up reads z = -1 where the sensor says +1 g).
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;
    double x, y, z;  // expected, in g
  };
  const Case cases[] = {
      {"shared scale", {{"in_accel_scale", "0.01"}}, -1 / kG, 2 / kG, -10 / kG},
      {"per-axis scale and offset",
       {{"in_accel_x_scale", "0.01"}, {"in_accel_y_scale", "0.02"}, {"in_accel_z_scale", "0.005"},
        {"in_accel_x_offset", "100"}, {"in_accel_y_offset", "-50"}, {"in_accel_z_offset", "0"}},
       -2 / kG, 5 / kG, -5 / kG},
      {"shared offset", {{"in_accel_scale", "0.01"}, {"in_accel_offset", "-100"}}, 0, 3 / kG, -9 / kG},
      // Not symmetric: read as columns it would give x = 2, y = 1.
      {"mount matrix",
       {{"in_accel_scale", "0.01"}, {"in_accel_mount_matrix", "0, -1, 0; 1, 0, 0; 0, 0, 1\n"}},
       -2 / kG, -1 / kG, -10 / kG},
      {"mount matrix under its short name",
       {{"in_accel_scale", "0.01"}, {"mount_matrix", "0, -1, 0; 1, 0, 0; 0, 0, -1"}},
       -2 / kG, -1 / kG, 10 / kG},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(scratch.at("iio:device1"));
    device("100", "-200", "1000");
    for (const auto& [name, text] : c.files) scratch.write(std::string("iio:device1/") + name, text);
    seen.clear();
    accelerometer->setAccelerometerEnabled(true);
    run(1);
    accelerometer->setAccelerometerEnabled(false);
    ASSERT_EQ(seen.size(), 1u) << c.what;
    EXPECT_NEAR(seen[0].x, c.x, 1e-12) << c.what;
    EXPECT_NEAR(seen[0].y, c.y, 1e-12) << c.what;
    EXPECT_NEAR(seen[0].z, c.z, 1e-12) << c.what;
  }
}

TEST_F(AccelerometerTest, SamplesComeAtTheIntervalStampedAndTurnedToTheOrientation) {
  // Held upright: the sensor feels 1 g up its y axis (1000 raw).
  device("0", "1000", "0");
  scratch.write("iio:device1/in_accel_scale", "0.00980665");
  InterfaceOrientation orientation = InterfaceOrientation::Portrait;
  accelerometer->setOrientationSource([&] { return orientation; });
  accelerometer->setAccelerometerInterval(0.1f);
  accelerometer->setAccelerometerEnabled(true);
  ASSERT_TRUE(accelerometer->isReading());
  EXPECT_EQ(accelerometer->device(), scratch.at("iio:device1"));

  // The first sample at the next refresh, then one every 0.1 s (6 refreshes).
  run(60);
  ASSERT_EQ(seen.size(), 10u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_NEAR(seen[i].timestamp, kStart + 0.1 * static_cast<double>(i), 1e-9) << i;
    // and the phone reads y = -1.
    EXPECT_NEAR(seen[i].x, 0, 1e-12);
    EXPECT_NEAR(seen[i].y, -1, 1e-12);
  }

  // The axes follow the interface from one sample to the next.
  struct Case {
    InterfaceOrientation orientation;
    double x, y;
  };
  const Case cases[] = {
      {InterfaceOrientation::LandscapeRight, 1, 0},
      {InterfaceOrientation::LandscapeLeft, -1, 0},
      {InterfaceOrientation::PortraitUpsideDown, 0, 1},
      {InterfaceOrientation::Portrait, 0, -1},
  };
  for (const Case& c : cases) {
    orientation = c.orientation;
    seen.clear();
    run(6);
    ASSERT_EQ(seen.size(), 1u) << int(c.orientation);
    EXPECT_NEAR(seen[0].x, c.x, 1e-12) << int(c.orientation);
    EXPECT_NEAR(seen[0].y, c.y, 1e-12) << int(c.orientation);
    EXPECT_NEAR(seen[0].z, 0, 1e-12);
  }

  // A longer interval spaces the next samples from the last one.
  const double last = accelerometer->latest().timestamp;
  accelerometer->setAccelerometerInterval(0.5f);
  seen.clear();
  run(90);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NEAR(seen[0].timestamp, last + 0.5, 1e-9);
  EXPECT_NEAR(seen[2].timestamp, last + 1.5, 1e-9);

  // Off: no more reading.
  accelerometer->setAccelerometerEnabled(false);
  EXPECT_FALSE(accelerometer->isReading());
  EXPECT_EQ(loop.getDisplayLinkCount(), 0u);
  seen.clear();
  run(60);
  EXPECT_TRUE(seen.empty());
}

TEST_F(AccelerometerTest, AStallGivesOneSampleNotABurst) {
  device("0", "0", "1000");
  scratch.write("iio:device1/in_accel_scale", "0.01");
  accelerometer->setAccelerometerInterval(0.1f);
  accelerometer->setAccelerometerEnabled(true);
  run(1);
  clock.advance(2.0);  // the main loop held up for two seconds
  seen.clear();
  run(6);
  ASSERT_EQ(seen.size(), 1u);
  run(6);
  EXPECT_EQ(seen.size(), 2u);
}

// An endless interval means no sample; a finite one set afterwards counts
// from then, at its own pace (not at every refresh).
TEST_F(AccelerometerTest, AnEndlessIntervalHoldsTheSamplesUntilAFiniteOneIsSet) {
  device("0", "0", "1000");
  scratch.write("iio:device1/in_accel_scale", "0.01");
  accelerometer->setAccelerometerEnabled(true);
  accelerometer->setAccelerometerInterval(INFINITY);
  accelerometer->setAccelerometerInterval(INFINITY);  // endless after endless
  run(60);
  EXPECT_TRUE(seen.empty());
  accelerometer->setAccelerometerInterval(0.1f);
  run(60);  // one second: the first sample 0.1 s after the interval was set
  EXPECT_EQ(seen.size(), 9u);
}

// The loop set goes while the dispatcher still names it: an interval set
// after an endless one, or the reading switched on, asks for a loop again and
// finds the main one; the reading goes on there.
TEST_F(AccelerometerTest, ALoopThatWentIsNeverUsedAgain) {
  for (const bool switchOn : {false, true}) {
    SCOPED_TRACE(switchOn ? "switched on" : "interval set");
    device("0", "0", "1000");
    scratch.write("iio:device1/in_accel_scale", "0.01");
    accelerometer->setAccelerometerEnabled(false);
    accelerometer->setAccelerometerInterval(INFINITY);
    auto gone = std::make_unique<host::RunLoop>(&clock);
    accelerometer->setRunLoop(gone.get());
    gone.reset();
    if (switchOn) {
      accelerometer->setAccelerometerEnabled(true);
      EXPECT_TRUE(accelerometer->isReading());
    } else {
      accelerometer->setAccelerometerInterval(0.5f);
      EXPECT_FLOAT_EQ(accelerometer->interval(), 0.5f);
    }
    accelerometer->setAccelerometerEnabled(false);
    accelerometer->setRunLoop(&loop);
  }
}

TEST_F(AccelerometerTest, ADeviceThatGoesAwayStopsTheSamplesWithOneLine) {
  device("0", "0", "1000");
  scratch.write("iio:device1/in_accel_scale", "0.01");
  accelerometer->setAccelerometerInterval(0.05f);
  accelerometer->setAccelerometerEnabled(true);
  run(12);
  ASSERT_EQ(seen.size(), 4u);

  std::filesystem::remove_all(scratch.at("iio:device1"));
  testing::internal::CaptureStdout();
  run(60);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("iio:device1 is gone"), std::string::npos) << said;
  EXPECT_FALSE(accelerometer->isReading());
  EXPECT_TRUE(accelerometer->isEnabled()) << "the switch stays as the caller left it";

  // Plugged back in, switching on again finds it.
  device("0", "0", "1000");
  scratch.write("iio:device1/in_accel_scale", "0.01");
  accelerometer->setAccelerometerEnabled(true);
  run(3);
  EXPECT_EQ(seen.size(), 5u);
}

TEST_F(AccelerometerTest, AReadingThatDoesNotParseIsSkipped) {
  readEveryRefresh();

  testing::internal::CaptureStdout();
  for (const char* garbage : {"", "abc", "12abc", "1.5.2", "nan", "1e999", "--3", "+-3"}) {
    scratch.write("iio:device1/in_accel_y_raw", garbage);
    run(1);
    EXPECT_EQ(seen.size(), 1u) << '"' << garbage << '"';
  }
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said once: " << said;
  EXPECT_NE(said.find("in_accel_y_raw"), std::string::npos) << said;
  EXPECT_TRUE(accelerometer->isReading());

  raw("0", "+500", "1000");
  run(1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NEAR(seen[1].y, -5 / kG, 1e-12);
  EXPECT_NEAR(seen[1].z, -10 / kG, 1e-12);
}

// Bytes this thread has read through read() and its kin so far.
long long bytesReadByThisThread() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// A FIFO, then a device, swapped in for a reading while the accelerometer
// runs: each is said once however many samples it costs (it used to be a
// line a sample), and a sample is read again once a file is back. A value
// file of 64 MB is read only as far as a value can reach: the bytes read,
// not a clock, bound the time it costs (it used to be read whole, every
// sample).
TEST_F(AccelerometerTest, FilesSwappedInForAReadingAreToldOnceAndReadOnlyInPart) {
  readEveryRefresh();

  const std::string x = scratch.at("iio:device1/in_accel_x_raw");
  struct Case {
    const char* what;
    std::function<void()> swapIn;
    const char* said;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(x.c_str(), 0600), 0); }, "is a FIFO"},
      {"a device", [&] { ASSERT_EQ(::symlink("/dev/zero", x.c_str()), 0); }, "is a device"},
      {"a large file",
       [&] {
         scratch.write("iio:device1/in_accel_x_raw", "0\n");
         ASSERT_EQ(::truncate(x.c_str(), 64 << 20), 0);  // then zero bytes, sparse
       },
       "is longer than"},
  };
  std::string said;
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    std::filesystem::remove(x);
    c.swapIn();
    const long long readBefore = bytesReadByThisThread();
    run(110);
    EXPECT_LT(bytesReadByThisThread() - readBefore, 1 << 20) << c.what << ": read whole";
    // A file again in between, so each fault is owed its line.
    std::filesystem::remove(x);
    scratch.write("iio:device1/in_accel_x_raw", "0\n");
    run(1);
  }
  said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
  for (const Case& c : cases) EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
  EXPECT_EQ(seen.size(), 4u) << "a sample after each fault";
  EXPECT_TRUE(accelerometer->isReading());

  // Two faults one after the other are told one after the other.
  testing::internal::CaptureStdout();
  std::filesystem::remove(x);
  ASSERT_EQ(::mkfifo(x.c_str(), 0600), 0);
  run(10);
  std::filesystem::remove(x);
  scratch.write("iio:device1/in_accel_x_raw", "many");
  run(10);
  said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  EXPECT_EQ(seen.size(), 4u);
}

// A reading that overflows once offset, scaled and turned gives no sample
// (it used to reach the listeners as (nan, nan, nan)), with one line.
TEST_F(AccelerometerTest, AReadingThatOverflowsIsSkippedWithOneLine) {
  struct Case {
    const char* what;
    const char* x;
    std::vector<std::pair<const char*, const char*>> files;
  };
  const Case cases[] = {
      {"a raw value near the largest double", "1e308", {{"in_accel_scale", "10"}}},
      {"an offset that overflows the sum", "1e308", {{"in_accel_scale", "0.01"}, {"in_accel_offset", "1.7e308"}}},
      {"a matrix that overflows the turn", "1000",
       {{"in_accel_scale", "1"}, {"in_accel_mount_matrix", "1e308, 1e308, 0; 0, 1, 0; 0, 0, 1"}}},
  };
  accelerometer->setAccelerometerInterval(0.0f);
  for (const Case& c : cases) {
    std::filesystem::remove_all(scratch.at("iio:device1"));
    device(c.x, "1000", "1000");
    for (const auto& [name, text] : c.files) scratch.write(std::string("iio:device1/") + name, text);
    seen.clear();
    testing::internal::CaptureStdout();
    accelerometer->setAccelerometerEnabled(true);
    run(30);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(seen.empty()) << c.what << ": " << seen[0].x << ", " << seen[0].y << ", " << seen[0].z;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
    EXPECT_NE(said.find("overflows"), std::string::npos) << c.what << ": " << said;
    EXPECT_TRUE(accelerometer->isReading()) << c.what;

    // A reading in range is a sample again.
    raw("0", "0", "0");
    run(1);
    ASSERT_EQ(seen.size(), 1u) << c.what;
    EXPECT_TRUE(std::isfinite(seen[0].x) && std::isfinite(seen[0].y) && std::isfinite(seen[0].z)) << c.what;
    accelerometer->setAccelerometerEnabled(false);
  }
}

TEST_F(AccelerometerTest, NoUsableDeviceSaysSoOnceAndNoSampleComes) {
  // A device found first, so the line is owed again whatever ran before.
  device("0", "0", "1000");
  scratch.write("iio:device1/in_accel_scale", "0.01");
  EXPECT_TRUE(VNAccelerometerDispatcher::isAvailable());
  accelerometer->setAccelerometerEnabled(true);
  accelerometer->setAccelerometerEnabled(false);

  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;  // in iio:device1, after the raw readings
    const char* said;
  };
  const Case cases[] = {
      {"no scale", {}, "no accelerometer under"},
      {"a scale for two axes only", {{"in_accel_x_scale", "1"}, {"in_accel_y_scale", "1"}}, "no accelerometer under"},
      {"a scale that does not parse", {{"in_accel_scale", "fast"}}, "in_accel_scale does not hold a number"},
      {"a matrix that does not parse",
       {{"in_accel_scale", "0.01"}, {"in_accel_mount_matrix", "1, 0, 0; 0, 1, 0"}},
       "is not a mounting matrix"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(scratch.at("iio:device1"));
    device("0", "0", "1000");
    for (const auto& [name, text] : c.files) scratch.write(std::string("iio:device1/") + name, text);
    testing::internal::CaptureStdout();
    accelerometer->setAccelerometerEnabled(true);
    accelerometer->setAccelerometerEnabled(true);
    run(30);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(accelerometer->isReading()) << c.what;
    EXPECT_TRUE(seen.empty()) << c.what;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
    accelerometer->setAccelerometerEnabled(false);
    // A usable device in between, so the next case is owed its line again.
    scratch.write("iio:device1/in_accel_scale", "0.01");
    std::filesystem::remove(scratch.at("iio:device1/in_accel_mount_matrix"));
    accelerometer->setAccelerometerEnabled(true);
    accelerometer->setAccelerometerEnabled(false);
  }

  // No folder at all.
  env.set("VANE_IIO_ROOT", scratch.at("none").c_str());
  EXPECT_FALSE(VNAccelerometerDispatcher::isAvailable());
  testing::internal::CaptureStdout();
  accelerometer->setAccelerometerEnabled(true);
  run(30);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("this device has none"), std::string::npos) << said;
  EXPECT_TRUE(seen.empty());
}

TEST(IioAccelerometer, MountingMatrixText) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"1, 0, 0; 0, 1, 0; 0, 0, 1", true},
      {"0,-1,0;1,0,0;0,0,1\n", true},
      {" 0.5, 0, 0 ; 0, 0.5, 0 ; 0, 0, -0.5 ", true},
      {"1, 0, 0; 0, 1, 0", false},
      {"1, 0, 0; 0, 1, 0; 0, 0, 1; 0, 0, 0", false},
      {"1, 0; 0, 1, 0; 0, 0, 1, 0", false},
      {"1, 0, 0, 0; 1, 0; 0, 0, 1", false},
      {"a, b, c; d, e, f; g, h, i", false},
      {"", false},
  };
  for (const Case& c : cases) {
    double matrix[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(IioAccelerometer::parseMatrix(c.text, matrix), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(matrix[0], 7) << "untouched: " << c.text;
    }
  }
  double matrix[9];
  ASSERT_TRUE(IioAccelerometer::parseMatrix("0, -1, 0; 1, 0, 0; 0, 0, 1", matrix));
  EXPECT_EQ(matrix[1], -1);
  EXPECT_EQ(matrix[3], 1);
}

}  // namespace
}  // namespace vane
