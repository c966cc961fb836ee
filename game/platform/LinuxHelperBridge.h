#pragma once
// The game's direct line to the platform: the store page, the system share
// sheet (by notification), the feedback mail, an alert and the language
// test. Store links and the feedback address are the player's service
// settings (services.plist: "RatingPage", "UpgradePage", "FeedbackAddress");
// a link that is not set or cannot be opened is logged.
#include <string>

class LinuxHelperBridge {
 public:
  static constexpr const char* kSystemShare = "SYSTEM_BUILTIN_SHARE";
  static constexpr const char* kScoreKey = "score";
  static constexpr const char* kFilePathKey = "filepath";
  static constexpr const char* kAlertTitle = "Congratulations!";
  static constexpr const char* kFeedbackSubject = "Feedback of Dotvane";

  // Created on first use and kept for the life of the process.
  static LinuxHelperBridge* getInstance();

  // Open the product's store page; false when it is not set or cannot open.
  bool openRatingPage();
  bool openUpgradePage();
  // Posts kSystemShare with {"score": score, "filepath": filePath}; false
  // (logged) when nothing observes it.
  bool systemShare(const std::string& score, const std::string& filePath);
  // Opens a new mail to the feedback address; false when it is not set or
  // the link cannot be opened.
  bool sendFeedbackMail();
  // A message box titled kAlertTitle with one button, "OK".
  void alert(const std::string& message);
  // True when the first preferred language is simplified Chinese.
  bool isChineseLanguage();

  // "mailto:<address>?subject=Feedback of Dotvane", percent-escaped; in
  // the address every character that could start another field or
  // recipient ("?", "&", "#", ",", ";"...) is escaped too.
  static std::string feedbackMailLink(const std::string& address);
  // Escapes, as %XX of its UTF-8 bytes, every character that may not stand
  // in a link; letters, digits and !#$&'()*+,-./:;=?@_~ stay.
  static std::string percentEscape(const std::string& text);
  // Only the exact tag "zh-Hans" counts: not "zh-Hant", not "zh-Hans-CN".
  static bool isSimplifiedChineseTag(const std::string& firstLanguage);

 private:
  LinuxHelperBridge() = default;
  bool openSetting(const char* key, const char* what);
  // %XX for every byte but letters, digits and those in `kept`.
  static std::string escapeAllBut(const std::string& text, const char* kept);
};
