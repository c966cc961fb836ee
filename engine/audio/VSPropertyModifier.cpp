/*
 * Ramps one property of a retained target along a curve. modify(t) asks VSFloatInterpolator for
 * the value at t and passes it to the subclass's setTargetProperty; at t of 1 or more it sets the
 * end value and may stop the target. Sound source modifiers reach their source through a setter
 * and getter member-pointer pair, while the engine and long source faders call fixed methods.
 * Setting the start or end value also updates the interpolator's copies, so the two stay in step.
 */
#include "engine/audio/VSPropertyModifier.h"

#include <cmath>

#include "engine/audio/VSLongAudioSource.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/audio/VSSoundSource.h"
#include "engine/foundation/Log.h"

namespace vane {

float VSFloatInterpolator::interpolate(float t) const {
  // For every type, t of 1 or more gives exactly end, so a ramp always lands on its target value.
  if (t >= 1.0f) return end;
  switch (_type) {
    case kLinear:
      return start + (end - start) * t;
    case kSCurve: {
      // The weight is 3t² − 2t³, worked in double; at t = 0.5 it is 0.25 × 2 = 0.5, so a ramp from
      // 0 to 10 gives 5.
      const float square = t * t;
      const double w = static_cast<double>(square) * (3.0 - 2.0 * static_cast<double>(t));
      return start + static_cast<float>(w) * (end - start);
    }
    case kExponential:
      if (end > start) {
        // For a rising ramp, t = 0 returns start exactly, because 2^-10 − 0.001 is small but not
        // zero; at t = 0.5, 2^-5 − 0.001 = 0.03025, so 0 to 10 gives about 0.30.
        if (t == 0.0f) return start;
        return start + (end - start) * (std::pow(2.0f, (t - 1.0f) * 10.0f) - 0.001f);
      }
      // A falling or flat ramp moves 1 − 2^(−10t) of the way; 10 to 0 at t = 0.5 gives 10 − 10 ×
      // 0.96875 = 0.3125.
      return start + (end - start) * (1.0f - std::pow(2.0f, -10.0f * t));
    default:
      // An unknown type gives 0, whatever the start and end are.
      return 0.0f;
  }
}

VSPropertyModifier::VSPropertyModifier(Ref* target, int interpolationType, float startValue, float endValue)
    : _target(target), _startValue(startValue), _endValue(endValue),
      _interpolator(interpolationType, startValue, endValue) {
  // A null comes back in ordinary cases (no device, no free source, a file
  // that is missing): said here, and such a modifier acts on nothing.
  if (!_target) {
    vane::log("an audio property modifier was given nothing to act on; it acts on nothing");
    return;
  }
  // The retain is held until the destructor releases it, so the target stays alive while modify
  // calls it.
  _target->retain();
}

VSPropertyModifier::~VSPropertyModifier() {
  if (_target) _target->release();
}

void VSPropertyModifier::modify(float t) {
  if (!_target) return;
  if (t < 1.0f) {
    setTargetProperty(_interpolator.interpolate(t));
    return;
  }
  // The stop comes after the end value is set, so the target is left at its final value.
  setTargetProperty(_endValue);
  if (_stopTargetWhenComplete) stopTarget();
}

void VSPropertyModifier::setStartValue(float value) {
  _startValue = value;
  _interpolator.start = value;
}

void VSPropertyModifier::setEndValue(float value) {
  _endValue = value;
  _interpolator.end = value;
}

VSSoundSourceModifier::VSSoundSourceModifier(VSSoundSource* source, Setter setter, Getter getter, int type,
                                             float startValue, float endValue)
    : VSPropertyModifier(source, type, startValue, endValue), _setter(setter), _getter(getter) {}
// Calls the member function that the subclass constructor chose, on the target cast back to the
// VSSoundSource the constructor took.
void VSSoundSourceModifier::setTargetProperty(float value) { (static_cast<VSSoundSource*>(_target)->*_setter)(value); }
float VSSoundSourceModifier::getTargetProperty() { return (static_cast<VSSoundSource*>(_target)->*_getter)(); }
void VSSoundSourceModifier::stopTarget() { static_cast<VSSoundSource*>(_target)->stop(); }

VSSoundSourceFader::VSSoundSourceFader(VSSoundSource* source, int type, float startValue, float endValue)
    : VSSoundSourceModifier(source, &VSSoundSource::setGain, &VSSoundSource::gain, type, startValue, endValue) {}
VSSoundSourcePanner::VSSoundSourcePanner(VSSoundSource* source, int type, float startValue, float endValue)
    : VSSoundSourceModifier(source, &VSSoundSource::setPan, &VSSoundSource::pan, type, startValue, endValue) {}
VSSoundSourcePitchBender::VSSoundSourcePitchBender(VSSoundSource* source, int type, float startValue, float endValue)
    : VSSoundSourceModifier(source, &VSSoundSource::setPitch, &VSSoundSource::pitch, type, startValue, endValue) {}

VSSoundEngineFader::VSSoundEngineFader(VSSoundEngine* engine, int type, float startValue, float endValue)
    : VSPropertyModifier(engine, type, startValue, endValue) {}
void VSSoundEngineFader::setTargetProperty(float value) { static_cast<VSSoundEngine*>(_target)->setMasterGain(value); }
float VSSoundEngineFader::getTargetProperty() { return static_cast<VSSoundEngine*>(_target)->masterGain(); }
void VSSoundEngineFader::stopTarget() { static_cast<VSSoundEngine*>(_target)->stopAllSounds(); }

VSLongAudioSourceFader::VSLongAudioSourceFader(VSLongAudioSource* source, int type, float startValue, float endValue)
    : VSPropertyModifier(source, type, startValue, endValue) {}
void VSLongAudioSourceFader::setTargetProperty(float value) {
  static_cast<VSLongAudioSource*>(_target)->setVolume(value);
}
float VSLongAudioSourceFader::getTargetProperty() { return static_cast<VSLongAudioSource*>(_target)->volume(); }
// Pausing leaves _stopped unset, so the source's resume can still play it after a fade.
void VSLongAudioSourceFader::stopTarget() { static_cast<VSLongAudioSource*>(_target)->pause(); }

}  // namespace vane
