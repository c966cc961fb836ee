/*
 * Helpers for sound tests whose work crosses to the main thread. They drain that queue by ticking
 * the scheduler, tell a played answer from a failure id, render loopback output until work is
 * queued, write tone files, and create the shared audio manager while listening for its start
 * notice.
 */
#include "support/AudioCallOutSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/AudioNotifications.h"
#include "engine/audio/VSAudioManager.h"
#include "engine/audio/VSSoundEngine.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/MainThreadQueue.h"
#include "engine/foundation/Scheduler.h"

namespace vane {
namespace test {

// A fixed 1/60 s step, as one frame would pass.
void runMainQueue() { Director::getInstance()->getScheduler()->update(1.0f / 60); }

bool isPlayed(unsigned int answer) { return answer != kSoundFailedEngine && answer != kSoundFailedSource; }

bool renderUntilQueued(LoopbackOutput& output) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Renders 512 frames and sleeps 1 ms per pass, for at most 30 s; the return value checks the
  // queue again, so false means the deadline passed.
  while (MainThreadQueue::pendingCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    output.render(512);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return MainThreadQueue::pendingCount() > 0;
}

std::string writeMusic(const ScratchDir& dir, double seconds, const char* name) {
  Tone tone;
  // For example, 2.0 s gives 88200 frames at 44100 Hz.
  tone.frames = static_cast<int>(seconds * LoopbackOutput::kRate);
  tone.toneHz = 300;
  const std::string path = dir.at(name);
  EXPECT_TRUE(writeTone(path, tone));
  return path;
}

AnnouncedStart startManagerHeardBy(const std::function<void()>& listener) {
  EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
  // The dispatcher may be off, for instance during a transition, so it is switched on for the
  // notice and restored afterwards.
  const bool wasEnabled = dispatcher->isEnabled();
  dispatcher->setEnabled(true);
  AnnouncedStart start;
  // The lambda holds `start` and `listener` by reference, so it is removed before returning.
  EventListenerCustom* added =
      dispatcher->addCustomEventListener(kVSN_AudioManagerInitialised, [&start, &listener](EventCustom*) {
        ++start.heard;
        listener();
      });
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  start.manager = VSAudioManager::sharedManager();
  start.said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  dispatcher->removeEventListener(added);
  dispatcher->setEnabled(wasEnabled);
  return start;
}

}  // namespace test
}  // namespace vane
