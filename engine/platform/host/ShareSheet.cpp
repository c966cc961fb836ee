/*
 * Copies an image file's bytes into the pictures folder under a name built from a stem, the local
 * time and a counter, creating the file exclusively so no existing file is overwritten. share
 * saves under a fixed stem, then shows the text and the saved path in a message box. Every failure
 * returns false through fail with a message naming the path.
 */
#include "engine/platform/host/ShareSheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "engine/platform/host/FileIO.h"
#include "engine/platform/host/HostError.h"
#include "engine/platform/host/MessageBox.h"
#include "engine/platform/host/Paths.h"

namespace vane {
namespace host {

bool ShareSheet::savePicture(const std::string& imagePath, const std::string& stem, std::string* savedPath,
                             std::string* error) {
  // The stem names a file in the pictures folder, never a way out of it.
  if (stem.empty() || stem.find('/') != std::string::npos || stem.find("..") != std::string::npos ||
      stem.find('\0') != std::string::npos) {
    return fail(error, "\"" + stem + "\" is no plain name for a picture");
  }
  std::ifstream in(imagePath, std::ios::binary);
  if (imagePath.empty() || !in) return fail(error, "the picture \"" + imagePath + "\" cannot be read");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string picture = bytes.str();
  // An empty image is refused before anything is created in the pictures folder.
  if (picture.empty()) return fail(error, "the picture \"" + imagePath + "\" is empty");

  const std::string dir = Paths::picturesDir();
  if (dir.empty()) return fail(error, "no pictures folder can be named or created");

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // Local time to the second; two saves in the same second differ only by the counter below.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = dir + "/" + stem + "-" + stamp;

  // Tries base.png, then base-2.png up to base-999.png; EEXIST moves on to the next name, any
  // other open error ends the save.
  for (int n = 1; n < 1000; ++n) {
    const std::string path = base + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".png";
    // O_EXCL: a picture the player already has is never replaced.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(error, "cannot create " + path + ": " + std::strerror(errno));
    }
    const bool written = FileIO::writeAll(fd, picture);
    // errno is kept before close, which may overwrite it; a failed write reports its own error, a
    // failed close reports the close's.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      ::unlink(path.c_str());
      return fail(error, "cannot write " + path + ": " + std::strerror(written ? errno : writeErrno));
    }
    if (savedPath) *savedPath = path;
    return true;
  }
  return fail(error, "no free name for the picture in " + dir);
}

bool ShareSheet::share(const std::string& text, const std::string& imagePath, std::string* savedPath,
                       std::string* error) {
  std::string saved;
  if (!savePicture(imagePath, "Dotvane", &saved, error)) return false;
  if (savedPath) *savedPath = saved;
  MessageBox::show("Share", text + "\n\nThe picture is saved as " + saved);
  return true;
}

}  // namespace host
}  // namespace vane
