#pragma once
// Ramps one property of an audio object from a start value to an end value
// as a caller advances t from 0 to 1: gain, pan or pitch of a reserved
// source, the engine's master gain, or a long source's volume.
#include "engine/foundation/Ref.h"

namespace vane {

class VSSoundSource;
class VSSoundEngine;
class VSLongAudioSource;

class VSFloatInterpolator {
 public:
  enum Type { kLinear = 0, kSCurve = 1, kExponential = 2 };

  VSFloatInterpolator(int type, float start, float end) : _type(type), start(start), end(end) {}
  float interpolate(float t) const;
  int interpolationType() const { return _type; }
  void setInterpolationType(int type) { _type = type; }

 private:
  int _type;

 public:
  float start;
  float end;
};

class VSPropertyModifier : public Ref {
 public:
  ~VSPropertyModifier() override;

  // t < 1 sets the interpolated value; t >= 1 the end value, and stops the
  // target when asked to. A modifier made without a target (refused with
  // one line when made) does nothing.
  void modify(float t);

  float startValue() const { return _startValue; }
  void setStartValue(float value);
  float endValue() const { return _endValue; }
  void setEndValue(float value);
  int interpolationType() const { return _interpolator.interpolationType(); }
  void setInterpolationType(int type) { _interpolator.setInterpolationType(type); }
  bool stopTargetWhenComplete() const { return _stopTargetWhenComplete; }
  void setStopTargetWhenComplete(bool stop) { _stopTargetWhenComplete = stop; }

 protected:
  // The target is retained until the modifier goes; a null one is refused
  // with one line.
  VSPropertyModifier(Ref* target, int interpolationType, float startValue, float endValue);
  virtual void setTargetProperty(float value) = 0;
  virtual float getTargetProperty() = 0;
  virtual void stopTarget() = 0;

  Ref* _target;

 private:
  float _startValue;
  float _endValue;
  VSFloatInterpolator _interpolator;
  bool _stopTargetWhenComplete = false;
};

// A property of a reserved source; completing stops the source.
class VSSoundSourceModifier : public VSPropertyModifier {
 protected:
  using Setter = void (VSSoundSource::*)(float);
  using Getter = float (VSSoundSource::*)();
  VSSoundSourceModifier(VSSoundSource* source, Setter setter, Getter getter, int interpolationType,
                        float startValue, float endValue);
  void setTargetProperty(float value) override;
  float getTargetProperty() override;
  void stopTarget() override;

 private:
  Setter _setter;
  Getter _getter;
};

class VSSoundSourceFader : public VSSoundSourceModifier {
 public:
  VSSoundSourceFader(VSSoundSource* source, int interpolationType, float startValue, float endValue);
};

class VSSoundSourcePanner : public VSSoundSourceModifier {
 public:
  VSSoundSourcePanner(VSSoundSource* source, int interpolationType, float startValue, float endValue);
};

class VSSoundSourcePitchBender : public VSSoundSourceModifier {
 public:
  VSSoundSourcePitchBender(VSSoundSource* source, int interpolationType, float startValue, float endValue);
};

class VSSoundEngineFader : public VSPropertyModifier {
 public:
  VSSoundEngineFader(VSSoundEngine* engine, int interpolationType, float startValue, float endValue);
 protected:
  void setTargetProperty(float value) override;
  float getTargetProperty() override;
  void stopTarget() override;
};

class VSLongAudioSourceFader : public VSPropertyModifier {
 public:
  VSLongAudioSourceFader(VSLongAudioSource* source, int interpolationType, float startValue, float endValue);
 protected:
  void setTargetProperty(float value) override;
  float getTargetProperty() override;
  void stopTarget() override;  // pauses the source
};

}  // namespace vane
