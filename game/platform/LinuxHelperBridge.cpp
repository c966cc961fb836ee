/*
 * Opens the store pages and the feedback mail through the URL opener, using links read from the
 * service settings. It also posts the share request for the platform shell, shows alerts and tests
 * the first preferred language. An unset setting, or a link that fails to open, is logged with the
 * reason and reported as false.
 */
#include "game/platform/LinuxHelperBridge.h"

#include <cstring>

#include "engine/foundation/Log.h"
#include "engine/platform/host/Locale.h"
#include "engine/platform/host/MessageBox.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/ServiceSettings.h"
#include "engine/platform/host/UrlOpener.h"

namespace {

// The store pages and the feedback mail all end here; the opener's error text goes into the log
// line.
bool openUrl(const std::string& url, const char* what) {
  std::string error;
  if (vane::host::UrlOpener::open(url, &error)) return true;
  vane::log("cannot open the %s: %s", what, error.c_str());
  return false;
}

}  // namespace

LinuxHelperBridge* LinuxHelperBridge::getInstance() {
  static LinuxHelperBridge* instance = new LinuxHelperBridge();  // lives as long as the process
  return instance;
}

// An empty value counts as not set, and the log line names both the key and the settings file so
// the player can add it.
bool LinuxHelperBridge::openSetting(const char* key, const char* what) {
  const std::string url = vane::host::ServiceSettings::get().getString(key);
  if (url.empty()) {
    vane::log("the %s is not set: put an https: link under \"%s\" in %s", what, key,
              vane::host::ServiceSettings::filePath().c_str());
    return false;
  }
  return openUrl(url, what);
}

bool LinuxHelperBridge::openRatingPage() { return openSetting("RatingPage", "rating page"); }

bool LinuxHelperBridge::openUpgradePage() { return openSetting("UpgradePage", "upgrade page"); }

bool LinuxHelperBridge::systemShare(const std::string& score, const std::string& filePath) {
  const vane::ValueMap info{{kScoreKey, vane::DataValue(score)}, {kFilePathKey, vane::DataValue(filePath)}};
  // False only when no observer received the post; whether the picture is then shared is up to the
  // observer.
  if (vane::host::NotificationCenter::defaultCenter()->post(kSystemShare, info) == 0) {
    vane::log("share: nothing observes %s; %s is not shared", kSystemShare, filePath.c_str());
    return false;
  }
  return true;
}

std::string LinuxHelperBridge::percentEscape(const std::string& text) { return escapeAllBut(text, "!#$&'()*+,-./:;=?@_~"); }

// Works byte by byte, so a multi-byte UTF-8 character becomes one %XX per byte. For example, a
// space (0x20) gives %20: kHex[2] then kHex[0].
std::string LinuxHelperBridge::escapeAllBut(const std::string& text, const char* kKept) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // The c != 0 test is needed because strchr also finds the terminating NUL of kKept, so a zero
    // byte would otherwise be kept instead of becoming %00.
    if (alnum || (c != 0 && std::strchr(kKept, c))) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string LinuxHelperBridge::feedbackMailLink(const std::string& address) {
  // The address comes from a settings file: its "?", "&", "#", "," and the
  // like are escaped, so that it can add no recipient and no mail field.
  return "mailto:" + escapeAllBut(address, "!$'*+-./=@_~") + "?subject=" + percentEscape(kFeedbackSubject);
}

bool LinuxHelperBridge::sendFeedbackMail() {
  const std::string address = vane::host::ServiceSettings::get().getString("FeedbackAddress");
  if (address.empty()) {
    vane::log("the feedback address is not set: put it under \"FeedbackAddress\" in %s",
              vane::host::ServiceSettings::filePath().c_str());
    return false;
  }
  return openUrl(feedbackMailLink(address), "feedback mail");
}

void LinuxHelperBridge::alert(const std::string& message) { vane::host::MessageBox::show(kAlertTitle, message); }

bool LinuxHelperBridge::isSimplifiedChineseTag(const std::string& firstLanguage) { return firstLanguage == "zh-Hans"; }

bool LinuxHelperBridge::isChineseLanguage() {
  // With no preferred languages at all, the answer is false.
  const std::vector<std::string> languages = vane::host::Locale::preferredLanguages();
  return !languages.empty() && isSimplifiedChineseTag(languages.front());
}
