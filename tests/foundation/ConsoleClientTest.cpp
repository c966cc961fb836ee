// A console client's replies: what one piece of its input makes it send
// waits for the client a bounded time all together, after which the client
// is let go.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/foundation/ConsoleClient.h"

namespace vane {
namespace {

// The replies to lines just read and to lines kept while the client was held
// back share one budget: a client taking them at a trickle is let go once it
// is spent. Were each reply to wait on its own instead, the trickle would
// take every one of them in time and the client would be kept for as long as
// it pleased.
TEST(ConsoleClientThreads, TheRepliesToOnePieceOfInputShareOneBudget) {
  struct Case {
    const char* name;
    bool keptWhileHeldBack;
  };
  for (const Case& c : {Case{"read", false}, Case{"kept while held back", true}}) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const int small = 16384;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    auto client = std::make_unique<ConsoleClient>(fds[0], std::string());  // owns fds[0]

    // Takes 4 KB every 20 ms until it sees the end (or the test gives up).
    std::atomic<bool> done{false};
    std::atomic<size_t> taken{0};
    const int peer = fds[1];
    std::thread reader([peer, &done, &taken] {
      while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        char chunk[4096];
        const ssize_t got = ::recv(peer, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) taken += static_cast<size_t>(got);
        if (got == 0) return;
      }
    });

    // Each reply line sends 2 MB in small pieces: ten seconds at the
    // trickle's pace, where the budget is a fraction of one.
    const std::string piece(1024, 'x');
    constexpr size_t kPieces = 2048;
    ConsoleClient* self = client.get();
    auto onLine = [self, &piece](const std::string& line) {
      if (line == "queue") {
        self->commandQueued();
        return;
      }
      for (size_t i = 0; i < kPieces; ++i) consoleSend(self->descriptor(), piece.data(), piece.size());
    };
    std::string input;
    if (c.keptWhileHeldBack) {
      for (int i = 0; i < ConsoleClient::kMaxQueued; ++i) input += "queue\n";
    }
    input += "reply\n";
    client->receive(input.data(), input.size(), ConsoleClient::Clock::now(), onLine);
    if (c.keptWhileHeldBack) {
      EXPECT_TRUE(client->isHeldBack());
      EXPECT_EQ(taken.load(), 0u) << "the kept line ran while held back";
      EXPECT_TRUE(client->commandDone());
      EXPECT_TRUE(client->resume(ConsoleClient::Clock::now(), onLine));
    }
    // Let go: its side of the connection is shut.
    const ssize_t sent = ::send(fds[0], "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    const int error = errno;
    EXPECT_TRUE(sent < 0 && error == EPIPE) << "still connected after " << taken << " bytes taken";
    EXPECT_LT(taken.load(), kPieces * piece.size());
    done = true;
    reader.join();
    client.reset();
    ::close(fds[1]);
  }
}

// The worker (forwarding the log) and the main thread (answering queued
// commands) write to the same client. When the client's connection is full,
// a send goes out in pieces; another thread's send must not fall between
// them. Each writer's lines arrive whole.
TEST(ConsoleClientThreads, TwoWritersToOneClientNeverSplice) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  const int small = 4096;
  ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  auto client = std::make_unique<ConsoleClient>(fds[0], std::string());  // owns fds[0]

  constexpr int kLines = 200;
  const int fd = client->descriptor();
  auto writer = [fd](char letter) {
    const std::string line = std::string(6000, letter) + "\n";
    for (int i = 0; i < kLines; ++i) consoleSend(fd, line.data(), line.size());
  };
  std::string received;
  const int peer = fds[1];
  // Slower than the writers, so that the connection stays full and nearly
  // every send goes out in pieces.
  std::thread reader([peer, &received] {
    char chunk[1024];
    for (;;) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      const ssize_t got = ::recv(peer, chunk, sizeof chunk, 0);
      if (got <= 0) return;
      received.append(chunk, static_cast<size_t>(got));
    }
  });
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();
  ::shutdown(fds[0], SHUT_WR);
  reader.join();

  int lines = 0;
  int spliced = 0;
  for (size_t at = 0; at < received.size();) {
    const size_t end = received.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = received.substr(at, end - at);
    ++lines;
    spliced += line.size() != 6000 || line.find_first_not_of(line[0]) != std::string::npos;
    at = end + 1;
  }
  EXPECT_EQ(lines, 2 * kLines) << "a writer was let go: " << received.size() << " bytes";
  EXPECT_EQ(spliced, 0);
  client.reset();
  ::close(fds[1]);
}

}  // namespace
}  // namespace vane
