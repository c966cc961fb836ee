#pragma once
// Objects whose sound can be muted and switched off together, and a group
// that passes its own mute and enabled flags on to every member.
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundation/LivenessToken.h"

namespace vane {

class VSAudioInterruptProtocol {
 public:
  virtual ~VSAudioInterruptProtocol() = default;
  virtual bool mute() const = 0;
  virtual void setMute(bool mute) = 0;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
};

class VSAudioInterruptTargetGroup : public VSAudioInterruptProtocol {
 public:
  VSAudioInterruptTargetGroup() { _children.reserve(32); }

  // The member takes the group's flags; members are not owned.
  void addAudioInterruptTarget(VSAudioInterruptProtocol* target);
  void removeAudioInterruptTarget(VSAudioInterruptProtocol* target);

  bool mute() const override { return _mute; }
  void setMute(bool mute) override;
  bool enabled() const override { return _enabled; }
  void setEnabled(bool enabled) override;

 private:
  void passOn(const std::function<void(VSAudioInterruptProtocol*)>& call);

  std::vector<VSAudioInterruptProtocol*> _children;
  bool _mute = false;
  bool _enabled = true;
  LivenessToken _liveness;
};

}  // namespace vane
