#include "engine/platform/host/AudioSession.h"

#include <AL/alc.h>
#include <unistd.h>

#include <sstream>
#include <utility>

#include "engine/foundation/Log.h"
#include "engine/platform/host/FileIO.h"
#include "engine/platform/host/OutputCapture.h"

namespace vane {
namespace host {

namespace {

// Lines the audio libraries print on their way to a failed open: the sound
// system's configuration errors, OpenAL's own log, a sound server not
// running.
bool fromAudioLibraries(const std::string& line) {
  for (const char* prefix : {"ALSA lib ", "AL lib: ", "Cannot connect to server", "jack server is not running"}) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Without a sound device the audio libraries each print their own
// complaints (a dozen lines) before the open fails, where the session says
// it in one line. Their output is held back during the open: given back as
// it was when a device opens, without their lines when none does.
ALCdevice* openDefaultDeviceQuietly() {
  OutputCapture capture;
  ALCdevice* device = alcOpenDevice(nullptr);
  OutputCapture::Caught caught = capture.finish();
  for (auto [fd, text] : {std::pair<int, std::string*>{STDOUT_FILENO, &caught.out}, {STDERR_FILENO, &caught.err}}) {
    if (!device) {
      std::string kept;
      std::istringstream lines(*text);
      for (std::string line; std::getline(lines, line);) {
        if (!fromAudioLibraries(line)) kept += line + "\n";
      }
      *text = kept;
    }
    FileIO::writeAll(fd, *text);
  }
  return device;
}

}  // namespace

AudioSession* AudioSession::shared() {
  static AudioSession* session = new AudioSession();  // lives as long as the process
  return session;
}

ALCdevice* AudioSession::outputDevice() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_device || _triedDefault) return _device;
  _triedDefault = true;
  _device = openDefaultDeviceQuietly();
  _ownsDevice = _device != nullptr;
  if (!_device && !_reportedSilence) {
    _reportedSilence = true;
    vane::log("no audio output device; the game runs silent");
  }
  return _device;
}

const int* AudioSession::contextAttributes() const {
  return _attributes.empty() ? nullptr : _attributes.data();
}

void AudioSession::useDevice(ALCdevice* device, const std::vector<int>& contextAttributes) {
  closeOutputDevice();
  std::lock_guard<std::mutex> lock(_mutex);
  _device = device;
  _ownsDevice = false;
  _triedDefault = false;
  _attributes = contextAttributes;
  if (!_attributes.empty() && _attributes.back() != 0) _attributes.push_back(0);
}

void AudioSession::closeOutputDevice() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_device && _ownsDevice) alcCloseDevice(_device);
  _device = nullptr;
  _ownsDevice = false;
  _triedDefault = false;
  _attributes.clear();
}

bool AudioSession::setCategory(const std::string& category) {
  if (category != kCategoryAmbient && category != kCategorySoloAmbient &&
      category != kCategoryPlayback && category != kCategoryPlayAndRecord) {
    return false;
  }
  _category = category;
  return true;
}

bool AudioSession::setActive(bool active) {
  // Activating needs an output to be active on.
  if (active && !outputDevice()) return false;
  _active = active;
  return true;
}

std::string AudioSession::currentRoute() {
  ALCdevice* device = outputDevice();
  if (!device) return std::string();
  const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  return name ? std::string(name) : std::string();
}

void AudioSession::beginInterruption() {
  if (_delegate) _delegate->beginInterruption();
}

void AudioSession::endInterruption() {
  if (_delegate) _delegate->endInterruption();
}

}  // namespace host
}  // namespace vane
