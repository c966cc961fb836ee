#pragma once
// Decoding sound files (WAV, MP3, OGG and whatever else libsndfile reads).
//
// Two ways in, as effects and music need them:
// - decodePcm reads a whole file into one PCM block for an OpenAL buffer. A
//   ".wav" file (or a file without extension) must already be linear PCM of
//   8 or 16 bits with one or two channels and is taken as it stands; any
//   other file is decoded to 16-bit samples. More than two channels, or a
//   WAV of another sample width, is refused.
// - An open AudioFile streams 16-bit frames for the music player.
// Both read regular files only: a FIFO, a device or a folder is refused
// before anything reads it, without waiting for a writer.
#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace vane {
namespace host {

struct PcmData {
  std::vector<uint8_t> bytes;  // unsigned 8-bit or native-endian signed 16-bit samples, interleaved
  int channels = 0;
  int bitsPerSample = 0;  // 8 or 16
  int frequency = 0;      // Hz
};

class AudioFile {
 public:
  // The whole file as PCM; false (with a reason) when it cannot be read or
  // its format is refused.
  static bool decodePcm(const std::string& path, PcmData* out, std::string* error = nullptr);

  AudioFile() = default;
  ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  // Opens a file for streaming; refuses more than two channels.
  bool open(const std::string& path, std::string* error = nullptr);
  void close();
  bool isOpen() const { return _file != nullptr; }
  int channels() const { return _channels; }
  int sampleRate() const { return _sampleRate; }
  int64_t frames() const { return _frames; }
  // Reads up to `count` frames of 16-bit samples; answers the frames read
  // (0 at the end of the file).
  int64_t readFrames(int16_t* out, int64_t count);
  // Moves to a frame; false when the file cannot seek there.
  bool seek(int64_t frame);

 private:
  SNDFILE* _file = nullptr;
  int _channels = 0;
  int _sampleRate = 0;
  int64_t _frames = 0;
};

}  // namespace host
}  // namespace vane
