#pragma once
// Objects whose sound can be muted and switched off together, and a group
// that passes its own mute and enabled flags on to every member.
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundation/LivenessToken.h"

namespace vane {

class VSAudioInterruptTargetGroup;

class VSAudioInterruptProtocol {
 public:
  VSAudioInterruptProtocol() = default;
  // A copy is in no group: joining is the group's call.
  VSAudioInterruptProtocol(const VSAudioInterruptProtocol& /*other*/) {}
  VSAudioInterruptProtocol& operator=(const VSAudioInterruptProtocol& /*other*/) { return *this; }
  // Leaves every group it is in: a group never calls a member that went.
  virtual ~VSAudioInterruptProtocol();
  virtual bool mute() const = 0;
  virtual void setMute(bool mute) = 0;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;

 private:
  friend class VSAudioInterruptTargetGroup;
  std::vector<VSAudioInterruptTargetGroup*> _groups;  // those it is a member of
};

class VSAudioInterruptTargetGroup : public VSAudioInterruptProtocol {
 public:
  VSAudioInterruptTargetGroup() { _children.reserve(32); }
  VSAudioInterruptTargetGroup(const VSAudioInterruptTargetGroup&) = delete;
  VSAudioInterruptTargetGroup& operator=(const VSAudioInterruptTargetGroup&) = delete;
  // The members stay, out of the group.
  ~VSAudioInterruptTargetGroup() override;

  // The member takes the group's flags; members are not owned, and one that
  // is deleted leaves the group. A member is listed once however often it is
  // added (each add tells it the flags again).
  void addAudioInterruptTarget(VSAudioInterruptProtocol* target);
  void removeAudioInterruptTarget(VSAudioInterruptProtocol* target);
  bool hasAudioInterruptTarget(const VSAudioInterruptProtocol* target) const;
  size_t audioInterruptTargetCount() const { return _children.size(); }

  bool mute() const override { return _mute; }
  void setMute(bool mute) override;
  bool enabled() const override { return _enabled; }
  void setEnabled(bool enabled) override;

 private:
  friend class VSAudioInterruptProtocol;  // a member that goes leaves
  void passOn(const std::function<void(VSAudioInterruptProtocol*)>& call);

  std::vector<VSAudioInterruptProtocol*> _children;
  bool _mute = false;
  bool _enabled = true;
  LivenessToken _liveness;
};

}  // namespace vane
