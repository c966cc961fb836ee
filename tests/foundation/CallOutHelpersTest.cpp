#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/DeferredRelease.h"
#include "engine/foundation/LivenessToken.h"
#include "engine/foundation/Ref.h"

namespace vane {
namespace {

// Writes its name into a shared log when it dies, and may hand something
// else over from its destructor, as a node does with its timers.
struct Logged : Ref {
  Logged(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  ~Logged() override {
    log->push_back(name);
    if (onDeath) onDeath();
  }
  std::vector<std::string>* log;
  std::string name;
  std::function<void()> onDeath;
};

// Dies with a line in the log: a stand-in for a callback's capture.
struct Capture {
  Capture(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  Capture(Capture&& other) noexcept : log(other.log), name(std::move(other.name)) { other.log = nullptr; }
  ~Capture() {
    if (log) log->push_back(name);
  }
  std::vector<std::string>* log;
  std::string name;
};

TEST(DeferredRelease, WithNoGuardReleasesAtOnce) {
  std::vector<std::string> log;
  DeferredRelease::release(new Logged(&log, "a"));
  DeferredRelease::destroy(Capture(&log, "b"));
  DeferredRelease::release(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(DeferredRelease::isDeferring());
  EXPECT_EQ(DeferredRelease::pending(), 0u);
}

TEST(DeferredRelease, NestedGuardsReleaseWhenTheOutermostEndsInOrder) {
  std::vector<std::string> log;
  {
    DeferredRelease::Guard outer;
    DeferredRelease::release(new Logged(&log, "a"));
    {
      DeferredRelease::Guard inner;
      DeferredRelease::destroy(Capture(&log, "b"));
      DeferredRelease::release(new Logged(&log, "c"));
    }
    EXPECT_TRUE(log.empty()) << "the inner guard released early";
    EXPECT_EQ(DeferredRelease::pending(), 3u);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(DeferredRelease::pending(), 0u);
}

TEST(DeferredRelease, ARetainedObjectOnlyLosesOneReference) {
  std::vector<std::string> log;
  auto* kept = new Logged(&log, "kept");
  kept->retain();
  {
    DeferredRelease::Guard guard;
    DeferredRelease::release(kept);
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(kept->getReferenceCount(), 1u);
  kept->release();
  EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
}

// A destructor run by the final release that hands over more, and takes a
// guard of its own while it does (as a manager it calls into would): the
// newcomers die in the same pass, after the batch that freed them, and no
// guard of theirs releases anything inside the destructor.
TEST(DeferredRelease, WhatDestructorsHandOverDiesInTheSamePass) {
  std::vector<std::string> log;
  auto* first = new Logged(&log, "first");
  first->onDeath = [&log] {
    DeferredRelease::Guard guard;
    DeferredRelease::release(new Logged(&log, "second"));
    DeferredRelease::destroy(Capture(&log, "third"));
    log.push_back("first ends");
  };
  {
    DeferredRelease::Guard guard;
    DeferredRelease::release(first);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"first", "first ends", "second", "third"}));
  EXPECT_FALSE(DeferredRelease::isDeferring());
}

TEST(DeferredRelease, EachThreadDefersOnlyItsOwn) {
  std::vector<std::string> log;
  DeferredRelease::Guard guard;
  std::thread worker([&log] { DeferredRelease::release(new Logged(&log, "worker")); });
  worker.join();
  EXPECT_EQ(log, (std::vector<std::string>{"worker"}));
}

TEST(LivenessToken, WatchesReadDeadOnceTheOwnerOrItsTokenEnds) {
  auto token = std::make_unique<LivenessToken>();
  const LivenessToken::Watch before = token->watch();
  EXPECT_TRUE(before.alive());
  token.reset();
  EXPECT_FALSE(before.alive());

  LivenessToken ended;
  const LivenessToken::Watch early = ended.watch();
  ended.end();
  EXPECT_TRUE(ended.ended());
  EXPECT_FALSE(early.alive());
  EXPECT_FALSE(ended.watch().alive()) << "a watch taken after the end reads alive";
  EXPECT_FALSE(LivenessToken::Watch().alive());
}

TEST(LivenessToken, ACopiedOwnerHasATokenOfItsOwn) {
  struct Owner {
    LivenessToken liveness;
  };
  auto original = std::make_unique<Owner>();
  auto copy = std::make_unique<Owner>(*original);
  const LivenessToken::Watch ofOriginal = original->liveness.watch();
  const LivenessToken::Watch ofCopy = copy->liveness.watch();
  *copy = *original;
  original.reset();
  EXPECT_FALSE(ofOriginal.alive());
  EXPECT_TRUE(ofCopy.alive()) << "the copy died with the original";
}

// A holder whose callback replaces or clears itself while it runs.
TEST(CallAsCopy, TheCallbackMayReplaceOrClearItselfWhileItRuns) {
  std::vector<std::string> log;
  std::function<int(int)> stored;
  auto capture = std::make_shared<Capture>(&log, "capture");
  stored = [&stored, &log, capture](int x) {
    stored = nullptr;  // destroys this function's state, were it not a copy
    log.push_back("ran with " + capture->name);
    return x + 1;
  };
  capture.reset();
  EXPECT_EQ(callAsCopy(stored, 41), 42);
  EXPECT_EQ(log, (std::vector<std::string>{"ran with capture", "capture"}));
  EXPECT_FALSE(stored);
  EXPECT_EQ(callAsCopy(stored, 1), 0) << "an empty callback returns a value-initialised result";

  std::function<void()> empty;
  callAsCopy(empty);
}

}  // namespace
}  // namespace vane
