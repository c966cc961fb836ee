// A test's stand-in for another application playing sound: one playback
// stream on the sound server named by PULSE_SERVER, fed a quiet tone for as
// long as it runs. Lines on standard input steer it: "cork" pauses the
// stream on the server, "uncork" lets it play again; the end of the input
// ends the program.
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

pa_mainloop* g_loop = nullptr;
pa_stream* g_stream = nullptr;
std::string g_line;
long g_frame = 0;

void feed(pa_stream* stream, size_t bytes, void*) {
  std::vector<int16_t> samples(bytes / sizeof(int16_t));
  for (int16_t& s : samples) s = static_cast<int16_t>(2000 * std::sin(g_frame++ * 0.06));
  pa_stream_write(stream, samples.data(), samples.size() * sizeof(int16_t), nullptr, 0, PA_SEEK_RELATIVE);
}

void input(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t, void*) {
  char c = 0;
  if (read(fd, &c, 1) != 1) {
    api->io_free(event);
    pa_mainloop_quit(g_loop, 0);
    return;
  }
  if (c != '\n') {
    g_line += c;
    return;
  }
  if (g_stream && (g_line == "cork" || g_line == "uncork")) {
    if (pa_operation* op = pa_stream_cork(g_stream, g_line == "cork", nullptr, nullptr)) pa_operation_unref(op);
  }
  g_line.clear();
}

void contextState(pa_context* context, void*) {
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      const pa_sample_spec format{PA_SAMPLE_S16LE, 8000, 1};
      g_stream = pa_stream_new(context, "tone", &format, nullptr);
      pa_stream_set_write_callback(g_stream, feed, nullptr);
      pa_stream_connect_playback(g_stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr);
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      std::fprintf(stderr, "corkable stream: no sound server\n");
      pa_mainloop_quit(g_loop, 1);
      break;
    default:
      break;
  }
}

}  // namespace

int main() {
  g_loop = pa_mainloop_new();
  pa_mainloop_api* api = pa_mainloop_get_api(g_loop);
  pa_context* context = pa_context_new(api, "corkable stream");
  pa_context_set_state_callback(context, contextState, nullptr);
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return 1;
  api->io_new(api, STDIN_FILENO, PA_IO_EVENT_INPUT, input, nullptr);
  int result = 0;
  pa_mainloop_run(g_loop, &result);
  if (g_stream) pa_stream_unref(g_stream);
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(g_loop);
  return result;
}
