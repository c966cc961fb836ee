// Plays a looping music file and one effect on a fixed timeline, in real
// time, through the engine's audio facade; run with OpenAL Soft's wave
// backend it leaves a recording that tests/audio/check_recording.py reads.
//   vane_soundcheck MUSIC EFFECT
// Timeline (seconds from the start): music at volume 1 from 0; at 1.0 the
// music is turned to 0 and the effect plays; at 2.0 the music is turned up
// again; at 2.8 everything stops; the program ends at 3.4. The stretches are
// long so that a loaded machine's late wake-ups still land inside them.
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/audio/AudioFacade.h"

namespace {

void waitUntil(std::chrono::steady_clock::time_point start, double seconds) {
  std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(seconds)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vane_soundcheck MUSIC EFFECT\n");
    return 2;
  }
  vanesound::AudioFacade* audio = vanesound::AudioFacade::getInstance();
  audio->preloadEffect(argv[2]);
  audio->preloadBackgroundMusic(argv[1]);
  const auto start = std::chrono::steady_clock::now();
  audio->setEffectsVolume(1.0f);
  audio->setBackgroundMusicVolume(1.0f);
  audio->playBackgroundMusic(argv[1], true);
  waitUntil(start, 1.0);
  audio->setBackgroundMusicVolume(0.0f);
  const unsigned int effect = audio->playEffect(argv[2]);
  waitUntil(start, 2.0);
  audio->setBackgroundMusicVolume(1.0f);
  waitUntil(start, 2.8);
  audio->stopBackgroundMusic();
  audio->stopAllEffects();
  waitUntil(start, 3.4);
  const bool played = audio->isBackgroundMusicPlaying() == false && effect < 0xFEEDBAB;
  // Closing the device finishes the recording's header.
  vanesound::AudioFacade::end();
  if (!played) std::fprintf(stderr, "vane_soundcheck: the effect did not play\n");
  return played ? 0 : 1;
}
