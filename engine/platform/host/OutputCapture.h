#pragma once
// Catches what is written to the process's standard output and error for a
// while (at file-descriptor level, so libraries writing straight to them
// are caught too) and puts them back afterwards. Used around calls into
// libraries that print their own diagnostics for a condition the caller
// reports in its own words.
//
// The descriptors are the process's: anything another thread writes in the
// meantime is caught as well, and goes where the caller sends the caught
// text. Keep the span short.
#include <string>

namespace vane {
namespace host {

class OutputCapture {
 public:
  // Starts catching both streams; where a stream cannot be caught it is left
  // as it is.
  OutputCapture();
  // Puts the streams back, dropping whatever was caught and not taken.
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Puts the streams back (once) and answers what was written to each.
  struct Caught {
    std::string out;
    std::string err;
  };
  Caught finish();

 private:
  struct Stream {
    int fd = -1;      // the descriptor caught (1 or 2)
    int saved = -1;   // a copy of what it was
    int catcher = -1; // the unnamed file that catches it
  };
  static void start(Stream* stream, int fd);
  static std::string stop(Stream* stream);

  Stream _out;
  Stream _err;
  bool _finished = false;
};

}  // namespace host
}  // namespace vane
