#pragma once
// Sound effects on OpenAL: every effect file is decoded whole into one OpenAL
// buffer, addressed by a small sound id, and played on one of up to 32
// sources. Sources are split into groups; playing a sound takes the next
// free source of its group in rotation (an interruptible group cuts off its
// oldest sound when all are busy). A play answers the OpenAL source name, or
// kSoundFailedEngine / kSoundFailedSource.
//
// Main thread only, except the buffer table, which the asynchronous loader
// also writes under the buffer lock.
//
// An engine acts only on its own OpenAL context, whichever context is the
// process's current one: an engine kept past its manager's end (by a fader,
// say) never writes into the next engine's context, and its end leaves that
// context current. While no context is current (an interruption) plays
// fail, but buffers still load and unload: a preload made during an
// interruption is there when it ends. An engine whose output device the
// session closes (one kept past the facade's end) releases its context
// then, says so once and from then on acts on nothing.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/Ref.h"
#include "engine/platform/host/AudioSession.h"
#include "engine/platform/host/OpenALExitGate.h"

typedef struct ALCcontext_struct ALCcontext;

namespace vane {

class VSSoundSource;
class VSAsynchBufferLoader;
struct VSBufferLoadRequest;

// The engine is off or not functioning, the buffer is not loaded, or the
// group is blocked (also a file that cannot be loaded).
constexpr unsigned int kSoundFailedEngine = 0xFEEDBAB;
// No source free in the group, or OpenAL failed to play.
constexpr unsigned int kSoundFailedSource = 0xFEEDFAC;

class VSSoundEngine : public Ref, private host::OutputDeviceUser {
 public:
  static constexpr int kMaxSources = 32;
  static constexpr int kInitialBuffers = 64;
  static constexpr int kBufferGrowth = 16;
  // The buffer table never grows past this many records: a larger id is
  // refused rather than costing a buffer per id below it.
  static constexpr int kMaxBuffers = 1 << 16;

  enum BufferState { kBufferEmpty = 0, kBufferLoaded = 1, kBufferFailed = 2 };

  // Output rate asked of the mixer for engines made afterwards: a whole
  // number of hertz the mixer takes; anything else is refused with one line.
  static constexpr float kMinMixerRate = 8000.0f;
  static constexpr float kMaxMixerRate = 192000.0f;
  static bool setMixerSampleRate(float rate);
  static float mixerSampleRate();

  VSSoundEngine();
  ~VSSoundEngine() override;
  VSSoundEngine(const VSSoundEngine&) = delete;
  VSSoundEngine& operator=(const VSSoundEngine&) = delete;

  // Buffers.
  bool loadBuffer(int soundId, const std::string& filePath);
  bool loadBufferFromData(int soundId, const void* data, int format, int size, int frequency);
  bool unloadBuffer(int soundId);
  bool validateBufferId(int soundId);
  float bufferDurationInSeconds(int soundId);
  int bufferSizeInBytes(int soundId);
  int bufferFrequencyInHertz(int soundId);
  int bufferFormat(int soundId);
  int bufferTotal();
  // Loads every request on the loader thread; progress runs 0..1 and
  // kVSN_AsynchLoadComplete is posted on the main thread when all are done.
  void loadBuffersAsynchronously(const std::vector<VSBufferLoadRequest>& requests);

  // Playing. A pitch or gain below 0, or any number that is not finite, is
  // refused with one line (kSoundFailedSource) before any source is touched.
  unsigned int playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
  // A source reserved for long-lived control of one sound; autoreleased;
  // null when none is free.
  VSSoundSource* soundSourceForSound(int soundId, int sourceGroupId);
  void stopSound(unsigned int sourceName);
  void pauseSound(unsigned int sourceName);
  void resumeSound(unsigned int sourceName);
  void stopAllSounds();
  void pauseAllSounds();
  void resumeAllSounds();
  // Pauses every effect that plays (the application going out of sight)
  // and answers their sources; resumePausedSounds plays on those of them
  // still paused that the game has not paused, stopped or played anew since.
  std::vector<unsigned int> pausePlayingSounds();
  void resumePausedSounds(const std::vector<unsigned int>& sourceNames);

  // Source groups.
  bool defineSourceGroups(const std::vector<int>& sizes);
  int sourceGroupTotal() const { return static_cast<int>(_groups.size()); }
  void stopSourceGroup(int group);
  void setSourceGroupNonInterruptible(int group, bool nonInterruptible);
  // True blocks the group (and stops it); false unblocks it.
  void setSourceGroupEnabled(int group, bool blocked);
  bool sourceGroupEnabled(int group) const;

  // Master gain (the listener's), mute and enable.
  float masterGain();
  void setMasterGain(float gain);
  bool mute() const { return _mute; }
  void setMute(bool mute);
  bool enabled() const { return _enabled; }
  void setEnabled(bool enabled);

  ALCcontext* openALContext() const { return _context; }
  int lastErrorCode() const { return _lastErrorCode.load(); }
  bool functioning() const { return _functioning; }
  float asynchLoadProgress() const { return _asynchLoadProgress.load(); }
  void setAsynchLoadProgress(float progress) { _asynchLoadProgress.store(progress); }
  bool getGainWorks() const { return _getGainWorks; }
  int sourceTotal() const { return _sourceTotal; }

  // Called when a play fails because no OpenAL context is current (before
  // kVSN_BadAlContext is posted); the audio manager restores the context.
  // A play from inside either that fails the same way again is not
  // reported again: one line, and it fails.
  void setBadContextHandler(std::function<void()> handler) { _badContextHandler = std::move(handler); }

  // For VSSoundSource.
  bool soundSourceAttachToBuffer(VSSoundSource* source, int soundId);
  // The handle is going: its source goes back to the rotation.
  void soundSourcePreRelease(VSSoundSource* source);
  void lockSource(int sourceIndex, bool lock);
  void reportBadContext();

  // For the span of a scope, this thread's OpenAL calls reach the engine's
  // own context when another context is current. With no current context
  // (an interruption) only `evenWhenNoneIsCurrent` switches.
  class ContextScope {
   public:
    explicit ContextScope(const VSSoundEngine* engine, bool evenWhenNoneIsCurrent = false);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    // Whether calls in the scope reach the engine's context (or, without
    // `evenWhenNoneIsCurrent` during an interruption, no context at all).
    // False when the engine has no context or the switch failed: the calls
    // would land on another engine's context, and must not be made.
    bool reached() const { return _reached; }

   private:
    // First, so the calls in the scope never outlast the exit's close.
    host::OpenALExitGate::Span _span;
    ALCcontext* _previous = nullptr;
    bool _set = false;
    bool _reached = false;
  };

 private:
  struct Buffer {
    unsigned int name = 0;
    int state = kBufferEmpty;
    int format = 0;
    int size = 0;
    int frequency = 0;
  };
  struct Source {
    bool usable = false;
    unsigned int name = 0;
    unsigned int attachedBuffer = 0;
  };
  struct Group {
    int startIndex = 0;
    int currentIndex = 0;
    bool blocked = false;
    bool nonInterruptible = false;
    std::vector<int> statuses;  // source index << 1, bit 0 = locked
  };

  bool initOpenAL();
  void outputDeviceClosing(ALCdevice* device) override;
  // Deletes the sources and buffers and destroys the context; whichever
  // context another engine made current stays current.
  void releaseContext();
  void generateBuffers(int first, int last);
  void generateSources();
  void testGetGain();
  bool setUpSourceGroups(const std::vector<int>& sizes);
  bool resizeBuffers(int extra);
  void relockLentSources();
  bool unloadBufferLocked(int soundId);
  bool validLocked(int soundId) const;
  int sourceIndexForGroup(int group);
  void setListenerGain(float gain);
  float listenerGain();

  std::recursive_mutex _bufferLock;  // the buffer table, shared with the loader thread
  std::vector<Buffer> _buffers;
  std::vector<int> _contextAttributes;  // what _context was made with
  Source _sources[kMaxSources];
  std::vector<Group> _groups;
  ALCcontext* _context = nullptr;
  float _preMuteGain = 1.0f;
  bool _mute = false;
  bool _enabled = true;
  std::atomic<int> _lastErrorCode{0};
  // Sources paused by pausePlayingSounds and not touched by the game since.
  std::vector<unsigned int> _heldOutOfSight;
  void forgetHeld(unsigned int sourceName);
  bool _functioning = false;
  std::atomic<float> _asynchLoadProgress{0.0f};
  bool _getGainWorks = false;
  int _sourceTotal = 0;
  std::function<void()> _badContextHandler;
  bool _reportingBadContext = false;
  // The reserved-source handles lent out and not yet released: detached when
  // the engine goes, since they may outlive it.
  std::vector<VSSoundSource*> _lentSources;
  std::mutex _loaderLock;
  VSAsynchBufferLoader* _loader = nullptr;
};

}  // namespace vane
