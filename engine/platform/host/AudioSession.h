#pragma once
// The application's audio session on Linux: which output the game's sound
// goes to, the category of use it asked for, whether it is active, and the
// interruptions that pause it. Linux has no session broker, so this answers
// from what the machine tells: no other application's audio is known, and
// interruptions arrive only through beginInterruption/endInterruption.
//
// The output is one OpenAL device, opened on first use and shared by every
// OpenAL context of the process (effects and music each make their own).
// With no device (no sound card, a headless machine) the session logs one
// line and everything built on it stays silent.
#include <mutex>
#include <string>
#include <vector>

typedef struct ALCdevice_struct ALCdevice;

namespace vane {
namespace host {

class AudioSessionDelegate {
 public:
  virtual ~AudioSessionDelegate() = default;
  virtual void beginInterruption() = 0;
  virtual void endInterruption() = 0;
};

class AudioSession {
 public:
  static AudioSession* shared();

  // The shared output device, opened on the first call; null when there is
  // none (logged once per process).
  ALCdevice* outputDevice();
  // The attribute list (zero-ended) every context on the output device is
  // made with; null for the device's defaults.
  const int* contextAttributes() const;
  // Uses a device the caller opened (a loopback device in tests) instead of
  // the default one, with the attributes its contexts need. The caller keeps
  // ownership and must outlive every context made on it. Null goes back to
  // opening the default device.
  void useDevice(ALCdevice* device, const std::vector<int>& contextAttributes);
  // Closes the default device if this session opened it. Every context on
  // it must be gone first.
  void closeOutputDevice();

  // The category of use the application asked for; remembered, as Linux has
  // no policy to apply it to. Answers true for a known category name.
  bool setCategory(const std::string& category);
  const std::string& category() const { return _category; }
  bool setActive(bool active);
  bool isActive() const { return _active; }
  // Whether another application's audio is playing; Linux does not say.
  bool isOtherAudioPlaying() const { return false; }
  // The name of the output in use; empty when there is none.
  std::string currentRoute();

  void setDelegate(AudioSessionDelegate* delegate) { _delegate = delegate; }
  AudioSessionDelegate* delegate() const { return _delegate; }
  // Where a platform signal of an interruption is delivered; passed to the
  // delegate.
  void beginInterruption();
  void endInterruption();

  static constexpr const char* kCategoryAmbient = "ambient";
  static constexpr const char* kCategorySoloAmbient = "solo-ambient";
  static constexpr const char* kCategoryPlayback = "playback";
  static constexpr const char* kCategoryPlayAndRecord = "play-and-record";

 private:
  AudioSession() = default;

  std::mutex _mutex;  // the device may be asked for from a loader thread
  ALCdevice* _device = nullptr;
  bool _ownsDevice = false;
  bool _triedDefault = false;
  bool _reportedSilence = false;
  std::vector<int> _attributes;
  std::string _category = kCategorySoloAmbient;
  bool _active = false;
  AudioSessionDelegate* _delegate = nullptr;
};

}  // namespace host
}  // namespace vane
