/*
 * Turns POSIX locale names into language tags. tagOfLocale cuts off the codeset and modifier,
 * splits the language from the region, checks both and maps Chinese regions to scripts.
 * preferredLanguages gathers tags from the colon-separated LANGUAGE list, or else from the first
 * non-empty one of LC_ALL, LC_MESSAGES and LANG.
 */
#include "engine/platform/host/Locale.h"

#include <cctype>
#include <cstdlib>

namespace vane {
namespace host {

namespace {

bool allLetters(const std::string& text) {
  for (unsigned char c : text) {
    if (!std::isalpha(c)) return false;
  }
  return true;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string Locale::tagOfLocale(const std::string& locale) {
  // "pt_BR.UTF-8" becomes "pt_BR", and "sr@latin" becomes "sr".
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return {};
  const size_t sep = name.find_first_of("_-");
  const std::string language = lower(name.substr(0, sep));
  const std::string region = sep == std::string::npos ? std::string() : name.substr(sep + 1);
  // The language must be 2 or 3 letters, and the region letters only, where an empty region
  // passes. So "de_1" gives an empty tag.
  if (language.size() < 2 || language.size() > 3 || !allLetters(language) || !allLetters(region)) return {};
  if (language == "zh") {
    // The region is uppercased first, so "zh_hans" matches as well.
    const std::string r = upper(region);
    if (r == "CN" || r == "SG" || r == "HANS") return "zh-Hans";
    if (r == "TW" || r == "HK" || r == "MO" || r == "HANT") return "zh-Hant";
  }
  return region.empty() ? language : language + "-" + upper(region);
}

std::vector<std::string> Locale::preferredLanguages() {
  std::vector<std::string> tags;
  const char* list = std::getenv("LANGUAGE");
  if (list && *list) {
    std::string all = list;
    size_t start = 0;
    // For "fr:de" the loop takes "fr" (0 to 2), then "de" (3 to 5), and stops at start 6. An empty
    // entry left by a trailing ':' gives an empty tag and is skipped.
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      const std::string tag = tagOfLocale(all.substr(start, end - start));
      if (!tag.empty()) tags.push_back(tag);
      start = end + 1;
    }
    if (!tags.empty()) return tags;
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      const std::string tag = tagOfLocale(value);
      if (!tag.empty()) tags.push_back(tag);
      // Only the first variable that is set counts, so LC_ALL=C gives no tags even when LANG is
      // set.
      break;
    }
  }
  return tags;
}

}  // namespace host
}  // namespace vane
