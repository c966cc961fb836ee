#include "engine/platform/host/AudioFile.h"

#include <sndfile.h>
#include <strings.h>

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

// A PCM file of 8 or 16 bits per sample, copied without conversion of its
// sample width.
bool readStored(SNDFILE* file, const SF_INFO& info, PcmData* out, std::string* error) {
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  int bits = 0;
  if (subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_S8) {
    bits = 8;
  } else if (subtype == SF_FORMAT_PCM_16) {
    bits = 16;
  } else {
    return fail(error, "only 8- or 16-bit linear PCM is read from this file type");
  }
  out->channels = info.channels;
  out->bitsPerSample = bits;
  out->frequency = info.samplerate;
  const int64_t samples = static_cast<int64_t>(info.frames) * info.channels;
  if (bits == 16) {
    out->bytes.assign(static_cast<size_t>(samples) * 2, 0);
    const sf_count_t got = sf_readf_short(file, reinterpret_cast<short*>(out->bytes.data()), info.frames);
    out->bytes.resize(static_cast<size_t>(got) * info.channels * 2);
    return true;
  }
  // 8-bit output is unsigned; libsndfile hands out at least 16 bits, whose
  // high byte is the sample.
  std::vector<short> wide(static_cast<size_t>(samples));
  const sf_count_t got = sf_readf_short(file, wide.data(), info.frames);
  const size_t n = static_cast<size_t>(got) * info.channels;
  out->bytes.resize(n);
  for (size_t i = 0; i < n; ++i) out->bytes[i] = static_cast<uint8_t>((wide[i] >> 8) + 128);
  return true;
}

}  // namespace

bool AudioFile::decodePcm(const std::string& path, PcmData* out, std::string* error) {
  *out = PcmData();
  SF_INFO info{};
  SndCloser file{sf_open(path.c_str(), SFM_READ, &info)};
  if (!file.file) return fail(error, path + ": " + sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > 2) return fail(error, path + ": more than two channels");
  if (info.frames < 0 || info.frames > (int64_t{1} << 31) / 4) return fail(error, path + ": too long for one buffer");
  if (takenAsStored(path)) return readStored(file.file, info, out, error);
  out->channels = info.channels;
  out->bitsPerSample = 16;
  out->frequency = info.samplerate;
  out->bytes.assign(static_cast<size_t>(info.frames) * info.channels * 2, 0);
  const sf_count_t got = sf_readf_short(file.file, reinterpret_cast<short*>(out->bytes.data()), info.frames);
  if (got < 0 || sf_error(file.file) != SF_ERR_NO_ERROR) {
    *out = PcmData();
    return fail(error, path + ": read error");
  }
  out->bytes.resize(static_cast<size_t>(got) * info.channels * 2);
  return true;
}

AudioFile::~AudioFile() { close(); }

bool AudioFile::open(const std::string& path, std::string* error) {
  close();
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return fail(error, path + ": " + sf_strerror(nullptr));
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
