#pragma once
// Hands store, rating and mail links to the desktop's opener. Only "https:"
// and "mailto:" links are accepted; the opener is started with an argument
// list, never through a shell, so no character of a link can become a
// command. Tests put a recording backend in place of the real one.
#include <memory>
#include <string>
#include <vector>

namespace vane {
namespace host {

class UrlOpener {
 public:
  class Backend {
   public:
    virtual ~Backend() = default;
    // Opens an already checked link; false with a message when it cannot.
    virtual bool open(const std::string& url, std::string* error) = 0;
  };

  // Starts "xdg-open <url>" and does not wait for it (the child is reaped
  // in the background); fails when the program cannot be started.
  class DesktopBackend : public Backend {
   public:
    bool open(const std::string& url, std::string* error) override;
  };

  // Keeps every link it is given, in order, and opens nothing.
  class RecordingBackend : public Backend {
   public:
    bool open(const std::string& url, std::string* error) override;
    std::vector<std::string> opened;
    // Makes every later open fail with this message (tests of the failure path).
    std::string failWith;
  };

  // Checks the link and hands it to the backend. False with a message for a
  // link of another scheme, one holding blanks or control characters, or
  // one the backend could not open.
  static bool open(const std::string& url, std::string* error);

  // Whether `url` is a link this opener accepts.
  static bool isAllowed(const std::string& url);

  // Null puts the desktop backend back.
  static void setBackend(std::shared_ptr<Backend> backend);
  static std::shared_ptr<Backend> backend();
};

}  // namespace host
}  // namespace vane
