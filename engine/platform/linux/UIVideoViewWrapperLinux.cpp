#include "engine/platform/linux/UIVideoViewWrapperLinux.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/foundation/Log.h"
#include "engine/foundation/Mat4.h"
#include "engine/platform/host/Bundle.h"
#include "engine/platform/host/ContextKeep.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLStateTracker.h"

namespace vane {

namespace {

using PlaybackState = host::MoviePlayer::PlaybackState;

// Headless runs have no one to listen: their films play silent.
bool wantsSound() {
  host::SurfaceSettings settings;
  std::string error;
  return VNEAGLView::surfaceSettings(&settings, &error) && settings.backend == host::VideoBackend::Window;
}

bool isFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

UIVideoViewWrapperLinux::UIVideoViewWrapperLinux(VideoPlayerPartner* videoPlayer) : _videoPlayer(videoPlayer) {}

UIVideoViewWrapperLinux::~UIVideoViewWrapperLinux() {
  _liveness.end();
  tearDownPlayer();
  _videoPlayer = nullptr;
}

std::string UIVideoViewWrapperLinux::fullPathFromRelativePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  const std::string root = host::Bundle::resourceRoot();
  if (!root.empty() && !path.empty() && isFile(root + path)) return root + path;
  return path;
}

void UIVideoViewWrapperLinux::setFrame(int left, int top, int width, int height) {
  _left = left;
  _top = top;
  _width = width;
  _height = height;
  if (_moviePlayer) {
    _viewLeft = left;
    _viewTop = top;
    _viewWidth = width;
    _viewHeight = height;
  }
}

void UIVideoViewWrapperLinux::tearDownPlayer() {
  if (_moviePlayer) {
    // No event comes from a player being thrown away.
    _moviePlayer->playbackStateDidChange = nullptr;
    _moviePlayer->playbackDidFinish = nullptr;
    _moviePlayer->stop();
    _moviePlayer.reset();
  }
  _hasPicture = false;
  VNEAGLView* view = _eaglView;
  if (!view) return;
  // Off the books before the view is let go: its end tells its fields'
  // owners, who may set another film here or delete this wrapper.
  const GLuint texture = _texture;
  _eaglView = nullptr;
  _texture = 0;
  _textureWidth = _textureHeight = 0;
  view->removeOverlay(this);
  if (texture) {
    // The texture is the view's; the frame under way draws on in the
    // director's view (another, since the film started).
    host::ContextKeep keep;
    if (view->makeCurrent()) GLStateTracker::deleteTexture(texture);
  }
  view->release();
}

void UIVideoViewWrapperLinux::setURL(int videoSource, const std::string& videoUrl) {
  // Letting go of the old view may delete this wrapper or set another film
  // from inside this call; that later call stands.
  const LivenessToken::Watch alive = _liveness.watch();
  const unsigned call = ++_urlCalls;
  tearDownPlayer();
  if (!alive.alive() || call != _urlCalls) return;
  std::string uri;
  if (videoSource == URL) {
    // Only a network address: a local path or any other kind of source is
    // not opened through here.
    if (!host::MoviePlayer::isNetworkAddress(videoUrl)) {
      log("video: a network source needs an http, https or rtsp address; nothing is played");
      return;
    }
    uri = videoUrl;
  } else {
    uri = host::MoviePlayer::uriForFile(fullPathFromRelativePath(videoUrl));
    if (uri.empty()) {
      log("video: cannot play %s: no file name or no GStreamer", videoUrl.c_str());
      return;
    }
  }
  _moviePlayer.reset(new host::MoviePlayer(uri, wantsSound()));
  _moviePlayer->playbackStateDidChange = [this](PlaybackState state) { playStateChange(state); };
  _moviePlayer->playbackDidFinish = [this] { videoFinished(); };
  schedulePoll();
  _viewLeft = _viewTop = _viewWidth = _viewHeight = 0;
  _hidden = false;
  _fullScreen = false;
  _eaglView = GLView::directorEAGLView();
  if (_eaglView) {
    _eaglView->retain();
    _eaglView->addOverlay(this);
  } else {
    log("video: no view to show %s in", videoUrl.c_str());
  }
}

void UIVideoViewWrapperLinux::play() {
  if (!_moviePlayer) return;
  _viewLeft = _left;
  _viewTop = _top;
  _viewWidth = _width;
  _viewHeight = _height;
  _moviePlayer->play();
  schedulePoll();
}

void UIVideoViewWrapperLinux::pause() {
  if (_moviePlayer) _moviePlayer->pause();
}

void UIVideoViewWrapperLinux::stop() {
  if (_moviePlayer) _moviePlayer->stop();
}

void UIVideoViewWrapperLinux::resume() {
  if (_moviePlayer && _moviePlayer->playbackState() == PlaybackState::Paused) _moviePlayer->play();
}

void UIVideoViewWrapperLinux::seekTo(float sec) {
  if (_moviePlayer) _moviePlayer->seekTo(sec);
}

void UIVideoViewWrapperLinux::setVisible(bool visible) {
  if (_moviePlayer) _hidden = !visible;
}

void UIVideoViewWrapperLinux::setFullScreenEnabled(bool enabled) {
  if (_moviePlayer) _fullScreen = enabled;
}

bool UIVideoViewWrapperLinux::isFullScreenEnabled() const { return _moviePlayer && _fullScreen; }

void UIVideoViewWrapperLinux::setKeepRatioEnabled(bool enabled) { _keepRatioEnabled = enabled; }

void UIVideoViewWrapperLinux::playStateChange(PlaybackState state) {
  if (!_videoPlayer) return;
  switch (state) {
    case PlaybackState::Stopped:
      _videoPlayer->onPlayEvent(VideoPlayerPartner::STOPPED);
      break;
    case PlaybackState::Playing:
      _videoPlayer->onPlayEvent(VideoPlayerPartner::PLAYING);
      break;
    case PlaybackState::Paused:
      _videoPlayer->onPlayEvent(VideoPlayerPartner::PAUSED);
      break;
  }
}

void UIVideoViewWrapperLinux::videoFinished() {
  // Stopped meanwhile (the widget may stop it on the paused event that
  // comes first): no completion.
  if (_videoPlayer && _moviePlayer && _moviePlayer->playbackState() != PlaybackState::Stopped) {
    _videoPlayer->onPlayEvent(VideoPlayerPartner::COMPLETED);
  }
}

// Events must not wait for drawing: there may be no view to draw in, and
// the director's display link stops in the background.
void UIVideoViewWrapperLinux::schedulePoll() {
  if (!_moviePlayer || !_pollTicket.expired()) return;
  auto ticket = std::make_shared<int>(0);
  _pollTicket = ticket;
  const LivenessToken::Watch alive = _liveness.watch();
  VNDirectorCaller::getRunLoop()->performOnNextTurn([this, alive, ticket] {
    if (!alive.alive()) return;
    _pollTicket.reset();
    pollPlayer();
  });
}

void UIVideoViewWrapperLinux::pollPlayer() {
  if (!_moviePlayer) return;
  // The partner may replace the player or destroy this wrapper from an event.
  const LivenessToken::Watch alive = _liveness.watch();
  _moviePlayer->poll();
  if (!alive.alive()) return;
  schedulePoll();
}

void UIVideoViewWrapperLinux::drawOverlay(VNEAGLView* view) {
  if (!_moviePlayer || view != _eaglView) return;
  schedulePoll();  // again, should the loop have dropped the queued one
  if (_moviePlayer->playbackState() == PlaybackState::Stopped) {
    _hasPicture = false;
    return;
  }
  if (_moviePlayer->takeFrame(&_frame)) upload(_frame);
  if (_hasPicture && !_hidden && view->isSurfaceComplete()) draw(view);
}

void UIVideoViewWrapperLinux::upload(const host::MoviePlayer::Frame& frame) {
  if (!_texture) {
    glGenTextures(1, &_texture);
    GLStateTracker::bindTexture2D(_texture);
    // Any picture size: no mipmaps, clamped edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  GLStateTracker::bindTexture2D(_texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (frame.width != _textureWidth || frame.height != _textureHeight) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame.width, frame.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 frame.pixels.data());
    _textureWidth = frame.width;
    _textureHeight = frame.height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    frame.pixels.data());
  }
  _hasPicture = true;
}

void UIVideoViewWrapperLinux::draw(VNEAGLView* view) {
  GLProgram* program = GLProgramCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE);
  const Size surface = view->surfaceSize();
  if (!program || surface.width <= 0 || surface.height <= 0 || _textureWidth <= 0 || _textureHeight <= 0) return;

  // The frame in window pixels, y down from the top edge.
  const float scale = view->getContentScaleFactor();
  float left, top, width, height;
  if (_fullScreen) {
    left = top = 0;
    width = surface.width;
    height = surface.height;
  } else {
    left = _viewLeft * scale;
    top = _viewTop * scale;
    width = _viewWidth * scale;
    height = _viewHeight * scale;
  }
  if (width <= 0 || height <= 0) return;
  if (_keepRatioEnabled) {
    // The whole picture, as large as fits, centred; the rest stays the scene's.
    const float fit = std::min(width / _textureWidth, height / _textureHeight);
    const float fitWidth = _textureWidth * fit;
    const float fitHeight = _textureHeight * fit;
    left += (width - fitWidth) / 2;
    top += (height - fitHeight) / 2;
    width = fitWidth;
    height = fitHeight;
  }
  // Clip space over the whole window; the picture's top row at the top.
  const GLfloat x0 = left / surface.width * 2 - 1;
  const GLfloat x1 = (left + width) / surface.width * 2 - 1;
  const GLfloat y0 = 1 - (top + height) / surface.height * 2;
  const GLfloat y1 = 1 - top / surface.height * 2;
  const GLfloat positions[] = {x0, y0, x1, y0, x0, y1, x1, y1};
  const GLfloat texCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  glViewport(0, 0, static_cast<GLsizei>(surface.width), static_cast<GLsizei>(surface.height));
  if (scissor) glDisable(GL_SCISSOR_TEST);
  if (depth) glDisable(GL_DEPTH_TEST);

  program->use();
  program->setUniformMatrix4fv(program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX), Mat4::IDENTITY.m,
                               1);
  GLStateTracker::blendFunc(GL_ONE, GL_ZERO);
  GLStateTracker::bindTexture2D(_texture);
  GLStateTracker::bindVAO(0);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  GLStateTracker::enableVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                      (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  if (depth) glEnable(GL_DEPTH_TEST);
}

}  // namespace vane
