#pragma once
// An accelerometer among Linux's industrial-I/O devices, read through
// sysfs: a device folder with raw x, y and z readings and their scale
// (shared, in_accel_scale, or per axis, in_accel_<axis>_scale), where present
// an offset (shared or per axis) and a mounting matrix (in_accel_mount_matrix
// or mount_matrix). A reading becomes ((raw + offset) x scale) in m/s^2,
// turned by the matrix into the device's axes, and is handed back in g the
// way a phone gives it: a device lying still face up reads (0, 0, -1)
// where the sensor says +9.8 m/s^2 along z, so the value is negated.
// Reads on the calling thread, a few small files per sample, and never more
// than the start of any of them.
#include <cstddef>
#include <string>

namespace vane {
namespace host {

struct AccelerationInG {
  double x = 0;
  double y = 0;
  double z = 0;
};

class IioAccelerometer {
 public:
  static constexpr double kStandardGravity = 9.80665;  // m/s^2 in one g
  // Most bytes read of a value file (a number, a mounting matrix); one
  // longer holds no value and is not read further.
  static constexpr size_t kMaxValueBytes = 256;

  // The folder the devices are looked for in: VANE_IIO_ROOT when set and
  // not empty, else /sys/bus/iio/devices.
  static std::string defaultRoot();
  // The first device folder under `root` (by name) that has the three raw
  // readings and a scale for each axis; empty when there is none.
  static std::string find(const std::string& root);

  // Opens the first device find() gives: its scale, offset and matrix are
  // read here, once. False, with `error` saying why, when there is no device
  // or one of those does not parse.
  bool open(const std::string& root, std::string* error);
  void close() { _device.clear(); }
  bool isOpen() const { return !_device.empty(); }
  const std::string& device() const { return _device; }

  enum class Result {
    Sample,  // `out` holds a new sample
    Skipped,  // a reading did not parse or could not be read this time; `out` is untouched
    Gone,  // the device is no longer there; the accelerometer is closed
  };
  // Reads one sample. `detail` (when given) says what was skipped or gone.
  // A FIFO or a device in place of a value file, a value file longer than
  // kMaxValueBytes, a value that does not parse and a reading that overflows
  // (not finite once offset, scaled and turned) are skipped.
  Result read(AccelerationInG* out, std::string* detail = nullptr);
  // Why the last read skipped, apart from what the file held (the same
  // fault on the same file gives the same text); empty after a sample.
  const std::string& skipCause() const { return _skipCause; }

  // A mounting matrix as sysfs writes it: "a, b, c; d, e, f; g, h, i", rows
  // first. False (and `matrix` untouched) unless it is nine numbers so laid out.
  static bool parseMatrix(const std::string& text, double matrix[9]);
  // A decimal number alone on its line (surrounding blanks and the line end
  // allowed), in the C locale whatever the process's locale is.
  static bool parseNumber(const std::string& text, double* value);

 private:
  std::string _device;
  double _scale[3] = {1, 1, 1};
  double _offset[3] = {0, 0, 0};
  double _matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::string _skipCause;
};

}  // namespace host
}  // namespace vane
