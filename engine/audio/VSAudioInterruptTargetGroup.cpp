#include "engine/audio/VSAudioInterruptTargetGroup.h"

#include <algorithm>
#include <functional>

namespace vane {

void VSAudioInterruptTargetGroup::addAudioInterruptTarget(VSAudioInterruptProtocol* target) {
  if (!target) return;
  // A member first, then told the group's flags: its calls may remove it,
  // add others or delete the group.
  _children.push_back(target);
  const bool mute = _mute;
  const bool enabled = _enabled;
  const LivenessToken::Watch alive = _liveness.watch();
  target->setMute(mute);
  if (!alive.alive()) return;
  target->setEnabled(enabled);
}

void VSAudioInterruptTargetGroup::removeAudioInterruptTarget(VSAudioInterruptProtocol* target) {
  _children.erase(std::remove(_children.begin(), _children.end(), target), _children.end());
}

void VSAudioInterruptTargetGroup::setMute(bool mute) {
  if (mute == _mute) return;
  _mute = mute;
  passOn([mute](VSAudioInterruptProtocol* child) { child->setMute(mute); });
}

void VSAudioInterruptTargetGroup::setEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  passOn([enabled](VSAudioInterruptProtocol* child) { child->setEnabled(enabled); });
}

void VSAudioInterruptTargetGroup::passOn(const std::function<void(VSAudioInterruptProtocol*)>& call) {
  // A member may add or remove members (itself too) from its call: the walk
  // goes over the members as they were and skips any that has left since;
  // one added meanwhile took the group's flags when it joined.
  // A member may also delete the group.
  const LivenessToken::Watch alive = _liveness.watch();
  const std::vector<VSAudioInterruptProtocol*> members = _children;
  for (VSAudioInterruptProtocol* member : members) {
    if (!alive.alive()) return;
    if (std::find(_children.begin(), _children.end(), member) == _children.end()) continue;
    call(member);
  }
}

}  // namespace vane
