#pragma once
// Sound fixtures: small generated sound files, and an OpenAL loopback device
// whose mixed output a test renders and reads back sample by sample.
#include <AL/alc.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vane {
namespace test {

struct Tone {
  int channels = 1;
  int subtype = 0;  // a libsndfile PCM subtype; 0 means 16-bit
  int majorFormat = 0;  // a libsndfile container; 0 means WAV
  int frequency = 44100;
  int frames = 4410;
  double toneHz = 441.0;
  double amplitude = 0.5;
};

// Writes a sine tone; answers whether the file was written.
bool writeTone(const std::string& path, const Tone& tone);

// A loopback device that the audio session hands to every context made
// while it lives: 16-bit stereo at 44.1 kHz.
class LoopbackOutput {
 public:
  LoopbackOutput();
  ~LoopbackOutput();
  LoopbackOutput(const LoopbackOutput&) = delete;
  LoopbackOutput& operator=(const LoopbackOutput&) = delete;

  bool ok() const { return _device != nullptr; }
  // Mixes the next `frames` frames of every context on the device; the
  // left channel's samples.
  std::vector<int16_t> render(int frames);

  static constexpr int kRate = 44100;

 private:
  ALCdevice* _device = nullptr;
};

// Below this root mean square a 16-bit signal is silent: the mixer's
// dither alone stays well under it.
constexpr double kSilentRms = 30.0;

// Root mean square of samples [from, to).
double rms(const std::vector<int16_t>& samples, size_t from, size_t to);
inline double rms(const std::vector<int16_t>& samples) { return rms(samples, 0, samples.size()); }

}  // namespace test
}  // namespace vane
