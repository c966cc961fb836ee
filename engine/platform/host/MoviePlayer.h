#pragma once
// A movie player over GStreamer's playback pipeline: it decodes a file or a
// network stream into RGBA frames that the caller draws itself, with sound
// through the default audio output or none at all.
//
// Main thread only. The pipeline decodes on threads of its own; the player
// starts no thread, and everything it reports (state changes, the end of
// the stream, errors, frames) is picked up by poll() and takeFrame() on the
// caller's thread. Destroying the player stops the pipeline, which joins its
// streaming threads before the destructor returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/LivenessToken.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

namespace vane {
namespace host {

class MoviePlayer {
 public:
  // The playback states the view's events are made from.
  enum class PlaybackState { Stopped = 0, Playing = 1, Paused = 2 };

  // One decoded picture: RGBA rows, top row first, 4 x width bytes each.
  struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
  };

  // Whether GStreamer and the elements the player needs are present; the
  // reason when not. Initialises GStreamer once per process.
  static bool available(std::string* error = nullptr);

  // The URI for a file path (made absolute against the working directory).
  static std::string uriForFile(const std::string& path);
  // Whether `address` is a network address a player may open (http, https
  // or rtsp); anything else, local files among it, is not one.
  static bool isNetworkAddress(const std::string& address);

  // A stopped player for `uri`. Without audio output the sound track is
  // decoded and thrown away at the pace of the picture.
  MoviePlayer(const std::string& uri, bool audioOutput);
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // Play from where it stands (from the start after stop or the end).
  void play();
  void pause();
  // Back to the start, nothing decoding.
  void stop();
  // Moves to `seconds` from the start; while stopped or still opening, the
  // move is made as soon as the stream can take it.
  void seekTo(double seconds);

  PlaybackState playbackState() const { return _state; }
  // The position in seconds, -1 when the stream cannot tell.
  double currentPlaybackTime() const;

  // Handles what the pipeline reported since the last call (an error is
  // logged and stops the player), then hands the state changes and the end
  // of the stream, the operations' own among them, to the handlers below.
  void poll();
  // The newest frame decoded since the last take; false when there is none.
  bool takeFrame(Frame* frame);

  // Called from poll() only, in the order things happened; a state change
  // comes with the state it changed to. A handler may stop, replace or
  // destroy the player.
  std::function<void(PlaybackState)> playbackStateDidChange;
  std::function<void()> playbackDidFinish;

 private:
  enum class Notice { StateChanged, Finished };
  struct NoticeEntry {
    Notice kind;
    PlaybackState state;  // the state changed to
  };

  void setState(PlaybackState state);
  void handleMessage(GstMessage* message);
  void fail(const std::string& reason);
  // Moves the pipeline to a GstState; a refusal is handled as an error.
  bool changePipelineState(int state, const char* refused);
  void seekNow(double seconds);
  // Takes the pipeline down to a GstState of READY or NULL, which ends its
  // streaming threads, and forgets what it reported.
  void halt(int state);

  std::string _uri;
  GstElement* _pipeline = nullptr;
  GstElement* _videoSink = nullptr;
  GstBus* _bus = nullptr;
  PlaybackState _state = PlaybackState::Stopped;
  bool _prerolled = false;      // a running pipeline that can take a seek
  bool _atEnd = false;          // the stream ended; play starts it again
  double _pendingSeek = -1;     // a move waiting for the stream
  std::vector<NoticeEntry> _notices;  // waiting for the next poll
  LivenessToken _liveness;
};

}  // namespace host
}  // namespace vane
