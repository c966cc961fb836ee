#pragma once
// The share panel of the social-share service, on this machine: it keeps
// the configuration it is given (keys, chosen platforms, per-platform
// contents) and, when opened, saves the picture into the user's pictures
// folder and says where, with the text. Nothing leaves the machine, so the
// keys may stay empty.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vane {
namespace host {

class SocialShare {
 public:
  struct Content {
    std::string text;
    std::string imagePath;
    std::string title;
    std::string url;
  };
  struct HandlerKeys {
    std::string appId;
    std::string secret;
  };
  // Called once the panel is done: true when the picture was shared.
  using Completion = std::function<void(bool shared)>;

  static SocialShare* shared();

  void setAppKey(const std::string& key) { _appKey = key; }
  void setChatAppKeys(const std::string& appId, const std::string& secret) { _chatApp = {appId, secret}; }
  void setQQKeys(const std::string& appId, const std::string& key) { _qq = {appId, key}; }
  // The platforms the panel offers, in order.
  void setPlatforms(const std::vector<int>& platforms) { _platforms = platforms; }
  // The path the micro-blog sign-on returns to on the service's callback host.
  void setSignOnRedirectPath(const std::string& path) { _redirectPath = path; }
  void setContent(int platform, const Content& content) { _contents[platform] = content; }
  void setLogEnabled(bool enabled) { _logEnabled = enabled; }

  // Saves the picture and shows where, with `text`. False with a message
  // (the completion told false) when the picture cannot be saved.
  bool openPanel(const std::string& text, const std::string& imagePath, const Completion& completion,
                 std::string* error);

  const std::string& appKey() const { return _appKey; }
  const HandlerKeys& chatAppKeys() const { return _chatApp; }
  const HandlerKeys& qqKeys() const { return _qq; }
  const std::vector<int>& platforms() const { return _platforms; }
  const std::string& signOnRedirectPath() const { return _redirectPath; }
  const std::map<int, Content>& contents() const { return _contents; }
  bool logEnabled() const { return _logEnabled; }
  // Where the last panel saved its picture; empty before the first.
  const std::string& lastSavedPicture() const { return _lastSaved; }

 private:
  std::string _appKey;
  HandlerKeys _chatApp;
  HandlerKeys _qq;
  std::vector<int> _platforms;
  std::string _redirectPath;
  std::map<int, Content> _contents;
  bool _logEnabled = true;
  std::string _lastSaved;
};

}  // namespace host
}  // namespace vane
