/*
 * Writes sine tones with libsndfile and opens an OpenAL loopback device that the host audio
 * session uses for new contexts. render mixes a block and keeps its left channel, and rms measures
 * that block's level against the silence threshold.
 */
#include "support/AudioTestSupport.h"

#include <AL/alext.h>
#include <sndfile.h>

#include <cmath>

#include "engine/platform/host/AudioSession.h"

namespace vane {
namespace test {

bool writeTone(const std::string& path, const Tone& tone) {
  SF_INFO info{};
  info.samplerate = tone.frequency;
  info.channels = tone.channels;
  // Zero fields fall back to a WAV container and 16-bit PCM.
  info.format = (tone.majorFormat ? tone.majorFormat : SF_FORMAT_WAV) | (tone.subtype ? tone.subtype : SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<double> samples(static_cast<size_t>(tone.frames) * tone.channels);
  for (int i = 0; i < tone.frames; ++i) {
    // With the defaults, a 441 Hz tone at 44100 Hz repeats every 100 frames; each frame's value
    // goes to every interleaved channel.
    const double v = tone.amplitude * std::sin(2 * M_PI * tone.toneHz * i / tone.frequency);
    for (int c = 0; c < tone.channels; ++c) samples[static_cast<size_t>(i) * tone.channels + c] = v;
  }
  const sf_count_t wrote = sf_writef_double(file, samples.data(), tone.frames);
  sf_close(file);
  // A short write counts as failure.
  return wrote == tone.frames;
}

LoopbackOutput::LoopbackOutput() {
  // Without the loopback extension, or if opening fails, _device stays null and ok() answers
  // false.
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  if (!open) return;
  _device = open(nullptr);
  if (!_device) return;
  // A zero-terminated attribute list: 16-bit samples, stereo, at kRate.
  host::AudioSession::shared()->useDevice(
      _device, {ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FREQUENCY, kRate, 0});
}

LoopbackOutput::~LoopbackOutput() {
  // The session lets go of the device before it is closed.
  host::AudioSession::shared()->useDevice(nullptr, {});
  if (_device) alcCloseDevice(_device);
}

std::vector<int16_t> LoopbackOutput::render(int frames) {
  std::vector<int16_t> stereo(static_cast<size_t>(frames) * 2);
  auto renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(_device, "alcRenderSamplesSOFT"));
  renderSamples(_device, stereo.data(), frames);
  std::vector<int16_t> left(static_cast<size_t>(frames));
  // Samples interleave left and right, so the even indexes are the left channel.
  for (int i = 0; i < frames; ++i) left[i] = stereo[static_cast<size_t>(i) * 2];
  return left;
}

double rms(const std::vector<int16_t>& samples, size_t from, size_t to) {
  // `to` is clipped to the size, and an empty range yields 0.
  if (to > samples.size()) to = samples.size();
  if (from >= to) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

}  // namespace test
}  // namespace vane
