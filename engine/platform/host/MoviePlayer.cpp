#include "engine/platform/host/MoviePlayer.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "engine/foundation/Log.h"

namespace vane {
namespace host {

namespace {

bool initialise(std::string* reason) {
  static std::once_flag once;
  static bool ok = false;
  static std::string why;
  std::call_once(once, [] {
    GError* error = nullptr;
    ok = gst_init_check(nullptr, nullptr, &error);
    if (!ok) {
      why = error && error->message ? error->message : "GStreamer cannot start";
      if (error) g_error_free(error);
      return;
    }
    for (const char* name : {"playbin", "appsink", "fakesink"}) {
      GstElementFactory* factory = gst_element_factory_find(name);
      if (!factory) {
        ok = false;
        why = std::string("the GStreamer element ") + name + " is not installed";
        return;
      }
      gst_object_unref(factory);
    }
  });
  if (!ok && reason) *reason = why;
  return ok;
}

// An address as it may be logged: a user name and password in it are left out.
std::string printable(const std::string& uri) {
  const size_t scheme = uri.find("://");
  if (scheme == std::string::npos) return uri;
  const size_t hostStart = scheme + 3;
  const size_t hostEnd = uri.find_first_of("/?#", hostStart);
  const size_t at = uri.rfind('@', hostEnd == std::string::npos ? uri.size() : hostEnd);
  if (at == std::string::npos || at < hostStart) return uri;
  return uri.substr(0, hostStart) + uri.substr(at + 1);
}

}  // namespace

bool MoviePlayer::available(std::string* error) { return initialise(error); }

std::string MoviePlayer::uriForFile(const std::string& path) {
  if (!initialise(nullptr)) return std::string();
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  std::string result = uri ? uri : "";
  g_free(uri);
  return result;
}

bool MoviePlayer::isNetworkAddress(const std::string& address) {
  for (const char* scheme : {"http://", "https://", "rtsp://"}) {
    const size_t n = std::strlen(scheme);
    if (address.size() > n && g_ascii_strncasecmp(address.c_str(), scheme, n) == 0) return true;
  }
  return false;
}

MoviePlayer::MoviePlayer(const std::string& uri, bool audioOutput) : _uri(uri) {
  std::string reason;
  if (!initialise(&reason)) {
    vane::log("video: cannot play %s: %s", printable(_uri).c_str(), reason.c_str());
    return;
  }
  _pipeline = gst_element_factory_make("playbin", nullptr);
  _videoSink = gst_element_factory_make("appsink", nullptr);
  if (!_pipeline || !_videoSink) {
    vane::log("video: cannot play %s: the playback elements cannot be made", printable(_uri).c_str());
    if (_pipeline) gst_object_unref(_pipeline);
    if (_videoSink) gst_object_unref(_videoSink);
    _pipeline = _videoSink = nullptr;
    return;
  }
  // The player owns the pipeline; the sink keeps a reference of its own,
  // as the pipeline's goes with it.
  gst_object_ref_sink(_pipeline);
  gst_object_ref_sink(_videoSink);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
  // Only the newest picture matters; a slow frame loop drops the others
  // rather than holding the decoder up, and the end of the stream is not
  // kept waiting for pictures nobody takes.
  g_object_set(_videoSink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, "wait-on-eos", FALSE,
               "enable-last-sample", FALSE, nullptr);
  gst_caps_unref(caps);
  g_object_set(_pipeline, "uri", _uri.c_str(), "video-sink", _videoSink, nullptr);
  if (!audioOutput) {
    GstElement* silent = gst_element_factory_make("fakesink", nullptr);
    if (silent) {
      g_object_set(silent, "sync", TRUE, nullptr);
      g_object_set(_pipeline, "audio-sink", silent, nullptr);
    }
  }
  _bus = gst_element_get_bus(_pipeline);
}

MoviePlayer::~MoviePlayer() {
  _liveness.end();
  halt(GST_STATE_NULL);
  if (_bus) gst_object_unref(_bus);
  if (_pipeline) gst_object_unref(_pipeline);
  if (_videoSink) gst_object_unref(_videoSink);
}

void MoviePlayer::halt(int state) {
  if (_pipeline) {
    // Going down to READY or NULL is synchronous: the streaming threads
    // have stopped when it returns.
    gst_element_set_state(_pipeline, static_cast<GstState>(state));
    // What the pipeline reported before this point no longer holds.
    if (_bus) {
      gst_bus_set_flushing(_bus, TRUE);
      gst_bus_set_flushing(_bus, FALSE);
    }
  }
  _prerolled = false;
  _atEnd = false;
}

void MoviePlayer::setState(PlaybackState state) {
  if (_state == state) return;
  _state = state;
  _notices.push_back({Notice::StateChanged, state});
}

void MoviePlayer::play() {
  if (!_pipeline) {
    vane::log("video: cannot play %s: no pipeline", printable(_uri).c_str());
    return;
  }
  if (_atEnd) {
    _atEnd = false;
    seekNow(0);
  }
  if (changePipelineState(GST_STATE_PLAYING, "the pipeline does not start")) setState(PlaybackState::Playing);
}

void MoviePlayer::pause() {
  if (_pipeline && changePipelineState(GST_STATE_PAUSED, "the pipeline does not pause")) {
    setState(PlaybackState::Paused);
  }
}

bool MoviePlayer::changePipelineState(int state, const char* refused) {
  if (gst_element_set_state(_pipeline, static_cast<GstState>(state)) != GST_STATE_CHANGE_FAILURE) return true;
  // The element that refused said why on the bus.
  GstMessage* message = _bus ? gst_bus_pop_filtered(_bus, GST_MESSAGE_ERROR) : nullptr;
  if (message) {
    handleMessage(message);
    gst_message_unref(message);
  } else {
    fail(refused);
  }
  return false;
}

void MoviePlayer::stop() {
  _pendingSeek = -1;
  // Ready holds no position: the next play starts at the beginning.
  halt(GST_STATE_READY);
  setState(PlaybackState::Stopped);
}

void MoviePlayer::seekTo(double seconds) {
  if (!(seconds > 0)) seconds = 0;  // negative and NaN: the start
  // Beyond what a stream position holds (and infinity): the latest
  // position there is, so the seek lands past the end like any other.
  constexpr double kLatestSeconds = static_cast<double>(G_MAXINT64 / GST_SECOND);
  if (seconds > kLatestSeconds) seconds = kLatestSeconds;
  if (_pipeline && _prerolled && _state != PlaybackState::Stopped) {
    _atEnd = false;
    seekNow(seconds);
  } else {
    _pendingSeek = seconds;
  }
}

void MoviePlayer::seekNow(double seconds) {
  const gint64 position = static_cast<gint64>(seconds * GST_SECOND);
  if (!gst_element_seek_simple(_pipeline, GST_FORMAT_TIME,
                               static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), position)) {
    // Not seekable yet: tried again once the stream is ready.
    _pendingSeek = seconds;
  }
}

double MoviePlayer::currentPlaybackTime() const {
  gint64 position = 0;
  if (!_pipeline || !gst_element_query_position(_pipeline, GST_FORMAT_TIME, &position)) return -1;
  return static_cast<double>(position) / GST_SECOND;
}

void MoviePlayer::fail(const std::string& reason) {
  vane::log("video: cannot play %s: %s", printable(_uri).c_str(), reason.c_str());
  halt(GST_STATE_NULL);
  _pendingSeek = -1;
  setState(PlaybackState::Stopped);
}

void MoviePlayer::handleMessage(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      fail(error && error->message ? error->message : "decoding failed");
      if (error) g_error_free(error);
      break;
    }
    case GST_MESSAGE_EOS:
      if (_state == PlaybackState::Stopped) break;
      _atEnd = true;
      // The last picture stays; playing again starts from the beginning.
      gst_element_set_state(_pipeline, GST_STATE_PAUSED);
      setState(PlaybackState::Paused);
      _notices.push_back({Notice::Finished, _state});
      break;
    case GST_MESSAGE_ASYNC_DONE:
      if (GST_MESSAGE_SRC(message) != GST_OBJECT(_pipeline) || _state == PlaybackState::Stopped) break;
      _prerolled = true;
      if (_pendingSeek >= 0) {
        const double seconds = _pendingSeek;
        _pendingSeek = -1;
        seekNow(seconds);
      }
      break;
    default:
      break;
  }
}

void MoviePlayer::poll() {
  if (_bus) {
    while (GstMessage* message = gst_bus_pop(_bus)) {
      handleMessage(message);
      gst_message_unref(message);
    }
  }
  // A handler may stop, restart or destroy this player: each notice is
  // taken off the list before it is handed on.
  const LivenessToken::Watch alive = _liveness.watch();
  while (alive.alive() && !_notices.empty()) {
    const NoticeEntry notice = _notices.front();
    _notices.erase(_notices.begin());
    if (notice.kind == Notice::StateChanged) {
      // Copies: a handler may replace itself.
      if (playbackStateDidChange) {
        const auto handler = playbackStateDidChange;
        handler(notice.state);
      }
    } else if (playbackDidFinish) {
      const auto handler = playbackDidFinish;
      handler();
    }
  }
}

bool MoviePlayer::takeFrame(Frame* frame) {
  if (!_videoSink || _state == PlaybackState::Stopped) return false;
  GstAppSink* sink = GST_APP_SINK(_videoSink);
  // Paused, the picture waiting at the sink (after a seek, say) is the one
  // to show; it is asked for first, as taking a played picture drops it.
  GstSample* sample = _state == PlaybackState::Paused ? gst_app_sink_try_pull_preroll(sink, 0) : nullptr;
  if (!sample) sample = gst_app_sink_try_pull_sample(sink, 0);
  if (!sample) return false;
  bool taken = false;
  GstVideoInfo info;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstCaps* caps = gst_sample_get_caps(sample);
  if (buffer && caps && gst_video_info_from_caps(&info, caps) && GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_RGBA) {
    GstVideoFrame video;
    if (gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) {
      const int width = GST_VIDEO_FRAME_WIDTH(&video);
      const int height = GST_VIDEO_FRAME_HEIGHT(&video);
      const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
      const auto* source = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
      const size_t row = static_cast<size_t>(width) * 4;
      if (width > 0 && height > 0 && stride >= static_cast<int>(row)) {
        frame->width = width;
        frame->height = height;
        frame->pixels.resize(row * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
          std::memcpy(frame->pixels.data() + row * static_cast<size_t>(y), source + static_cast<size_t>(stride) * y, row);
        }
        taken = true;
      }
      gst_video_frame_unmap(&video);
    }
  }
  gst_sample_unref(sample);
  return taken;
}

}  // namespace host
}  // namespace vane
