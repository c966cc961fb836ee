#include "engine/audio/VSAudioInterruptTargetGroup.h"

#include <algorithm>

namespace vane {

void VSAudioInterruptTargetGroup::addAudioInterruptTarget(VSAudioInterruptProtocol* target) {
  if (!target) return;
  target->setMute(_mute);
  target->setEnabled(_enabled);
  _children.push_back(target);
}

void VSAudioInterruptTargetGroup::removeAudioInterruptTarget(VSAudioInterruptProtocol* target) {
  _children.erase(std::remove(_children.begin(), _children.end(), target), _children.end());
}

void VSAudioInterruptTargetGroup::setMute(bool mute) {
  if (mute == _mute) return;
  _mute = mute;
  for (VSAudioInterruptProtocol* child : _children) child->setMute(mute);
}

void VSAudioInterruptTargetGroup::setEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  for (VSAudioInterruptProtocol* child : _children) child->setEnabled(enabled);
}

}  // namespace vane
