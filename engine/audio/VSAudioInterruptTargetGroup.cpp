#include "engine/audio/VSAudioInterruptTargetGroup.h"

#include <algorithm>
#include <functional>

namespace vane {
namespace {

template <typename T>
void eraseAll(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

VSAudioInterruptProtocol::~VSAudioInterruptProtocol() {
  // Only the lists change: no member or group is called from here.
  for (VSAudioInterruptTargetGroup* group : _groups) eraseAll(group->_children, this);
  _groups.clear();
}

VSAudioInterruptTargetGroup::~VSAudioInterruptTargetGroup() {
  for (VSAudioInterruptProtocol* member : _children) eraseAll(member->_groups, this);
  _children.clear();
}

bool VSAudioInterruptTargetGroup::hasAudioInterruptTarget(const VSAudioInterruptProtocol* target) const {
  return target && std::find(_children.begin(), _children.end(), target) != _children.end();
}

void VSAudioInterruptTargetGroup::addAudioInterruptTarget(VSAudioInterruptProtocol* target) {
  if (!target) return;
  // A member first, then told the group's flags: its calls may remove it,
  // add others, delete the group or delete the member itself.
  if (!hasAudioInterruptTarget(target)) {
    _children.push_back(target);
    target->_groups.push_back(this);
  }
  const bool mute = _mute;
  const bool enabled = _enabled;
  const LivenessToken::Watch alive = _liveness.watch();
  target->setMute(mute);
  // A member that left (or went) meanwhile hears no more.
  if (!alive.alive() || !hasAudioInterruptTarget(target)) return;
  target->setEnabled(enabled);
}

void VSAudioInterruptTargetGroup::removeAudioInterruptTarget(VSAudioInterruptProtocol* target) {
  // Only a member is reached through the pointer: anything else may be gone.
  if (!hasAudioInterruptTarget(target)) return;
  eraseAll(_children, target);
  eraseAll(target->_groups, this);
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
  // A member may add or remove members (itself too) from its call, or delete
  // one: the walk goes over the members as they were and skips any that has
  // left since (a deleted member leaves every group); one added meanwhile
  // took the group's flags when it joined. A member may also delete the group.
  const LivenessToken::Watch alive = _liveness.watch();
  const std::vector<VSAudioInterruptProtocol*> members = _children;
  for (VSAudioInterruptProtocol* member : members) {
    if (!alive.alive()) return;
    if (!hasAudioInterruptTarget(member)) continue;
    call(member);
  }
}

}  // namespace vane
