/*
 * Finds an IIO accelerometer under a sysfs-style folder and turns its raw axis readings into
 * acceleration in g. find picks the first device folder, in natural order, that has raw and scale
 * files for all three axes. open reads each axis's scale, any offset and any mounting matrix once
 * and keeps them. Each read call then reads the three raw files, computes (raw + offset) * scale,
 * rotates the result by the matrix and converts it to g. A failed read reports Skipped with a
 * cause kept in _skipCause, or Gone, which also closes, when the device has vanished.
 */
#include "engine/platform/host/IioAccelerometer.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/foundation/EngineUtils.h"
#include "engine/platform/host/FileIO.h"

namespace vane {
namespace host {

namespace {

// Axis index 0 to 2 gives the letter used in sysfs names.
const char* const kAxes[3] = {"x", "y", "z"};

// stat follows symbolic links, so a link to a regular file counts.
bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// For example, axis 0 gives device/in_accel_x_raw.
std::string rawFile(const std::string& device, int axis) {
  return device + "/in_accel_" + kAxes[axis] + "_raw";
}

// The attribute of one axis when the device has it, else the shared one
// (empty when neither is there).
std::string attributeFile(const std::string& device, int axis, const char* name) {
  // For example, in_accel_x_scale is used if present, else in_accel_scale.
  const std::string own = device + "/in_accel_" + kAxes[axis] + "_" + name;
  if (isFile(own)) return own;
  const std::string shared = device + "/in_accel_" + name;
  return isFile(shared) ? shared : std::string();
}

// Every axis needs raw and scale files; offsets are optional.
bool hasAccelerometer(const std::string& device) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!isFile(rawFile(device, axis)) || attributeFile(device, axis, "scale").empty()) return false;
  }
  return true;
}

// Reads the start of a value file: a value is a few bytes, and a file far
// longer (a large file swapped in) is not one, however it begins. `cause`
// (when given) names the fault apart from what the file holds, so that a
// fault that stays is told once.
struct ValueRead {
  FileIO::ReadResult result = FileIO::ReadResult::OK;
  int errorNumber = 0;
};

bool readValue(const std::string& path, std::string* text, std::string* error, std::string* cause = nullptr,
               ValueRead* read = nullptr) {
  bool more = false;
  int errorNumber = 0;
  const char* kind = "";
  const FileIO::ReadResult result =
      FileIO::readFilePrefix(path, IioAccelerometer::kMaxValueBytes, text, &more, &errorNumber, &kind);
  // Filled before any check, so the caller sees the result and errno even when reading succeeded.
  if (read) *read = ValueRead{result, errorNumber};
  if (result == FileIO::ReadResult::NOT_A_FILE) {
    *error = path + " is " + kind + ", not a regular file; it is not read";
    // Cause strings name the path and the fault but not the file's contents, so a repeated fault
    // gives the same string.
    if (cause) *cause = "kind " + path + " " + kind;
    return false;
  }
  if (result != FileIO::ReadResult::OK) {
    *error = "cannot read " + path + ": " + std::strerror(errorNumber);
    if (cause) *cause = "read " + path + " " + std::to_string(errorNumber);
    return false;
  }
  // more means the file holds more than kMaxValueBytes bytes.
  if (more) {
    *error = path + " is longer than " + std::to_string(IioAccelerometer::kMaxValueBytes) + " bytes: not a value";
    if (cause) *cause = "long " + path;
    return false;
  }
  return true;
}

// Reads and parses one number file; `error` names the file and the fault.
bool readNumber(const std::string& path, double* value, std::string* error, std::string* cause = nullptr,
                ValueRead* read = nullptr) {
  std::string text;
  if (!readValue(path, &text, error, cause, read)) return false;
  if (!IioAccelerometer::parseNumber(text, value)) {
    *error = path + " does not hold a number: \"" + trimBlanks(text).substr(0, 40) + "\"";
    if (cause) *cause = "number " + path;
    return false;
  }
  return true;
}

}  // namespace

std::string IioAccelerometer::defaultRoot() {
  // A non-empty VANE_IIO_ROOT replaces the default sysfs folder.
  const char* root = std::getenv("VANE_IIO_ROOT");
  return root && *root ? std::string(root) : std::string("/sys/bus/iio/devices");
}

std::string IioAccelerometer::find(const std::string& root) {
  DIR* folder = opendir(root.c_str());
  if (!folder) return std::string();
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    // Skips every dot entry, including "." and "..".
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(folder);
  // Natural order, so iio:device2 comes before iio:device10.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Shorter names first: "iio:device2" has 11 characters and "iio:device10" has 12.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (const std::string& name : names) {
    const std::string device = root + "/" + name;
    if (hasAccelerometer(device)) return device;
  }
  return std::string();
}

bool IioAccelerometer::open(const std::string& root, std::string* error) {
  close();
  const std::string device = find(root);
  if (device.empty()) {
    *error = "no accelerometer under " + root;
    return false;
  }
  // Values go into locals, so a failure part way leaves the instance closed with _device empty.
  double scale[3];
  double offset[3] = {0, 0, 0};
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int axis = 0; axis < 3; ++axis) {
    if (!readNumber(attributeFile(device, axis, "scale"), &scale[axis], error)) return false;
    const std::string offsetFile = attributeFile(device, axis, "offset");
    if (!offsetFile.empty() && !readNumber(offsetFile, &offset[axis], error)) return false;
  }
  // The first name that exists is used; with neither, the identity matrix stays.
  for (const char* name : {"in_accel_mount_matrix", "mount_matrix"}) {
    const std::string path = device + "/" + name;
    if (!isFile(path)) continue;
    std::string text;
    std::string why;
    if (!readValue(path, &text, &why) || !parseMatrix(text, matrix)) {
      // Axes turned the wrong way would be worse than no samples.
      *error = path + " is not a mounting matrix";
      return false;
    }
    break;
  }
  std::copy(scale, scale + 3, _scale);
  std::copy(offset, offset + 3, _offset);
  std::copy(matrix, matrix + 9, _matrix);
  // Set last: a non-empty _device is what read takes as open.
  _device = device;
  return true;
}

IioAccelerometer::Result IioAccelerometer::read(AccelerationInG* out, std::string* detail) {
  // Cleared on each call, so the cause names only this call's fault.
  _skipCause.clear();
  if (_device.empty()) return Result::Gone;
  double sensor[3];
  for (int axis = 0; axis < 3; ++axis) {
    const std::string path = rawFile(_device, axis);
    double raw;
    std::string error;
    ValueRead read;
    if (!readNumber(path, &raw, &error, &_skipCause, &read)) {
      // Unplugged, the folder goes; unbound, its files answer "no such device".
      const bool gone = read.result == FileIO::ReadResult::MISSING ||
                        (read.result == FileIO::ReadResult::FAILED &&
                         (read.errorNumber == ENODEV || read.errorNumber == ENXIO || !isFolder(_device)));
      if (gone) {
        if (detail) *detail = _device + " is gone";
        _skipCause.clear();
        close();
        return Result::Gone;
      }
      if (detail) *detail = error;
      return Result::Skipped;
    }
    // For example, raw 1032 with offset 0 and scale 0.0095 gives 9.804 m/s²; after the identity
    // matrix, below it becomes -9.804 / 9.80665, about -1.0 g.
    sensor[axis] = (raw + _offset[axis]) * _scale[axis];
  }
  double device[3];
  for (int row = 0; row < 3; ++row) {
    // Row-major matrix times the sensor vector.
    device[row] = _matrix[row * 3] * sensor[0] + _matrix[row * 3 + 1] * sensor[1] + _matrix[row * 3 + 2] * sensor[2];
  }
  // Readings near the largest double, an offset or a matrix that takes them
  // there, overflow: such a sample says nothing about the device.
  if (!std::isfinite(device[0]) || !std::isfinite(device[1]) || !std::isfinite(device[2])) {
    if (detail) *detail = "the reading overflows once scaled, offset and turned: not a sample";
    _skipCause = "overflow";
    return Result::Skipped;
  }
  out->x = -device[0] / kStandardGravity;
  out->y = -device[1] / kStandardGravity;
  out->z = -device[2] / kStandardGravity;
  return Result::Sample;
}

bool IioAccelerometer::parseNumber(const std::string& text, double* value) {
  const std::string number = trimBlanks(text);
  // Blank text is not a number.
  if (number.empty()) return false;
  const char* begin = number.data();
  const char* end = begin + number.size();
  // from_chars takes no plus sign; "+-3" stays refused.
  if (*begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  double parsed;
  const std::from_chars_result result = std::from_chars(begin, end, parsed);
  // The whole text must be consumed, and infinity or NaN, which from_chars accepts, is refused.
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

// Expects "a, b, c; d, e, f; g, h, i"; the last cell of a row or the last row takes the rest, so
// an extra separator makes its cell fail to parse.
bool IioAccelerometer::parseMatrix(const std::string& text, double matrix[9]) {
  double parsed[9];
  size_t start = 0;
  const std::string body = trimBlanks(text);
  for (int row = 0; row < 3; ++row) {
    const size_t rowEnd = row < 2 ? body.find(';', start) : body.size();
    if (rowEnd == std::string::npos) return false;
    const std::string rowText = body.substr(start, rowEnd - start);
    size_t cell = 0;
    for (int column = 0; column < 3; ++column) {
      const size_t cellEnd = column < 2 ? rowText.find(',', cell) : rowText.size();
      if (cellEnd == std::string::npos) return false;
      if (!parseNumber(rowText.substr(cell, cellEnd - cell), &parsed[row * 3 + column])) return false;
      cell = cellEnd + 1;
    }
    start = rowEnd + 1;
  }
  // The output is written only when all nine cells parsed.
  std::copy(parsed, parsed + 9, matrix);
  return true;
}

}  // namespace host
}  // namespace vane
