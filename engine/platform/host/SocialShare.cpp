#include "engine/platform/host/SocialShare.h"

#include "engine/foundation/Log.h"
#include "engine/platform/host/MessageBox.h"
#include "engine/platform/host/ShareSheet.h"

namespace vane {
namespace host {

SocialShare* SocialShare::shared() {
  static SocialShare* share = new SocialShare();  // lives as long as the process
  return share;
}

bool SocialShare::openPanel(const std::string& text, const std::string& imagePath, const Completion& completion,
                            std::string* error) {
  // A copy: the message's sink may let go of whoever holds the completion.
  const Completion done = completion;
  std::string saved;
  std::string why;
  const bool ok = ShareSheet::savePicture(imagePath, "Dotvane", &saved, &why);
  if (ok) {
    _lastSaved = saved;
    MessageBox::show("Share", text + "\n\nThe picture is saved as " + saved);
  } else {
    if (_logEnabled) vane::log("social share: %s", why.c_str());
    if (error) *error = why;
  }
  if (done) done(ok);
  return ok;
}

}  // namespace host
}  // namespace vane
