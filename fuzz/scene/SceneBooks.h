#pragma once
// The fuzzer's books on the nodes it makes: tracked node classes that report
// their life to the interpreter, and what is expected of each of them.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/RenderTexture.h"
#include "engine/widgets/Widget.h"

namespace vane {
namespace fuzzscene {

void check(bool ok, const char* what);

using Script = std::shared_ptr<const std::vector<uint8_t>>;

constexpr int kWindow = 64;
constexpr int kKeys = 3;
constexpr int kMaxDepth = 3;
constexpr int kMaxNodes = 48;
constexpr int kMaxCalls = 600;  // top-level and nested, per input

const char* const kKeyNames[kKeys] = {"k0", "k1", "k2"};

// What the fuzzer knows about a node it made.
struct Books {
  bool expectScheduled[kKeys] = {false, false, false};
  bool cleaned = false;  // cleaned up and given nothing new since
  Script onEnter;
  Script onExit;
};

void noteEnter(Node* node);
void noteExit(Node* node);
void noteCleanup(Node* node);
void noteGone(Node* node);
// A layer's handler running its body, the layer as its node.
void noteLayerHook(Node* layer, const Script& script);

// A node of the fuzzer's own: its life and its enter, exit and cleanup steps
// are reported to the interpreter.
template <class Base>
class Tracked : public Base {
 public:
  Books books;
  ~Tracked() override { noteGone(this); }
  void onEnter() override {
    Base::onEnter();
    noteEnter(this);
  }
  void onExit() override {
    noteExit(this);
    Base::onExit();
  }
  void cleanup() override {
    Base::cleanup();
    noteCleanup(this);
  }
};

// A widget whose interceptTouchEvent runs a body at one touch stage, with the
// touched widget as its node, before passing the event up: it may remove the
// widget ("swipe to delete"), add others, or let itself go.
void noteIntercept(Node* widget, Node* sender);

class InterceptingWidget : public Tracked<ui::Widget> {
 public:
  Script intercept;
  int stage = 0;
  void interceptTouchEvent(TouchEventType type, ui::Widget* sender, Touch* touch) override {
    if (static_cast<int>(type) == stage) noteIntercept(this, sender);
    Tracked<ui::Widget>::interceptTouchEvent(type, sender, touch);
  }
};

Books* booksOf(Node* node);

// A render texture that counts its begins (every recording, clear and
// automatic draw starts with one), so the fuzzer knows when it alone drew
// into it.
class TrackedRenderTexture : public Tracked<RenderTexture> {
 public:
  int begins = 0;
  // Strokes drawn since the texture was last cleared; -1 when something else
  // drew into it. Valid while begins == beginsAtStroke.
  int strokes = -1;
  int beginsAtStroke = 0;
  // The fuzzer's count of cleans when the strokes were recorded: a clean
  // before the frame draws them forgets them with the rest of the queue.
  int cleansAtStroke = 0;
  // The strokes counted were read back after a frame drew them: a clean
  // since cannot take them out of the texture any more.
  bool strokesDrawn = false;
  void begin() override {
    ++begins;
    Tracked<RenderTexture>::begin();
  }
};

}  // namespace fuzzscene
}  // namespace vane
