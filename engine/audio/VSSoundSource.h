#pragma once
// One of the sound engine's sources, reserved for long-lived control of a
// sound: the engine's rotation skips it until the handle is released.
// A handle may outlive its engine (whoever holds it need not know when the
// audio manager ends): the engine detaches the handles it lent when it goes,
// and a detached handle touches nothing, since its OpenAL source is gone and
// its name may already belong to another engine's source.
#include "engine/audio/VSAudioInterruptTargetGroup.h"
#include "engine/foundation/Ref.h"

namespace vane {

class VSSoundEngine;

class VSSoundSource : public Ref, public VSAudioInterruptProtocol {
 public:
  VSSoundSource(unsigned int sourceId, int sourceIndex, VSSoundEngine* engine);
  ~VSSoundSource() override;

  void setPitch(float pitch);
  float pitch();
  void setGain(float gain);  // while muted only remembered
  float gain();
  void setPan(float pan);  // the x of the source's position
  float pan();
  void setLooping(bool looping);
  bool looping();

  bool play();
  bool stop();
  bool pause();
  bool rewind();
  bool isPlaying();

  bool setSoundId(int soundId);
  int soundId() const { return _soundId; }
  float durationInSeconds();

  bool mute() const override { return _mute; }
  void setMute(bool mute) override;
  bool enabled() const override { return _enabled; }
  void setEnabled(bool enabled) override;

  int lastError() const { return _lastError; }
  unsigned int sourceId() const { return _sourceId; }
  int sourceIndex() const { return _sourceIndex; }
  // The engine records the sound it attached.
  void storeSoundId(int soundId) { _soundId = soundId; }
  // The engine is going: from now on the handle does nothing.
  void detachFromEngine();
  bool attached() const { return _engine != nullptr; }

 private:
  bool check();
  // False, with AL_INVALID_NAME as the last error, once detached.
  bool live();

  int _lastError = 0;
  unsigned int _sourceId;
  int _sourceIndex;
  VSSoundEngine* _engine;  // cleared by the engine when it goes
  int _soundId = -1;
  float _preMuteGain = 1.0f;
  bool _enabled = true;
  bool _mute = false;
};

}  // namespace vane
