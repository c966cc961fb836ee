#pragma once
// The host's smaller services for fuzz_shell, each against files in the
// run's own folder: the surfaces' own answers and screen file, the surface
// settings the environment gives, a preferences store and the engine's user
// defaults, pictures shared, and an accelerometer device as sysfs lays one
// out (its readings rewritten by the input: numbers, junk, a file too long,
// a file gone), read both by the dispatcher's timer and directly.
//
// Books: a value stored reads back until removed; a picture shared lands in
// the pictures folder; the device found is the one laid out while its files
// are whole, and a sample is finite.
#include <cstdint>
#include <functional>
#include <string>

namespace vane {
class VNEAGLView;
}

class ShellHost {
 public:
  // Makes the run's folder and points the process's folders (home, the XDG
  // ones, the accelerometer's root) into it: call before anything reads them.
  explicit ShellHost(std::function<void(const char*)> fail);
  ShellHost(const ShellHost&) = delete;
  ShellHost& operator=(const ShellHost&) = delete;

  void call(uint8_t b, uint8_t c, vane::VNEAGLView* view);
  // Between inputs: the device's files as first laid out.
  void clear();
  const std::string& folder() const { return _folder; }

 private:
  void surface(uint8_t c, vane::VNEAGLView* view);
  void mirrored(uint8_t c);
  void preferences(uint8_t c);
  void defaults(uint8_t c);
  void pictures(uint8_t c);
  void reading(uint8_t c);
  // The rest: images encoded, the pictures folder, the analytics kit's
  // delegates, clocks and links, movies, the share panel.
  void odds(uint8_t c);
  void layDevice();

  std::function<void(const char*)> _fail;
  std::string _folder;
  std::string _device;  // the accelerometer's folder
};
