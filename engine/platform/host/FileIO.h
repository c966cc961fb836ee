#pragma once
// Whole-file reads and atomic writes, the one way the engine does either.
// An atomic write goes to a temporary file beside the target (the target's
// name plus ".XXXXXX"), is flushed to disk, renamed over the target, and the
// folder is flushed too, so after a crash the target holds the old bytes or
// the new ones, never a mix. Uses nothing but the C library and the engine's
// log, so every layer above the log may call it.
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

namespace vane {
namespace host {
namespace FileIO {

enum class ReadResult { OK, MISSING, NOT_A_FILE, FAILED };

// Opens the regular file at `path` for reading into `fd` (-1 unless OK; the
// caller closes it). Anything but a regular file is refused as readFilePrefix
// refuses it, without waiting and without a log line.
ReadResult openForReading(const std::string& path, int* fd, int* error = nullptr, const char** kind = nullptr);
// Reads the regular file at `path` whole into `out` (replaced). `error` gets
// errno of a failure when given. Anything but a regular file is NOT_A_FILE
// (error EISDIR for a folder, EINVAL for the others), found without waiting:
// a FIFO there never blocks the read. A FIFO, device or socket is logged.
ReadResult readWholeFile(const std::string& path, std::string* out, int* error = nullptr);
// Reads at most the first `limit` bytes of the regular file at `path` into
// `out` (replaced), however large the file is; `more` (when given) says
// whether it holds more. Refuses what readWholeFile refuses, the same way,
// but logs nothing: `kind` (when given) names what was found instead ("a
// FIFO", "a device", "a socket", "a folder"), for the caller to say.
ReadResult readFilePrefix(const std::string& path, size_t limit, std::string* out, bool* more = nullptr,
                          int* error = nullptr, const char** kind = nullptr);
// Whether readWholeFile has logged its refusal itself (a FIFO, device or
// socket), so that a caller does not say it a second time.
inline bool refusalLogged(ReadResult result, int error) { return result == ReadResult::NOT_A_FILE && error != EISDIR; }

// Writes through `write` (which answers whether it wrote everything) and
// puts the result in place. `mode` is the new file's permission bits before
// the umask. On failure the temporary file is removed, the target is left
// as it was, and `error` (when given) says what went wrong.
bool writeAtomically(const std::string& path, const std::function<bool(std::FILE*)>& write, unsigned mode,
                     std::string* error = nullptr);
bool writeAtomically(const std::string& path, const std::string& bytes, unsigned mode, std::string* error = nullptr);

// Writes all of `bytes` to the open descriptor `fd`, going on after an
// interrupted or partial write; false when a write fails or makes no progress.
bool writeAll(int fd, const std::string& bytes);

// The temporary files writeAtomically makes for `path` end with this many
// characters after the target's name (a dot and six letters or digits).
constexpr size_t kTemporarySuffixLength = 7;

}  // namespace FileIO
}  // namespace host
}  // namespace vane
