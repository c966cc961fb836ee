#include "engine/platform/host/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <thread>

#include "engine/platform/host/HostError.h"

extern char** environ;

namespace vane {
namespace host {

namespace {

std::shared_ptr<UrlOpener::Backend>& currentBackend() {
  static std::shared_ptr<UrlOpener::Backend> backend = std::make_shared<UrlOpener::DesktopBackend>();
  return backend;
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool UrlOpener::isAllowed(const std::string& url) {
  size_t rest = 0;
  if (startsWithNoCase(url, "https://")) {
    rest = 8;
  } else if (startsWithNoCase(url, "mailto:")) {
    rest = 7;
  } else {
    return false;
  }
  if (url.size() == rest) return false;
  // A link is one word of printable characters; anything else was not
  // escaped and would reach the opener as something other than a link.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool UrlOpener::open(const std::string& url, std::string* error) {
  if (!isAllowed(url)) return fail(error, "refused to open \"" + url + "\": only https: and mailto: links are opened");
  return backend()->open(url, error);
}

void UrlOpener::setBackend(std::shared_ptr<Backend> backend) {
  currentBackend() = backend ? std::move(backend) : std::make_shared<DesktopBackend>();
}

std::shared_ptr<UrlOpener::Backend> UrlOpener::backend() { return currentBackend(); }

bool UrlOpener::DesktopBackend::open(const std::string& url, std::string* error) {
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return fail(error, "cannot start xdg-open: " + std::string(std::strerror(rc)));
  // The opener may outlive the call (it waits for a browser on some
  // desktops): reap it off the main thread so that no zombie stays.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

bool UrlOpener::RecordingBackend::open(const std::string& url, std::string* error) {
  if (!failWith.empty()) return fail(error, failWith);
  opened.push_back(url);
  return true;
}

}  // namespace host
}  // namespace vane
