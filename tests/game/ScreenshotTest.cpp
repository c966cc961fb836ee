// The screenshot that sharing sends, taken of the board scene.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "BoardTestSupport.h"
#include "engine/foundation/FileUtils.h"
#include "game/DialogLayer.h"
#include "game/PauseDialog.h"
#include "game/Utils.h"
#include "support/PngFile.h"

namespace vane {
namespace test {
namespace {

struct Shot {
  int calls = 0;
  bool written = false;
  std::string path;
  Utils::ScreenshotCallback callback() {
    return [this](bool ok, const std::string& full) {
      ++calls;
      written = ok;
      path = full;
    };
  }
};

class ScreenshotTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    _data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", _home.path().c_str());
  }
  void TearDown() override {
    BoardTest::TearDown();
    _data.reset();
  }
  static std::string writable(const std::string& name) {
    return FileUtils::getInstance()->getWritablePath() + name;
  }

 private:
  ScratchDir _home;
  std::unique_ptr<ScopedEnv> _data;
};

// The board at the design size, written by the end of the next frame and
// reported once, in the frame after; it shows what the screen showed.
TEST_F(ScreenshotTest, TheBoardIsCapturedAtTheDesignSizeAndReportedOnTheSecondFrame) {
  open(boardText({{0, 0, 3}, {1, 0, 4}, {2, 2, 1}, {4, 4, 7}}), 1234);
  const std::string path = writable("237.png");
  // A stale file of the same number is replaced.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  { std::ofstream(path) << "stale"; }
  random.expect(100, 500, 237);
  Shot shot;
  Utils::saveScreenshot(shot.callback());
  EXPECT_FALSE(Utils::isFileExist(path));
  EXPECT_TRUE(random.finished()) << random.problems();

  driver->surface()->setKeepLastFrame(true);
  frames(1);
  const std::vector<uint8_t> screen = driver->surface()->lastFrame();
  driver->surface()->setKeepLastFrame(false);
  EXPECT_EQ(shot.calls, 0);
  EXPECT_TRUE(Utils::isFileExist(path)) << "written at the end of the first frame";
  frames(1);
  EXPECT_EQ(shot.calls, 1);
  frames(3);
  EXPECT_EQ(shot.calls, 1);
  EXPECT_TRUE(shot.written);
  EXPECT_EQ(shot.path, path);

  PngPixels picture;
  ASSERT_TRUE(readPng(path, &picture));
  ASSERT_EQ(picture.width, 1080);
  ASSERT_EQ(picture.height, 1920);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kWidth * kHeight * 4));
  // Under each numeral, on empty cells, between cells and in the bars: the
  // screenshot pixel matches the screen's pixel at a quarter of the design.
  std::vector<Vec2> probes;
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) probes.push_back(centreOf(x, y) - Vec2(0, 50));
  }
  for (const Vec2& p : {Vec2(540, 100), Vec2(100, 1800), Vec2(540, 1700), Vec2(115, 595)}) probes.push_back(p);
  int opaque = 0;
  for (const Vec2& p : probes) {
    SCOPED_TRACE(testing::Message() << "design " << p.x << "," << p.y);
    const uint8_t* shotPixel = picture.at(static_cast<int>(p.x), 1919 - static_cast<int>(p.y));
    const int sx = static_cast<int>(p.x / 4);
    const int sy = kHeight - 1 - static_cast<int>(p.y / 4);
    const uint8_t* screenPixel = &screen[(static_cast<size_t>(sy) * kWidth + static_cast<size_t>(sx)) * 4];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(shotPixel[k], screenPixel[k], 12) << "channel " << k;
    if (shotPixel[3] == 255) ++opaque;
  }
  EXPECT_EQ(opaque, static_cast<int>(probes.size())) << "the board layer is opaque";
}

// A dialog's dimming is captured as the screen shows it: the shared picture
// has no see-through parts where the dim layer lies over the board.
TEST_F(ScreenshotTest, TheDimmingUnderADialogIsCapturedOpaque) {
  open(boardText({{0, 0, 3}, {1, 0, 4}}));
  layer->openDialog(PauseDialog::create(), DialogLayer::kPauseTag);
  frames(60);
  random.expect(100, 500, 238);
  Shot shot;
  Utils::saveScreenshot(shot.callback());
  driver->surface()->setKeepLastFrame(true);
  frames(1);
  const std::vector<uint8_t> screen = driver->surface()->lastFrame();
  driver->surface()->setKeepLastFrame(false);
  frames(1);
  ASSERT_TRUE(shot.written);

  PngPixels picture;
  ASSERT_TRUE(readPng(shot.path, &picture));
  // Dimmed corners and bars around the dialog's sheet.
  for (const Vec2& p : {Vec2(40, 40), Vec2(1040, 1880), Vec2(100, 1800), Vec2(540, 100)}) {
    SCOPED_TRACE(testing::Message() << "design " << p.x << "," << p.y);
    const uint8_t* shotPixel = picture.at(static_cast<int>(p.x), 1919 - static_cast<int>(p.y));
    const int sx = static_cast<int>(p.x / 4);
    const int sy = kHeight - 1 - static_cast<int>(p.y / 4);
    const uint8_t* screenPixel = &screen[(static_cast<size_t>(sy) * kWidth + static_cast<size_t>(sx)) * 4];
    EXPECT_EQ(shotPixel[3], 255);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(shotPixel[k], screenPixel[k], 12) << "channel " << k;
  }
}

// One screenshot at a time: a request while one is under way (in the same
// frame or the next) is refused and leaves nothing behind, neither a file,
// nor a label on the board, nor a callback; once the first has called back,
// the next request is taken.
TEST_F(ScreenshotTest, ARequestWhileOneIsUnderWayIsRefused) {
  open(boardText({{2, 2, 5}}));
  for (int gap : {0, 1}) {
    SCOPED_TRACE(gap);
    random.expect(100, 500, 237);
    Shot first;
    Shot second;
    ASSERT_TRUE(Utils::saveScreenshot(first.callback()));
    frames(gap);
    EXPECT_FALSE(Utils::saveScreenshot(second.callback()));
    frames(2 - gap);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.path, writable("237.png"));
    EXPECT_TRUE(first.written);
    frames(3);
    EXPECT_EQ(second.calls, 0);
    EXPECT_TRUE(random.finished()) << random.problems();
    EXPECT_EQ(layer->getChildByTag(GameLayer::kShareLabelTag), nullptr);
    std::filesystem::remove(writable("237.png"));
    int files = 0;
    std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(FileUtils::getInstance()->getWritablePath(), error)) {
      files += entry.path().extension() == ".png";
    }
    EXPECT_EQ(files, 0);
  }
  random.expect(100, 500, 301);
  Shot after;
  EXPECT_TRUE(Utils::saveScreenshot(after.callback()));
  frames(2);
  EXPECT_EQ(after.calls, 1);
  EXPECT_EQ(after.path, writable("301.png"));
}

// A capture that cannot be written is reported as such.
TEST_F(ScreenshotTest, AFileThatCannotBeWrittenIsReportedUnwritten) {
  open(boardText({{2, 2, 5}}));
  // A folder where the file would go: the rename over it fails.
  std::filesystem::create_directories(writable("400.png"));
  random.expect(100, 500, 400);
  Shot shot;
  Utils::saveScreenshot(shot.callback());
  frames(2);
  EXPECT_EQ(shot.calls, 1);
  EXPECT_FALSE(shot.written);
  EXPECT_EQ(shot.path, writable("400.png"));
}

}  // namespace
}  // namespace test
}  // namespace vane
