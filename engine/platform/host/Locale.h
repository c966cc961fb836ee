#pragma once
// The player's preferred languages as language tags ("en-GB", "zh-Hans",
// "zh-Hant"), from LANGUAGE, else LC_ALL, LC_MESSAGES or LANG.
#include <string>
#include <vector>

namespace vane {
namespace host {

class Locale {
 public:
  // In order of preference; empty when nothing is set (or only "C"/"POSIX").
  static std::vector<std::string> preferredLanguages();

  // The tag of one locale name such as "pt_BR.UTF-8" or "sr@latin":
  // language, then script or region joined by '-'. Chinese names the script
  // its region writes: zh_CN and zh_SG give "zh-Hans", zh_TW, zh_HK and
  // zh_MO "zh-Hant"; a bare "zh" stays "zh". Empty for "C", "POSIX" or a
  // name that is not a locale.
  static std::string tagOfLocale(const std::string& locale);
};

}  // namespace host
}  // namespace vane
