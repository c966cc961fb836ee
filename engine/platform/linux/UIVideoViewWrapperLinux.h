#pragma once
// The platform half of a video player widget: a movie player whose pictures
// are drawn over the scene in the widget's frame, and whose playback states
// go back to the engine-side widget as play events.
//
// Main thread only. The player's events are picked up once per turn of the
// main loop (VNDirectorCaller's run loop), whether or not anything is drawn;
// its pictures once per presented frame, when the EAGL view draws its
// overlays.
#include <memory>
#include <string>

#include "engine/foundation/LivenessToken.h"
#include "engine/gl/GLExtensions.h"
#include "engine/platform/host/MoviePlayer.h"
#include "engine/platform/linux/VNEAGLViewOverlay.h"

namespace vane {

class VNEAGLView;

// What the glue needs of the engine-side video player widget.
class VideoPlayerPartner {
 public:
  enum EventType { PLAYING = 0, PAUSED = 1, STOPPED = 2, COMPLETED = 3 };
  virtual ~VideoPlayerPartner() = default;
  virtual void onPlayEvent(int event) = 0;
};

class UIVideoViewWrapperLinux : public VNEAGLViewOverlay {
 public:
  // Source kinds for setURL.
  enum { FILENAME = 0, URL = 1 };

  explicit UIVideoViewWrapperLinux(VideoPlayerPartner* videoPlayer);
  ~UIVideoViewWrapperLinux() override;
  UIVideoViewWrapperLinux(const UIVideoViewWrapperLinux&) = delete;
  UIVideoViewWrapperLinux& operator=(const UIVideoViewWrapperLinux&) = delete;

  // The frame in view points, origin at the view's top left.
  void setFrame(int left, int top, int width, int height);
  // Replaces the movie player: source 1 is a network address (http, https
  // or rtsp), anything else a file found by fullPathFromRelativePath.
  void setURL(int videoSource, const std::string& videoUrl);
  void play();
  void pause();
  void stop();
  // Plays again only when paused.
  void resume();
  void seekTo(float sec);
  void setVisible(bool visible);
  // Whole-window playback.
  void setFullScreenEnabled(bool enabled);
  bool isFullScreenEnabled() const;
  // On: the picture keeps its proportions inside the frame (the scene shows
  // in the bars); off: it fills the frame.
  void setKeepRatioEnabled(bool enabled);

  // A path starting with "/" as it is; otherwise the resource folder's file
  // of that relative path when it exists, else the path unchanged.
  static std::string fullPathFromRelativePath(const std::string& path);

  host::MoviePlayer* moviePlayer() const { return _moviePlayer.get(); }

  // Once per presented frame: takes the player's newest picture and draws it.
  void drawOverlay(VNEAGLView* view) override;

 private:
  void tearDownPlayer();
  // Queues pollPlayer for the run loop's next turn, unless one is queued.
  void schedulePoll();
  // Hands on what the player reported, then queues the next poll while
  // there is a player.
  void pollPlayer();
  void playStateChange(host::MoviePlayer::PlaybackState state);
  void videoFinished();
  void upload(const host::MoviePlayer::Frame& frame);
  void draw(VNEAGLView* view);

  int _left = 0;
  int _top = 0;
  int _width = 0;
  int _height = 0;
  bool _keepRatioEnabled = false;
  VideoPlayerPartner* _videoPlayer = nullptr;
  std::unique_ptr<host::MoviePlayer> _moviePlayer;

  // The player's view: its frame (points), whether hidden, whether full screen.
  int _viewLeft = 0;
  int _viewTop = 0;
  int _viewWidth = 0;
  int _viewHeight = 0;
  bool _hidden = false;
  bool _fullScreen = false;

  VNEAGLView* _eaglView = nullptr;  // retained while the player's view is in it
  GLuint _texture = 0;
  int _textureWidth = 0;
  int _textureHeight = 0;
  bool _hasPicture = false;         // the texture holds the current player's picture
  host::MoviePlayer::Frame _frame;  // reused between uploads
  LivenessToken _liveness;
  unsigned _urlCalls = 0;  // setURL calls begun, nested ones included
  // Held by the queued poll: expired when none is queued (also when the run
  // loop dropped it on returning).
  std::weak_ptr<int> _pollTicket;
};

}  // namespace vane
