#pragma once
// Runs an input's calls on the live scene and checks the books after each frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SceneBooks.h"
#include "SceneFixtures.h"
#include "engine/foundation/Director.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/linux/GLView.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/Label.h"

namespace vane {
namespace fuzzscene {

// --- the interpreter ------------------------------------------------------------------

const char* const kTexts[] = {"ABAB", "\nBAB", "ABCD", "", "A B\nC", "DCBA", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "zZ9"};
// Texts of atlas labels: each longer one grows the atlas.
const char* const kAtlasTexts[] = {"", "7", "0123", "00:00", "0123456789", "9876543210;<=>?0123456789:;<=>?01234567",
                                   "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"};
constexpr int kAtlasTextCount = 7;

// GL objects alive in the context, counted by name.
struct GLObjects {
  int textures = 0;
  int framebuffers = 0;
  int renderbuffers = 0;
  static GLObjects count() {
    GLObjects out;
    out.textures = countNames(glIsTexture, scanEnd(glGenTextures, glDeleteTextures));
    out.framebuffers = countNames(glIsFramebuffer, scanEnd(glGenFramebuffers, glDeleteFramebuffers));
    out.renderbuffers = countNames(glIsRenderbuffer, scanEnd(glGenRenderbuffers, glDeleteRenderbuffers));
    return out;
  }
  // Where the scan of a kind of name ends. A driver that reuses names hands
  // out the lowest free one, and the fuzzer never holds thousands; one that
  // never does hands out ever higher names (a texture made again, as the
  // statistics digits are on every view switch, lands past any fixed end),
  // and the name it gives next is above every name it gave before.
  static GLuint scanEnd(void (*gen)(GLsizei, GLuint*), void (*del)(GLsizei, const GLuint*)) {
    GLuint next = 0;
    gen(1, &next);
    del(1, &next);  // never bound, so never an object
    return std::max<GLuint>(next, 4096);
  }
  static int countNames(GLboolean (*is)(GLuint), GLuint end) {
    int alive = 0;
    for (GLuint name = 1; name < end; ++name) alive += is(name) == GL_TRUE;
    return alive;
  }
  // Hands out (and deletes) names of every kind, so that what is made after
  // it is named past a fixed scan's end wherever names are not reused.
  static void skipNames(int count) {
    for (int i = 0; i < count; ++i) {
      GLuint texture = 0, framebuffer = 0, renderbuffer = 0;
      glGenTextures(1, &texture);
      glDeleteTextures(1, &texture);
      glGenFramebuffers(1, &framebuffer);
      glDeleteFramebuffers(1, &framebuffer);
      glGenRenderbuffers(1, &renderbuffer);
      glDeleteRenderbuffers(1, &renderbuffer);
    }
  }
};

// A save recorded, and what its callback was told.
struct Save {
  std::string path;
  int told = 0;
};

class Interpreter {
 public:
  Interpreter();
  void countGLBaseline();
  void runInput(const uint8_t* data, size_t size);

  // Reports from the tracked nodes.
  void enter(Node* node);
  void exit(Node* node);
  void cleaned(Node* node);
  void intercepted(Node* widget, Node* sender);
  void gone(Node* node);
  void layerHook(Node* layer, const Script& script);

 private:
  // A callback's body: the next 1 to 4 calls of the sequence under way.
  using Body = std::function<Script()>;

  // --- running calls ---

  void run(const std::vector<uint8_t>& bytes, int depth, Node* self);
  Node* pick(uint8_t byte);
  static bool drawsAfter(uint8_t op);
  bool isLetter(Node* node) const { return _letters.count(node) != 0; }

  static bool isAncestorOrSelf(Node* maybe, Node* node);
  static bool allSprites(Node* node);
  bool mayAdd(Node* parent, Node* child) const;
  // Letter sprites move too: one taken out of its page is the caller's, and
  // its label draws that letter from the page again.
  bool mayMove(Node* node) const { return node && node != _scene; }

  Books* fresh(Node* node);
  template <class T>
  T* track(T* node) {
    _freed.erase(node);  // the address is in use again
    if (_slots.size() < kMaxNodes) _slots.push_back(node);
    return node;
  }

  Node* make(uint8_t kind, uint8_t c);
  static void applyFont(Label* label, int font);
  void touch(uint8_t a, uint8_t b, int phase);
  void call(uint8_t op, uint8_t a, uint8_t b, uint8_t c, Body& body);
  static Size box(float v, float w);
  static void labelNumbers(Label* label, uint8_t c, uint8_t d);
  void textureNumbers(Node* parent, uint8_t b, uint8_t c);

  // --- the tree's second books: protected children, name searches, menu
  // images, widgets' interceptions, batch order and batches made again ---

  bool mayAddProtected(Node* parent, Node* child) const;
  Node* makeProtected(uint8_t c, const std::function<Script()>& body);
  void bookCall(uint8_t a, uint8_t b, uint8_t c, Body& body);

  // --- the frame: its listeners, render textures, nodes drawn between visit and render ---

  // The one of the live nodes of kind T a byte names, held as pick holds it.
  template <class T>
  T* pickOf(uint8_t byte) {
    std::vector<T*> live;
    for (Node* n : _slots) {
      if (auto* t = dynamic_cast<T*>(n)) live.push_back(t);
    }
    for (Node* n : _letters) {
      if (auto* t = dynamic_cast<T*>(n)) live.push_back(t);
    }
    if (live.empty()) return nullptr;
    T* node = live[byte % live.size()];
    node->retain();
    _held.push_back(node);
    return node;
  }

  void frameCall(uint8_t a, uint8_t b, uint8_t c, Body& body);
  TrackedRenderTexture* makeRenderTexture(uint8_t c);
  static Texture2D* newTexture(uint8_t shade);
  void strokeInto(TrackedRenderTexture* rt, int pairs, bool clearFirst, int stamps = 1);
  void renderTextureCall(uint8_t a, uint8_t b, uint8_t c, Body& body);

  // --- one frame's visits: a node visited more than once, frames inside frames,
  // begins without their ends, a window without size, GL names changed after the visit ---

  void frameVisitCall(uint8_t a, uint8_t b, uint8_t c);
  void resizeView(bool empty);
  Node* makeDrawnNode(uint8_t kind, uint8_t c);
  static void setProgramState(Node* node, uint8_t c);
  void drawnNodeCall(uint8_t a, uint8_t b, uint8_t c);
  std::function<void()> callback(Node* node, const Script& script);
  void schedule(Node* node, int key, bool once, float delay, const Script& script);
  void addListener(Node* node, uint8_t b, const Script& script);
  void runFrames(int frames);

  // --- the frame loop: views switched, main loops and run-loop turns from callbacks ---

  void loopCall(uint8_t a, uint8_t b, uint8_t c, Body& body);
  void checkLoopBooks();
  void tearDownLoop();

  // --- hooks that change the tree: draw overrides, a child's own enter or exit
  // moving its parent, letters, captions, slices and focus callbacks acting on
  // their owners, begins left open inside other groups ---

  Node* listed(Node* node) const;
  std::function<void()> ownerHook(Node* owner, uint8_t kind, uint8_t c, const Script& script);
  void hookCall(uint8_t a, uint8_t b, uint8_t c, Body& body);

  // --- a class's own state, set and read back ---

  void stateCall(uint8_t a, uint8_t b, uint8_t c, Body& body);
  void checkLayer(Layer* layer);

  // --- the books ---

  static std::vector<Node*> allChildren(Node* node);
  static void checkListedOnce(Node* node);
  void checkTree(Node* node, std::set<Node*>& seen);
  static void spritesBelow(Node* node, std::set<Sprite*>& out);
  static void checkAtlasSlots(SpriteBatchNode* batch);
  void checkBatch(SpriteBatchNode* batch);
  static void visitOrder(Node* node, std::vector<Node*>& out, bool self);
  static void checkAtlasOrder(SpriteBatchNode* batch);
  void checkLabel(Label* label);
  void checkBooks();
  void checkFrameBooks();
  void checkStrokes(TrackedRenderTexture* rt);
  void tearDown();
  GLView* nextView();
  void returnView(GLView* view);

  host::FixedStepClock _clock{1000.0, 1.0 / 60};
  Director* _director = nullptr;
  GLView* _view = nullptr;
  Tracked<Scene>* _scene = nullptr;
  std::vector<Node*> _slots;
  std::vector<Node*> _held;  // picked by the calls under way
  std::set<Node*> _freed;  // addresses of the fuzzer's nodes gone during this input
  std::set<Node*> _letters;  // letter sprites asked for, held until the input ends
  std::set<Node*> _litByHand;  // menu items the fuzzer selected itself
  int _depth = 0;
  std::vector<Node*> _selves;  // the node of each callback under way
  int _calls = 0;
  // The frame's books.
  std::vector<std::shared_ptr<Save>> _saves;  // recorded during this input
  bool _stopped = false;  // the animation stopped: mainLoop draws nothing
  bool _tearingDown = false;
  bool _viewEmpty = false;  // the window was left without size
  int _cleans = 0;  // cleans asked for outside a frame being drawn
  size_t _modelViewDepth = 0;
  size_t _projectionDepth = 0;
  GLObjects _glBaseline;
  std::vector<GLView*> _retiredViews;  // views switched away from, released after the call
  // Views made once and switched between: a new context costs the driver a
  // compile of everything it draws. A switch beyond them makes a new view.
  std::vector<GLView*> _ownViews;    // every view of the pool, the fuzzer holding one reference each
  std::vector<GLView*> _spareViews;  // those of the pool no director shows
  int _viewsMade = 0;                 // beyond the pool, during this input
};

}  // namespace fuzzscene
}  // namespace vane
