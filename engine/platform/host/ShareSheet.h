#pragma once
// Sharing a picture with a text. Nothing leaves the machine: the picture is
// copied into the user's pictures folder under a name of its own, and the
// player is told where it went, with the text.
#include <string>

namespace vane {
namespace host {

class ShareSheet {
 public:
  // Copies the picture at `imagePath` into the pictures folder and shows
  // where, with `text`. False with a message (and nothing shown) when the
  // picture is missing, empty or cannot be copied.
  static bool share(const std::string& text, const std::string& imagePath, std::string* savedPath,
                    std::string* error);

  // Copies `imagePath` into the pictures folder as "<stem>-<date>-<time>.png"
  // ("-2", "-3"... added when that name is taken); never replaces a file.
  // A stem that is empty or holds a "/" or ".." is refused.
  static bool savePicture(const std::string& imagePath, const std::string& stem, std::string* savedPath,
                          std::string* error);
};

}  // namespace host
}  // namespace vane
