/*
 * Exercises the Linux host layer from fuzz bytes and reports broken books through _fail: surface
 * settings and surfaces, a preferences store, UserDefault, saving and sharing pictures, an
 * accelerometer read from a laid-out sysfs-like tree, and a set of odds (image encoding, paths,
 * analytics, clocks, sound, movies, headless GL, the share panel). The constructor makes a
 * temporary folder, points HOME, the XDG variables and VANE_IIO_ROOT into it, lays out the device,
 * and writes a real and an empty PNG for the picture calls. call picks one area by b % 6 and hands
 * it c. reading may break the device files; layDevice rewrites them, both from reading and from
 * clear between inputs.
 */
#include "ShellHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/DataValue.h"
#include "engine/platform/host/AnalyticsKit.h"
#include "engine/platform/host/AudioFile.h"
#include "engine/platform/host/ContextKeep.h"
#include "engine/platform/host/HeadlessGL.h"
#include "engine/platform/host/SoundServerWatch.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/DisplayLink.h"
#include "engine/platform/host/MoviePlayer.h"
#include "engine/platform/host/SocialShare.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/host/IioAccelerometer.h"
#include "engine/platform/host/ImageEncoder.h"
#include "engine/platform/host/Paths.h"
#include "engine/platform/host/PreferencesStore.h"
#include "engine/platform/host/ShareSheet.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/InterfaceOrientation.h"
#include "engine/platform/linux/UserDefault.h"
#include "engine/platform/linux/VNEAGLView.h"

using namespace vane;

namespace {

// A file that cannot be opened (parent missing, a folder in the way, a link loop) is skipped
// silently; callers never learn of it.
void writeFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// The empty key is stored but defaults reads nothing back for it, since its checks run only when
// *key is non-zero.
const char* const kKeys[] = {"a", "", "level.best", "k\xff"};
// Written into one device file by reading, chosen by c / 16 % 8.
const char* const kReadings[] = {"12\n", " -3.5 ", "abc", "1e400", "", "7\n8", "nan", "0x10"};
// The first is the matrix layDevice writes; all four go to reading and to parseMatrix.
const char* const kMatrices[] = {"1, 0, 0; 0, 1, 0; 0, 0, 1", "0, 1, 0; -1, 0, 0; 0, 0, 1", "1, 2, 3", "x"};

}  // namespace

ShellHost::ShellHost(std::function<void(const char*)> fail) : _fail(std::move(fail)) {
  char dir[] = "/tmp/vane-fuzz-shell-host-XXXXXX";
  // As with any mkdtemp call, the template must be a writable array; failure aborts since every
  // path below lives in this folder.
  if (!mkdtemp(dir)) std::abort();
  _folder = dir;
  // Nothing the target writes lands in the real home.
  setenv("HOME", (_folder + "/home").c_str(), 1);
  // Setting these also guarantees getenv on XDG_PICTURES_DIR and XDG_STATE_HOME is non-null later,
  // where odds copies them into std::string before swapping them for one call.
  setenv("XDG_CONFIG_HOME", (_folder + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (_folder + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (_folder + "/cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (_folder + "/state").c_str(), 1);
  setenv("XDG_PICTURES_DIR", (_folder + "/pictures").c_str(), 1);
  ::mkdir((_folder + "/home").c_str(), 0700);
  ::mkdir((_folder + "/iio").c_str(), 0700);
  ::mkdir((_folder + "/iio/iio:device10").c_str(), 0700);  // found after device2
  // The accelerometer reading finds must be this folder; reading checks device() against it.
  _device = _folder + "/iio/iio:device2";
  ::mkdir(_device.c_str(), 0700);
  // reading opens defaultRoot(), and the check that it lands on _device relies on this variable
  // steering it to the tree laid out here.
  setenv("VANE_IIO_ROOT", (_folder + "/iio").c_str(), 1);
  layDevice();
  // Only the first pixel is set and the rest of the 64 bytes are zero; shot.png then serves as a
  // readable image and empty.png as a zero-byte one.
  const uint8_t pixels[4 * 4 * 4] = {255, 0, 0, 255};
  host::ImageEncoder::writePng(_folder + "/shot.png", 4, 4, pixels, nullptr);
  writeFile(_folder + "/empty.png", "");
}

void ShellHost::layDevice() {
  // Removing first matters: reading can leave a link to itself in place of a file, writing through
  // it would fail inside writeFile, and the device would stay broken.
  for (const char* name : {"in_accel_x_raw", "in_accel_y_raw", "in_accel_scale", "in_accel_mount_matrix"}) {
    ::unlink((_device + "/" + name).c_str());  // also a link of the input's
  }
  writeFile(_device + "/in_accel_x_raw", "100\n");
  writeFile(_device + "/in_accel_y_raw", "-50\n");
  writeFile(_device + "/in_accel_z_raw", "980\n");
  writeFile(_device + "/in_accel_scale", "0.0098\n");
  writeFile(_device + "/in_accel_offset", "0\n");
  writeFile(_device + "/in_accel_mount_matrix", kMatrices[0]);
  ::unlink((_device + "/in_accel_x_scale").c_str());
}

void ShellHost::call(uint8_t b, uint8_t c, VNEAGLView* view) {
  // Cases 0 to 4 pick one area each; 5 falls to odds.
  switch (b % 6) {
    case 0: surface(c, view); break;
    case 1: preferences(c); break;
    case 2: defaults(c); break;
    case 3: pictures(c); break;
    case 4: reading(c); break;
    default: odds(c); break;
  }
}

void ShellHost::surface(uint8_t c, VNEAGLView* view) {
  // What the environment asks of new surfaces, put back afterwards.
  const char* videos[] = {"headless", "window", "bogus", ""};
  // The value is copied into kept before setenv, because setenv may replace the string getenv
  // returned.
  const char* before = std::getenv("DOTVANE_VIDEO");
  const std::string kept = before ? before : "";
  setenv("DOTVANE_VIDEO", videos[c % 4], 1);
  host::SurfaceSettings settings;
  std::string error;
  // Only a refusal is checked, and only for carrying a reason.
  if (!host::GLSurface::settingsFromEnvironment(&settings, &error) && error.empty()) {
    _fail("surface settings refused without a reason");
  }
  if (before) setenv("DOTVANE_VIDEO", kept.c_str(), 1);
  else unsetenv("DOTVANE_VIDEO");
  (void)interfaceOrientationMask(static_cast<InterfaceOrientation>(c % 5));
  // Without a view or a surface the remaining surface checks are skipped.
  host::GLSurface* surface = view ? view->surface() : nullptr;
  if (!surface) return;
  (void)surface->backend(), (void)surface->contextHandle(), (void)surface->framesPresented();
  surface->setKeepLastFrame(c & 1);
  std::string why;
  // No screen file is set for these views: the write says so.
  if (surface->writeScreen(&why) || why.empty()) _fail("a screen written without a screen file");
  // mirrored gets the same c, so bits 0x40 and 0x20 then pick its cases.
  if (c & 0x80) mirrored(c);
}

void ShellHost::mirrored(uint8_t c) {
  // A surface of its own that mirrors its frames to a file (in a folder that
  // may not exist), and the full-screen view a run without a window is
  // given; the current context comes back after both.
  host::ContextKeep keep;
  host::SurfaceSettings settings;
  settings.screenFile = _folder + (c & 0x40 ? "/none/screen.png" : "/screen.png");
  std::string error;
  if (std::unique_ptr<host::GLSurface> shown = host::GLSurface::create(settings, 4, 4, &error)) {
    // Two presents give the surface frames to mirror before the screen write.
    shown->present();
    shown->present();
    std::string why;
    if (shown->writeScreen(&why) == (c & 0x40) || (c & 0x40 && why.empty())) {
      _fail("a screen file written where its folder is missing, or refused where it is not");
    }
  }
  if (c & 0x20) {
    // Only a view that was made is compared with the screen bounds.
    GLView* full = GLView::create("full");
    const Rect bounds = GLView::mainScreenBounds();
    if (full && (full->getFrameSize().width != bounds.size.width || full->getFrameSize().height != bounds.size.height)) {
      _fail("a full-screen view is not the screen's size");
    }
  }
}

void ShellHost::preferences(uint8_t c) {
  // The third is a folder where the file should be: moved aside whole.
  const std::string paths[] = {_folder + "/prefs.plist", _folder + "/missing/sub/prefs.plist",
                               _folder + "/folder.plist"};
  // A folder with a file inside stands where the store expects its file; the check below then
  // looks for inside under the moved-aside path, so the whole folder must have moved.
  if (c % 3 == 2) {
    ::mkdir(paths[2].c_str(), 0700);
    writeFile(paths[2] + "/inside", "kept");
  }
  // Index 1 sits under folders that do not exist.
  host::PreferencesStore store(paths[c % 3]);
  if (store.loadState() == host::PreferencesStore::LoadState::MOVED_ASIDE &&
      ::access((store.movedAsidePath() + (c % 3 == 2 ? "/inside" : "")).c_str(), F_OK) != 0) {
    _fail("a preferences file moved aside is not where the store says");
  }
  // The key uses c / 3 % 4, other bits than the path; for example c = 7 gives path 1 and key
  // "level.best".
  const std::string key = kKeys[c / 3 % 4];
  (void)store.path(), (void)store.loadState(), (void)store.movedAsidePath(), (void)store.removedTemporaries();
  const bool stored = store.setObject(key, DataValue(static_cast<int>(c)));
  const DataValue* value = store.objectForKey(key);
  // The value stored is c itself, so a successful set must read back exactly c.
  if (stored && (!value || value->asInt() != c)) _fail("a stored preference does not read back");
  if (c & 0x40) {
    store.removeObject(key);
    if (store.objectForKey(key)) _fail("a removed preference still reads");
  }
  (void)store.synchronize(), (void)store.hasUnsavedChanges(), (void)store.isLockBusy();
  // Only the four keys of kKeys are ever stored in these files, so more than four values means the
  // store holds values nothing stored.
  if (store.values().size() > 4) _fail("the store holds more values than were stored");
}

void ShellHost::defaults(uint8_t c) {
  UserDefault* defaults = UserDefault::getInstance();
  const char* key = kKeys[c % 4];
  switch (c / 4 % 4) {
    case 0:
      defaults->setBoolForKey(key, c & 0x10);
      // The default passed is the opposite of the value set, so a missing key reads back wrong and
      // fails.
      if (*key && defaults->getBoolForKey(key, !(c & 0x10)) != bool(c & 0x10)) _fail("a default does not read back");
      break;
    case 1: {
      // Zero to six 'v's; none equals the default "x", so a missing key is caught.
      const std::string text(c % 7, 'v');
      defaults->setStringForKey(key, text);
      if (*key && defaults->getStringForKey(key, "x") != text) _fail("a default does not read back");
      break;
    }
    case 2: (void)defaults->flush(); break;
    default:
      (void)defaults->store().values();
      // Later calls reach UserDefault again through getInstance after this destroys the instance.
      UserDefault::destroyInstance();
      break;
  }
}

void ShellHost::pictures(uint8_t c) {
  const std::string images[] = {_folder + "/shot.png", _folder + "/empty.png", _folder + "/none.png"};
  // An empty stem, a parent step and a slash: a save must still land inside the pictures folder.
  const char* stems[] = {"shot", "", "../x", "a/b"};
  std::string saved, error;
  // For example c = 20 saves empty.png under the stem "../x".
  const bool ok = c & 1 ? host::ShareSheet::share("text", images[c / 2 % 3], &saved, &error)
                        : host::ShareSheet::savePicture(images[c / 2 % 3], stems[c / 8 % 4], &saved, &error);
  // compare returns 0 only when saved begins with the pictures folder's full path.
  if (ok && saved.compare(0, host::Paths::picturesDir().size(), host::Paths::picturesDir()) != 0) {
    _fail("a picture shared landed outside the pictures folder");
  }
  if (!ok && error.empty()) _fail("a picture refused without a reason");
}

void ShellHost::reading(uint8_t c) {
  // The same four files layDevice unlinks before rewriting.
  const char* files[] = {"in_accel_x_raw", "in_accel_y_raw", "in_accel_scale", "in_accel_mount_matrix"};
  const std::string file = _device + "/" + files[c % 4];
  switch (c / 4 % 4) {
    // The matrix file takes a matrix, the others a reading; for example c = 19 writes kMatrices[1]
    // to the mount matrix.
    case 0: writeFile(file, c % 4 == 3 ? kMatrices[c / 16 % 4] : kReadings[c / 16 % 8]); break;
    // A reading far longer than the values layDevice writes.
    case 1: writeFile(file, std::string(300, '1')); break;
    case 2:
      ::unlink(file.c_str());
      // A link to itself: the file is there but cannot be read.
      if (c & 0x40) (void)::symlink(file.c_str(), file.c_str());
      break;
    // Case 3 lays the device out whole again before it is read.
    default: layDevice(); break;
  }
  host::IioAccelerometer device;
  std::string error;
  // When open fails only parseMatrix runs below.
  if (device.open(host::IioAccelerometer::defaultRoot(), &error)) {
    // device10 also exists under the root, so device2 must still be the one chosen.
    if (device.device() != _device) _fail("the accelerometer found is not the one laid out");
    host::AccelerationInG sample;
    std::string detail;
    // Only a Sample result must be finite; other results are not checked.
    if (device.read(&sample, &detail) == host::IioAccelerometer::Result::Sample &&
        !(std::isfinite(sample.x) && std::isfinite(sample.y) && std::isfinite(sample.z))) {
      _fail("an accelerometer sample is not finite");
    }
    (void)device.skipCause(), (void)device.isOpen();
  }
  double matrix[9];
  (void)host::IioAccelerometer::parseMatrix(kMatrices[c % 4], matrix);
}

void ShellHost::odds(uint8_t c) {
  switch (c % 6) {
    case 0: {
      // JPEG at sizes the encoder takes and ones it refuses, at every quality.
      const int widths[] = {1, 7, 70000, 0};
      const int width = widths[c / 6 % 4];
      // At least three bytes even for width 0, so a valid pointer is always passed; the image is
      // one row of three channels.
      const std::vector<uint8_t> pixels(static_cast<size_t>(width > 0 ? width : 1) * 3, 200);
      std::string out, error;
      // For example c = 96 encodes width 1 at quality 100.
      const int qualities[] = {100, 1, 0, 101};
      if (!host::ImageEncoder::encode(host::ImageEncoder::FileFormat::JPEG, width, 1, 3, pixels.data(), &out, &error,
                                      qualities[c / 24 % 4]) &&
          error.empty()) {
        _fail("an image refused without a reason");
      }
      break;
    }
    case 1: {
      // The pictures folder from the user-dirs file, the variable unset.
      const char* lines[] = {"XDG_PICTURES_DIR=\"$HOME/Pics\"\n", "XDG_PICTURES_DIR=\"rel\"\n",
                             "XDG_PICTURES_DIR=\"/abs/$X\"\n", "# none\nXDG_PICTURES_DIR=\"/abs\n"};
      ::mkdir((_folder + "/config").c_str(), 0700);
      writeFile(_folder + "/config/user-dirs.dirs", lines[c / 6 % 4]);
      // Copied before unsetenv; the constructor's setenv makes getenv non-null here.
      const std::string kept = std::getenv("XDG_PICTURES_DIR");
      unsetenv("XDG_PICTURES_DIR");
      const std::string dir = host::Paths::picturesDir();
      setenv("XDG_PICTURES_DIR", kept.c_str(), 1);
      // An empty answer passes; any other must begin with '/'.
      if (!dir.empty() && dir[0] != '/') _fail("a pictures folder that is not absolute");
      break;
    }
    case 2: {
      // The shared kit's log: a folder in its place fails each write (a file
      // would be flushed to the disk line by line, slow to fuzz).
      ::mkdir(host::Paths::stateDir().c_str(), 0700);
      ::mkdir((host::Paths::stateDir() + "/analytics.log").c_str(), 0700);
      host::AnalyticsKit* kit = host::AnalyticsKit::shared();
      kit->setLogEnabled(c & 0x40);
      kit->startWithAppkey("key", "fuzz");
      kit->event("level", "1");
      auto* tick = new host::AnalyticsKit::TickDelegate(c & 0x80 ? nullptr : kit);
      tick->tick(0.016f);
      tick->release();
      // A copy is a delegate of its own: gone before its refresh, it is not told.
      struct Quiet : host::AnalyticsKit::ConfigUpdateDelegate {
        void onRemoteParametersUpdated(const host::AnalyticsKit::Parameters&, int) override { told = true; }
        bool told = false;
      };
      Quiet first;
      Quiet copy(first);
      copy = first;
      kit->updateConfig(&copy, c);
      // Only odd c is checked for the delegate having been told.
      if (copy.told && c & 1) _fail("a delegate was told of a refresh before the kit's tick");
      break;
    }
    case 3: {
      host::FixedStepClock clock(c, 1.0 / 60);
      clock.advance();
      host::DisplayLink link([] {});
      // Intervals 0 to 3 are asked for; the getter must report at least 1, so 0 must be raised.
      link.setFrameInterval(c % 4);
      if (link.getFrameInterval() < 1) _fail("a link's frame interval below one");
      // Keeps of the current context that end as told.
      {
        host::ContextKeep keep;
        // The keep ends at the closing brace, just after being told how to end.
        if (c & 0x40) keep.destroys(nullptr);
        else keep.dismiss();
      }
      // A watch of the sound server never connected, and a sound file never opened.
      host::SoundServerWatch watch;
      if (watch.connected() || watch.otherAudioPlaying() || watch.phoneStreamPresent()) {
        _fail("a sound server watch never connected hears something");
      }
      host::AudioFile file;
      // Any of the three being true fails: open before, opening a missing file, open after.
      if (file.isOpen() || file.open(_folder + "/none.ogg") || file.isOpen()) _fail("a missing sound file opened");
      break;
    }
    case 4: {
      std::string error;
      if (!host::MoviePlayer::available(&error) && error.empty()) _fail("movies unavailable without a reason");
      // A folder that cannot be made (a file in its way) is said so and not used.
      const std::string kept = std::getenv("XDG_STATE_HOME");
      setenv("XDG_STATE_HOME", (_folder + "/shot.png").c_str(), 1);
      (void)host::Paths::stateDir();
      setenv("XDG_STATE_HOME", kept.c_str(), 1);
      if (c & 0x80) {
        // A bare headless context, read back; the current one comes back after.
        host::ContextKeep keep;
        host::HeadlessGL gl;
        // Bits 0x40 and 0x20 are passed through as the two last arguments of create.
        if (gl.create(4, 4, &error, c & 0x40, c & 0x20)) {
          // A 4 by 4 context with four bytes a pixel reads back 64 bytes.
          if (gl.readPixels().size() != 4u * 4 * 4) _fail("a headless context reads back another size");
          (void)gl.colorBuffer(), (void)gl.depthBuffer();
        }
      }
      break;
    }
    default: {
      // The share panel: its completion hears once, with the answer.
      int heard = 0;
      bool heardOk = false;
      const std::string images[] = {_folder + "/shot.png", _folder + "/none.png"};
      std::string error;
      // The completion captures locals by reference and is counted right after, so it must run
      // exactly once before openPanel returns.
      const bool ok = host::SocialShare::shared()->openPanel("shared", images[c / 6 % 2],
                                                             [&](bool done) {
                                                               ++heard;
                                                               heardOk = done;
                                                             },
                                                             &error);
      if (heard != 1 || heardOk != ok) _fail("the share panel's completion did not hear its answer once");
      break;
    }
  }
}

// Only the device files are laid again; preferences, pictures and other files in the folder carry
// over between inputs.
void ShellHost::clear() { layDevice(); }
