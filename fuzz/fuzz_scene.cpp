// The node tree under callbacks: each input is a sequence of engine calls on a
// small live scene (sprites, batches, labels, menus, widgets; actions,
// timers, listeners, touches), some of them made from inside onEnter, onExit,
// timer, action and touch callbacks, and from the frame itself: listeners of
// the director's after-update and after-visit events and render-texture save
// callbacks, between the visit and the render. Render textures, atlas labels,
// nine-slice sprites, clipping layouts, program states and textures replaced
// on drawn sprites, and frames of zero elapsed time are reached too, and so
// are a frame's visits: the scene captured and drawn in one frame, a brush
// stamped several times, frames asked for from callbacks, begins without
// their ends, a window without size, textures refilled after the visit, and
// hooks that change the tree: draw overrides removing or adding nodes,
// begins left open inside other groups, children moving their parent from
// their own enter or exit, letters, captions, slices and focus callbacks
// removing their owners. A class's own state is set and read back: nodes'
// positions and transforms, names, cascades, sprite frames and animations,
// layers' switches against the dispatcher, menus, gradients, protected
// children, render textures' clear values, composite actions' parts. The
// director draws a frame after the calls that draw (and where an input
// asks), and after every top-level call the books are checked: parents and children agree, a node runs exactly when it
// is below the running scene (out of it no action steps and no listener
// wakes), each batch holds exactly the sprites below it at unique atlas slots,
// a label's pages are its page children and its letter sprites
// sit on their letters' slots, and what was cleaned up is no longer
// scheduled, acted on or listened to; matrix stacks and stencil layers are
// back where a frame found them, atlas labels draw one quad per letter, a
// render texture holds each stroke drawn into it once, and each save is told
// once with its own path. Every input ends with the GL textures, framebuffers
// and renderbuffers it made deleted. Some calls take chosen numbers (NaN, the
// infinities, huge values, the ends of int, negatives, zero) for positions,
// sizes, scales, durations, intervals, the time scale, font sizes and texture
// sides. The frame loop is reached too: the director given another view,
// its main loop and the run loop's refresh (the director's driver ticking)
// run from callbacks, the driver destroyed or restarted from its own tick;
// the loop must see the view of the moment. A broken book aborts.
//
// Input: 4-byte calls (opcode, a, b, c). A call that installs a callback
// takes the next few calls of its own sequence as the callback's body. The
// whole grammar, byte to call, is one table in docs/fuzz-scene.md.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasRegistry.h"
#include "engine/text/TTFConfig.h"
#include "scene/SceneInterpreter.h"

namespace vane {
namespace fuzzscene {

Interpreter* g_interp = nullptr;

void noteEnter(Node* node) {
  if (g_interp) g_interp->enter(node);
}
void noteExit(Node* node) {
  if (g_interp) g_interp->exit(node);
}
void noteCleanup(Node* node) {
  if (g_interp) g_interp->cleaned(node);
}
void noteGone(Node* node) {
  if (g_interp) g_interp->gone(node);
}
void noteLayerHook(Node* layer, const Script& script) {
  if (g_interp) g_interp->layerHook(layer, script);
}
void noteIntercept(Node* widget, Node* sender) {
  if (g_interp) g_interp->intercepted(widget, sender);
}

}  // namespace fuzzscene
}  // namespace vane

using namespace vane;
using namespace vane::fuzzscene;

// Blocks the system's display, GL and font libraries keep for the life of
// the process, as in the test suites' suppressions.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libSDL2\nleak:libEGL\nleak:libGLX\nleak:libglapi\nleak:swrast_dri\n"
         "leak:libgallium\nleak:libLLVM\nleak:libX11\nleak:libfontconfig\n";
}

// Each frame frees the driver's buffers by the megabyte: with the default
// quarantine most of the time went to recycling it. A smaller one still
// catches a use soon after the free, the kind these calls would make.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("DOTVANE_VIDEO", "headless", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  g_fix = new Fixtures();
  char dir[] = "/tmp/vane-fuzz-scene-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_fix->dir = dir;
  // The driver keeps what it compiles in this run's own folder: a context
  // made again (a view switched to) then loads its shaders instead of
  // compiling them, the slowest part of a frame on the software rasteriser.
  setenv("MESA_SHADER_CACHE_DISABLE", "false", 0);
  setenv("MESA_SHADER_CACHE_DIR", (g_fix->dir + "/shader-cache").c_str(), 0);
  // Render textures save into the writable folder: this run's own.
  setenv("XDG_DATA_HOME", dir, 1);
  g_fix->fntOnePage = writeFont(g_fix->dir, "one", false);
  g_fix->fntTwoPages = writeFont(g_fix->dir, "two", true);
  g_interp = new Interpreter();
  TextureCache* textures = Director::getInstance()->getTextureCache();
  g_fix->red = textures->addImage(writePng(g_fix->dir + "/red.png", 8, 255, 0, 0));
  g_fix->blue = textures->addImage(writePng(g_fix->dir + "/blue.png", 8, 0, 0, 255));
  g_fix->redPng = g_fix->dir + "/red.png";
  Texture2D* white = textures->addImage(writePng(g_fix->dir + "/white.png", 8, 255, 255, 255));
  if (!g_fix->red || !g_fix->blue || !white) std::abort();
  g_fix->red->retain();
  g_fix->blue->retain();
  g_fix->stroke = Sprite::createWithTexture(white);
  g_fix->stroke->retain();
  // A frame every input finds by name.
  SpriteFrameCache::getInstance()->addSpriteFrame(
      SpriteFrame::createWithTexture(g_fix->red, Rect(0, 0, 4, 4), false, Vec2::ZERO, Size(4, 4)), "fz.red");
  g_fix->stroke->setAnchorPoint(Vec2(0, 0));
  g_fix->stroke->setScale(kWindow / 8.0f);
  g_fix->stroke->setOpacity(128);
  g_fix->stroke->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
  // The fonts stay for the whole run, every letter the texts use already in
  // them: large glyphs are slow to make, and atlases that grew with earlier
  // inputs would make an input's pages depend on what ran before it.
  std::u16string all;
  for (const char* text : kTexts) {
    std::u16string part;
    utf8ToUtf16(text, part);
    all += part;
  }
  for (int size : {14, 200}) {
    if (FontAtlas* atlas = FontAtlasRegistry::getFontAtlasTTF(TTFConfig(g_fix->ttf, size))) {
      atlas->prepareLetterDefinitions(all);
    }
  }
  if (FontAtlas* atlas = FontAtlasRegistry::getFontAtlasTTF(TTFConfig(g_fix->ttfMono, 190))) {
    atlas->prepareLetterDefinitions(all);
  }
  FontAtlasRegistry::getFontAtlasFNT(g_fix->fntOnePage);
  FontAtlasRegistry::getFontAtlasFNT(g_fix->fntTwoPages);
  g_interp->countGLBaseline();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_interp->runInput(data, size);
  return 0;
}
