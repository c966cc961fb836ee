#pragma once
// Tells the player something: a message box over the game's window when one
// is open, a log line otherwise (headless runs and tests). Every message is
// logged either way, so a run's log tells what the player was shown.
#include <functional>
#include <string>

namespace vane {
namespace host {

class MessageBox {
 public:
  // Blocks until the player closes the box (there is one button, "OK").
  static void show(const std::string& title, const std::string& text);

  // Tests watch the messages here; null puts the window/log path back.
  using Sink = std::function<void(const std::string& title, const std::string& text)>;
  static void setSink(Sink sink);
};

}  // namespace host
}  // namespace vane
