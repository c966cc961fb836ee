#include "engine/platform/host/AudioFile.h"

#include <sndfile.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/platform/host/FileIO.h"
#include "engine/platform/host/HostError.h"

namespace vane {
namespace host {
namespace {

bool takenAsStored(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return true;
  return strcasecmp(path.c_str() + dot + 1, "wav") == 0;
}

struct SndCloser {
  SNDFILE* file;
  ~SndCloser() {
    if (file) sf_close(file);
  }
};

// Reads up to `frames` frames of 16-bit samples into `out` (native-endian
// int16 bytes), growing it with what is actually decoded: a header may claim
// far more than the file holds. False on a read error.
bool readGrowing(SNDFILE* file, int64_t frames, int channels, std::vector<uint8_t>* out) {
  constexpr int64_t kStepFrames = 1 << 16;
  const size_t frameBytes = static_cast<size_t>(channels) * 2;
  int64_t have = 0;
  while (have < frames) {
    const int64_t want = std::min(kStepFrames, frames - have);
    out->resize(static_cast<size_t>(have + want) * frameBytes);
    const sf_count_t got = sf_readf_short(file, reinterpret_cast<short*>(out->data() + have * frameBytes), want);
    if (got < 0 || sf_error(file) != SF_ERR_NO_ERROR) return false;
    have += got;
    if (got < want) break;
  }
  out->resize(static_cast<size_t>(have) * frameBytes);
  out->shrink_to_fit();
  return true;
}

// The sample width a file taken as stored keeps: 8 or 16 bits of linear
// PCM; 0 for any other encoding.
int storedBits(const SF_INFO& info) {
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  if (subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_S8) return 8;
  if (subtype == SF_FORMAT_PCM_16) return 16;
  return 0;
}

// 16-bit samples to unsigned 8-bit ones: libsndfile hands out at least 16
// bits, whose high byte is the sample. In place: sample i is read before
// byte i is written.
void narrowTo8Bits(std::vector<uint8_t>* bytes) {
  const size_t n = bytes->size() / 2;
  for (size_t i = 0; i < n; ++i) {
    int16_t sample = 0;
    std::memcpy(&sample, bytes->data() + i * 2, 2);
    (*bytes)[i] = static_cast<uint8_t>((sample >> 8) + 128);
  }
  bytes->resize(n);
  bytes->shrink_to_fit();
}

// Opens a sound file that is a regular file, and nothing else: a FIFO, a
// device or a folder where a sound is expected is refused before it is read
// (a FIFO without a writer would block the caller for good). The kind is
// checked on the descriptor the file is then read from.
SNDFILE* openRegular(const std::string& path, SF_INFO* info, std::string* error) {
  int fd = -1;
  int why = 0;
  const char* kind = "";
  switch (FileIO::openForReading(path, &fd, &why, &kind)) {
    case FileIO::ReadResult::OK: break;
    case FileIO::ReadResult::NOT_A_FILE:
      fail(error, path + " is " + kind + ", not a regular file");
      return nullptr;
    default:
      fail(error, path + ": " + std::strerror(why));
      return nullptr;
  }
  // The file owns the descriptor from here, also when the open fails.
  SNDFILE* file = sf_open_fd(fd, SFM_READ, info, SF_TRUE);
  if (!file) fail(error, path + ": " + sf_strerror(nullptr));
  return file;
}

}  // namespace

bool AudioFile::decodePcm(const std::string& path, PcmData* out, std::string* error) {
  *out = PcmData();
  SF_INFO info{};
  SndCloser file{openRegular(path, &info, error)};
  if (!file.file) return false;
  if (info.channels < 1 || info.channels > 2) return fail(error, path + ": more than two channels");
  if (info.frames < 0 || info.frames > (int64_t{1} << 31) / 4) return fail(error, path + ": too long for one buffer");
  // A stored file keeps its sample width; any other is decoded to 16 bits.
  const int bits = takenAsStored(path) ? storedBits(info) : 16;
  if (bits == 0) return fail(error, "only 8- or 16-bit linear PCM is read from this file type");
  PcmData pcm;
  pcm.channels = info.channels;
  pcm.bitsPerSample = bits;
  pcm.frequency = info.samplerate;
  if (!readGrowing(file.file, info.frames, info.channels, &pcm.bytes)) return fail(error, path + ": read error");
  if (pcm.bytes.empty()) return fail(error, path + ": no sound could be decoded");
  if (bits == 8) narrowTo8Bits(&pcm.bytes);
  *out = std::move(pcm);
  return true;
}

AudioFile::~AudioFile() { close(); }

bool AudioFile::open(const std::string& path, std::string* error) {
  close();
  SF_INFO info{};
  SNDFILE* file = openRegular(path, &info, error);
  if (!file) return false;
  if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
    sf_close(file);
    return fail(error, path + ": more than two channels");
  }
  _file = file;
  _channels = info.channels;
  _sampleRate = info.samplerate;
  _frames = info.frames;
  return true;
}

void AudioFile::close() {
  if (_file) sf_close(_file);
  _file = nullptr;
  _channels = 0;
  _sampleRate = 0;
  _frames = 0;
}

int64_t AudioFile::readFrames(int16_t* out, int64_t count) {
  if (!_file || count <= 0) return 0;
  const sf_count_t got = sf_readf_short(_file, out, count);
  return got < 0 ? 0 : got;
}

bool AudioFile::seek(int64_t frame) {
  if (!_file) return false;
  return sf_seek(_file, frame, SEEK_SET) >= 0;
}

}  // namespace host
}  // namespace vane
