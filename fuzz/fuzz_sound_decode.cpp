// Sound file bytes of any format the decoder library reads, through the
// whole-file decoder the effects use and through the music player's
// streaming: open, play, fill, loop, seek, mixed into a loopback output.
//
// Input: byte 0 picks the file's name (its extension decides whether a
// whole-file decode keeps the stored sample width), byte 1 the number of
// loops (and, with its top bit, leaves the player out: making its OpenAL
// context costs far more than decoding, so decoder-only inputs run many
// times faster), byte 2 how many of the following bytes are player steps;
// the rest is the file.
//
// Checked after each input: a decoded block holds whole frames of what it
// says, and is held for what was decoded (not for what a header claimed).
// Time and memory are bounded by the fuzzer's own limits (-timeout,
// -rss_limit_mb): a loop that never ends or an allocation sized by a
// header shows up there.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/platform/host/AudioFile.h"
#include "engine/platform/host/AudioPlayer.h"
#include "engine/platform/host/AudioSession.h"

namespace {

using vane::host::AudioFile;
using vane::host::AudioPlayer;
using vane::host::AudioSession;
using vane::host::PcmData;

const char* const kNames[] = {"sound.wav", "sound.ogg", "sound.flac", "sound.mp3", "sound", "sound.aiff", "sound.WAV",
                              "sound.caf"};

struct Output {
  ALCdevice* device = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;
  std::vector<int16_t> samples;
};

// A loopback device the session hands to the player: mixing happens when
// the target asks, not on a clock.
Output& output() {
  static Output* made = [] {
    auto* out = new Output();
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    out->device = open ? open(nullptr) : nullptr;
    if (out->device) {
      out->render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(out->device, "alcRenderSamplesSOFT"));
      AudioSession::shared()->useDevice(out->device, {ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FORMAT_CHANNELS_SOFT,
                                                      ALC_STEREO_SOFT, ALC_FREQUENCY, 44100, 0});
    }
    out->samples.resize(4096 * 2);
    return out;
  }();
  return *made;
}

const std::string& folder() {
  static const std::string* made = [] {
    char pattern[] = "/tmp/fuzz-sound-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    return new std::string(dir);
  }();
  return *made;
}

std::string writeFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = folder() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  return path;
}

void checkDecoded(const PcmData& pcm) {
  if (pcm.bytes.empty()) std::abort();  // success means sound
  if (pcm.channels < 1 || pcm.channels > 2) std::abort();
  if (pcm.bitsPerSample != 8 && pcm.bitsPerSample != 16) std::abort();
  const size_t frameBytes = static_cast<size_t>(pcm.channels) * pcm.bitsPerSample / 8;
  if (pcm.bytes.size() % frameBytes != 0) std::abort();
  // Held for what was decoded, within the growth of one step.
  if (pcm.bytes.capacity() > 2 * pcm.bytes.size() + (size_t{1} << 20)) std::abort();
  unsigned sum = 0;
  for (uint8_t b : pcm.bytes) sum += b;
  (void)sum;
}

double timeFrom(uint8_t b) {
  switch (b % 8) {
    case 0: return std::nan("");
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -1.0;
    case 3: return 1e30;
    default: return (b >> 3) * 0.05;
  }
}

}  // namespace

// The decoder library leaves the Vorbis set-up it began behind when an Ogg
// file's headers turn out malformed during its open; the program cannot
// free it (the open answers no handle). Only that block is let go.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
  const int64_t loops = static_cast<int64_t>(data[1] % 4) - 1;  // -1 (for ever) to 2
  const size_t steps = std::min<size_t>(data[2] % 24, size - 3);
  const uint8_t* step = data + 3;
  const std::string path = writeFile(name, data + 3 + steps, size - 3 - steps);

  PcmData pcm;
  std::string error;
  if (AudioFile::decodePcm(path, &pcm, &error)) {
    checkDecoded(pcm);
  } else if (!pcm.bytes.empty()) {
    std::abort();  // a failure leaves nothing behind
  }

  if (data[1] & 0x80) return 0;
  Output& out = output();
  if (!out.device) return 0;
  AudioPlayer player;
  if (!player.open(path)) return 0;
  player.setNumberOfLoops(loops);
  for (size_t i = 0; i < steps; ++i) {
    const uint8_t b = step[i];
    switch (b % 9) {
      case 0: player.play(); break;
      case 1: player.prepareToPlay(); break;
      case 2: player.pump(); break;
      case 3: out.render(out.device, out.samples.data(), 4096); player.pump(); break;
      case 4: player.setCurrentTime(timeFrom(b >> 4 | b << 4)); break;
      case 5: player.pause(); break;
      case 6: player.stop(); break;
      case 7: player.setNumberOfLoops(static_cast<int64_t>(b >> 4) % 4 - 1); break;
      case 8: {
        const double at = player.currentTime();
        const double length = player.duration();
        if (!(at >= 0) || !(length >= 0)) std::abort();
        break;
      }
    }
  }
  return 0;
}
