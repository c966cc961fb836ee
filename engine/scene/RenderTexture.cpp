/*
 * Implements a node that draws into its own texture. Init checks the pixel size against the
 * largest texture and makes the texture, plus a copy when the GL_QCOM extension is present. It
 * then builds a framebuffer with an optional depth/stencil renderbuffer and a flipped sprite child
 * that shows the texture. begin() and end() record one Pass, a group command holding custom begin,
 * clear and end commands, and push and pop the director's stacks. At render time those commands
 * switch framebuffer, viewport and matrices to the texture and put the saved ones back. Saves are
 * commands that read pixels back at render time; readPixels and newImage read immediately.
 */
#include "engine/scene/RenderTexture.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/gl/GLReadback.h"
#include "engine/rendering/FrameRecords.h"
#include "engine/rendering/Renderer.h"
#include "engine/scene/Sprite.h"

namespace vane {

namespace {

using Stack = Director::MatrixStackKind;

// Turns a glCheckFramebufferStatus result into text for init's failure log; any status not listed
// here reads "unknown status".
const char* framebufferStatusText(GLenum status) {
  switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
      return "incomplete attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
      return "missing attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS:
      return "attachments of different sizes";
    case GL_FRAMEBUFFER_UNSUPPORTED:
      return "unsupported combination of formats";
    default:
      return "unknown status";
  }
}

// Clears `mask` of the bound framebuffer with the given values, putting the
// context's own clear values back afterwards.
void clearWith(GLbitfield mask, const Color4F& color, float depth, int stencil) {
  // Only the entries for bits set in `mask` are read and written back; the rest stay zero and are
  // never used.
  GLfloat oldColor[4] = {0, 0, 0, 0};
  GLfloat oldDepth = 0;
  GLint oldStencil = 0;
  if (mask & GL_COLOR_BUFFER_BIT) {
    glGetFloatv(GL_COLOR_CLEAR_VALUE, oldColor);
    glClearColor(color.r, color.g, color.b, color.a);
  }
  if (mask & GL_DEPTH_BUFFER_BIT) {
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
    glClearDepthf(depth);
  }
  if (mask & GL_STENCIL_BUFFER_BIT) {
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencil);
    glClearStencil(stencil);
  }
  glClear(mask);
  // Restoring afterwards means a later glClear by other code uses its own clear values, not this
  // texture's.
  if (mask & GL_COLOR_BUFFER_BIT) glClearColor(oldColor[0], oldColor[1], oldColor[2], oldColor[3]);
  if (mask & GL_DEPTH_BUFFER_BIT) glClearDepthf(oldDepth);
  if (mask & GL_STENCIL_BUFFER_BIT) glClearStencil(oldStencil);
}

}  // namespace

RenderTexture::RenderTexture() = default;

// Drops the references taken by init and setSprite, then deletes the GL objects; each pointer is
// null if init never got that far.
RenderTexture::~RenderTexture() {
  if (_sprite) _sprite->release();
  if (_texture) _texture->release();
  if (_textureCopy) _textureCopy->release();
  releaseGL();
}

// Names are zeroed so a failed init and the destructor can both call this without deleting
// anything twice.
void RenderTexture::releaseGL() {
  if (_fbo) glDeleteFramebuffers(1, &_fbo);
  if (_depthRenderBuffer) glDeleteRenderbuffers(1, &_depthRenderBuffer);
  _fbo = 0;
  _depthRenderBuffer = 0;
}

// A failed init deletes the node at once; the destructor frees whatever init had already made.
RenderTexture* RenderTexture::create(int width, int height, Texture2D::PixelFormat format,
                                     GLenum depthStencilFormat) {
  auto* node = new RenderTexture();
  if (node->initWithWidthAndHeight(width, height, format, depthStencilFormat)) {
    node->autorelease();
    return node;
  }
  delete node;
  return nullptr;
}

// Width and height are in points; the content scale factor turns them into pixels. For example,
// 100 x 50 at scale 2 gives 200 x 100 pixels, and without NPOT support a 256 x 128 texture.
bool RenderTexture::initWithWidthAndHeight(int width, int height, Texture2D::PixelFormat format,
                                           GLenum depthStencilFormat) {
  if (width <= 0 || height <= 0) {
    log("render texture: a size of %d x %d cannot be drawn into", width, height);
    return false;
  }
  Director* director = Director::getInstance();
  const float scale = director->getContentScaleFactor();
  // Both rects start equal, so the viewport origin offset computed in onBegin is zero.
  _rtTextureRect = Rect(0, 0, static_cast<float>(width), static_cast<float>(height));
  _fullRect = _rtTextureRect;
  // The sides are checked against the largest texture before anything is
  // converted or allocated.
  Configuration* config = Configuration::getInstance();
  const int largest = config->getMaxTextureSize();
  const float wide = width * scale;
  const float high = height * scale;
  const bool pot = !config->supportsNPOT();
  // A side fits when it converts to int and, if the limit is positive, is at most the limit.
  // Without NPOT support it is first rounded up to a power of two. With a limit of 2048, a side of
  // 1500 rounds to 2048 and fits; 2100 rounds to 4096 and is refused. A limit of zero or less
  // skips the size check.
  const auto fits = [largest, pot](float side) {
    return fitsInt(side) && (largest <= 0 || (pot ? nextPowerOfTwo(static_cast<int>(side)) : side) <= largest);
  };
  if (!fits(wide) || !fits(high)) {
    log("render texture: %g x %g pixels is larger than the largest texture (%d x %d)", wide, high, largest, largest);
    return false;
  }
  const int pixelsWide = static_cast<int>(wide);
  const int pixelsHigh = static_cast<int>(high);
  _fullviewPort = Rect(0, 0, static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));

  // The binding is saved so init leaves the framebuffer bound as it found it, whether it succeeds
  // or fails.
  GLint oldFBO = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO);

  int textureWide = pixelsWide;
  int textureHigh = pixelsHigh;
  if (pot) {
    textureWide = static_cast<int>(nextPowerOfTwo(pixelsWide));
    textureHigh = static_cast<int>(nextPowerOfTwo(pixelsHigh));
  }
  // Four bytes per pixel over the padded size; calloc makes the texture start with every byte
  // zero.
  const size_t bytes = static_cast<size_t>(textureWide) * static_cast<size_t>(textureHigh) * 4;
  void* data = std::calloc(bytes, 1);
  if (!data) {
    log("render texture: no memory for %d x %d pixels", textureWide, textureHigh);
    return false;
  }
  _pixelFormat = format;
  const Size contentSize(static_cast<float>(width), static_cast<float>(height));
  _texture = new Texture2D();
  bool ok = _texture->initWithData(data, static_cast<ssize_t>(bytes), _pixelFormat, textureWide, textureHigh,
                                   contentSize);
  GLint oldRBO = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRBO);
  // The copy has the same size and format and is used only by swapThroughCopy.
  if (ok && config->checkForGLExtension("GL_QCOM")) {
    _textureCopy = new Texture2D();
    ok = _textureCopy->initWithData(data, static_cast<ssize_t>(bytes), _pixelFormat, textureWide, textureHigh,
                                    contentSize);
  }
  std::free(data);
  // The texture is released and nulled here so the destructor does not release it again; a copy
  // that was made is left to the destructor.
  if (!ok) {
    log("render texture: the %d x %d texture cannot be made", textureWide, textureHigh);
    _texture->release();
    _texture = nullptr;
    return false;
  }

  glGenFramebuffers(1, &_fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
  // Any non-zero format gets a depth attachment; GL_DEPTH24_STENCIL8_OES also attaches the same
  // renderbuffer as the stencil.
  if (depthStencilFormat != 0) {
    glGenRenderbuffers(1, &_depthRenderBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _depthRenderBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat, textureWide, textureHigh);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthRenderBuffer);
    if (depthStencilFormat == GL_DEPTH24_STENCIL8_OES) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthRenderBuffer);
    }
  }
  // A framebuffer the driver cannot draw into would swallow every frame
  // recorded into it; such a render texture is refused.
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Both bindings are put back before the status is acted on, so the failure return also leaves
  // them as found.
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRBO));
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    log("render texture: the framebuffer of %d x %d (depth format 0x%x) cannot be drawn into: %s", textureWide,
        textureHigh, depthStencilFormat, framebufferStatusText(status));
    releaseGL();
    _texture->release();
    _texture = nullptr;
    return false;
  }

  _texture->setAliasTexParameters();
  // setSprite takes the node's own reference, which the destructor releases; a null sprite fails
  // init.
  setSprite(Sprite::createWithTexture(_texture));
  if (!_sprite) {
    releaseGL();
    _texture->release();
    _texture = nullptr;
    return false;
  }
  // The node holds its texture too: begin, newImage and saves work on it
  // whatever the game does with the sprite or the sprite's texture.
  _sprite->setFlippedY(true);
  _sprite->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);

  // With autoDraw off, draw records nothing until setAutoDraw(true); the sprite becomes an
  // ordinary child.
  _autoDraw = false;
  addChild(_sprite);
  return true;
}

void RenderTexture::setSprite(Sprite* sprite) {
  // Returning on the same sprite avoids releasing it, possibly for the last time, before it is
  // stored again.
  if (sprite == _sprite) return;
  if (sprite) sprite->retain();
  if (_sprite) _sprite->release();
  _sprite = sprite;
}

// --- recording ---------------------------------------------------------------

void RenderTexture::fitProjection() {
  // Scales the current projection by window size over texture size. A 960 x 640 window and a 480 x
  // 320 texture give ratios of 2 and an ortho box of -0.5 to 0.5. If any size is zero, the
  // projection is left untouched.
  Director* director = Director::getInstance();
  const Size window = director->getWinSizeInPixels();
  const Size texture = _texture ? _texture->getContentSizeInPixels() : Size::ZERO;
  if (window.width <= 0 || window.height <= 0 || texture.width <= 0 || texture.height <= 0) return;
  const float widthRatio = window.width / texture.width;
  const float heightRatio = window.height / texture.height;
  Mat4 orthographic;
  Mat4::createOrthographicOffCenter(-1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio,
                                    1.0f / heightRatio, -1, 1, &orthographic);
  director->multiplyMatrix(Stack::PROJECTION, orthographic);
}

void RenderTexture::begin() {
  Director* director = Director::getInstance();
  // The stacks are pushed before any check, and end() pops them unconditionally, so every
  // begin/end pair stays balanced even without a renderer.
  director->pushMatrix(Stack::PROJECTION);
  // The projection is captured before the fit below; onBegin loads it and fits again at render
  // time.
  const Mat4 projection = director->getMatrix(Stack::PROJECTION);
  director->pushMatrix(Stack::MODELVIEW);
  const Mat4 modelView = director->getMatrix(Stack::MODELVIEW);
  if (!_keepMatrix) {
    director->setProjection(director->getProjection());
    fitProjection();
  }

  Renderer* renderer = director->getRenderer();
  if (!renderer) return;
  bool made = false;
  Pass& pass = freeRecord(_passes, *renderer, &made);
  // Command functions are set only for a new record; they capture the record by reference, which
  // the deque keeps in place.
  if (made) {
    // Drawn even in a frame the window cannot show.
    pass.group.setOffscreen(true);
    pass.begin.func = [this, &pass] { onBegin(pass); };
    pass.clear.func = [&pass] { clearWith(pass.clearFlags, pass.clearColor, pass.clearDepth, pass.clearStencil); };
    pass.end.func = [this, &pass] { onEnd(pass); };
  }
  // kOpen marks the pass as not yet ended.
  pass.frame = kOpen;
  pass.projection = projection;
  pass.modelView = modelView;
  pass.group.init(_globalZOrder);
  // The group goes into the current queue, and pushing it sends later commands into the pass's own
  // queue, starting with the begin command.
  renderer->addCommand(&pass.group, this);
  renderer->pushGroup(pass.group.getRenderQueueID(), this);
  pass.begin.init(_globalZOrder);
  renderer->addCommand(&pass.begin, this);
  // Kept innermost last, so addClear and end work on the most recent begin.
  _openPasses.push_back(&pass);
}

// Clears colour only; depth and stencil are stored as 0. The next two overloads add depth, then
// stencil.
void RenderTexture::beginWithClear(float r, float g, float b, float a) {
  beginWithClear(r, g, b, a, 0, 0, GL_COLOR_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth) {
  beginWithClear(r, g, b, a, depth, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth, int stencil) {
  beginWithClear(r, g, b, a, depth, stencil, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth, int stencil,
                                   GLbitfield flags) {
  // The values become the node's stored clear settings, which draw's later clears of _clearFlags
  // also use.
  setClearColor(Color4F(r, g, b, a));
  setClearDepth(depth);
  setClearStencil(stencil);
  setClearFlags(flags);
  begin();
  addClear(flags);
}

void RenderTexture::addClear(GLbitfield flags) {
  Renderer* renderer = Director::getInstance()->getRenderer();
  if (!renderer || _openPasses.empty()) return;
  Pass& pass = *_openPasses.back();
  pass.clearFlags = flags;
  // Copied into the pass now, so changing the node's settings later does not alter this recorded
  // clear. With no open pass nothing is recorded.
  pass.clearColor = _clearColor;
  pass.clearDepth = _clearDepth;
  pass.clearStencil = _clearStencil;
  pass.clear.init(_globalZOrder);
  renderer->addCommand(&pass.clear, this);
}

void RenderTexture::end() {
  Director* director = Director::getInstance();
  Renderer* renderer = director->getRenderer();
  if (renderer && !_openPasses.empty()) {
    Pass& pass = *_openPasses.back();
    // Popped before the command is added, so the pass ends exactly once even if end() is called
    // again.
    _openPasses.pop_back();
    const int queue = pass.group.getRenderQueueID();
    // A begin left without its end inside this pass ends here, so that this
    // pass's end lands in its own queue and the matrices come off in order.
    renderer->closeGroupsInside(queue);
    pass.end.init(_globalZOrder);
    renderer->addCommand(&pass.end, this);
    renderer->popGroup(queue);
    // Replaces kOpen with the frame these commands will be drawn in.
    pass.frame = renderer->getFrameToDraw();
  }
  // Popped whether or not a pass was open, matching begin's unconditional pushes.
  director->popMatrix(Stack::PROJECTION);
  director->popMatrix(Stack::MODELVIEW);
}

void RenderTexture::recordClear(GLbitfield flags) {
  begin();
  addClear(flags);
  end();
}

void RenderTexture::clearDepth(float depth) {
  setClearDepth(depth);
  recordClear(GL_DEPTH_BUFFER_BIT);
}

// Recorded like the depth clear, so that it reaches the texture's stencil
// buffer in frame order rather than whatever framebuffer is bound now.
void RenderTexture::clearStencil(int stencil) {
  setClearStencil(stencil);
  recordClear(GL_STENCIL_BUFFER_BIT);
}

// Ordinary children reach the texture only through draw; the sprite is drawn to the screen here,
// then draw records into the texture.
void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (!_visible) return;
  const uint32_t flags = processParentFlags(parentTransform, parentFlags);
  Director* director = Director::getInstance();
  director->pushModelViewMatrix(_modelViewTransform);
  if (_sprite) {
    // Keeps the sprite alive through its own visit.
    RefHold hold(_sprite);  // its draw may replace it
    _sprite->visit(renderer, _modelViewTransform, flags);
  }
  draw(renderer, _modelViewTransform, flags);
  director->popModelViewMatrix();
  setOrderOfArrival(0);
}

// With autoDraw, each visit records the node's children into the texture, cleared first with
// _clearFlags.
void RenderTexture::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
  if (!_autoDraw) return;
  begin();
  addClear(_clearFlags);
  sortAllChildren();
  visitChildList(_children, takeVisitMark(), false, renderer, transform, flags, _sprite);
  end();
}

bool RenderTexture::saveToFile(const std::string& fileName, Image::Format /*format*/, bool isRGBA,
                               SaveCallback callback) {
  if (fileName.empty()) {
    log("render texture: a file name is needed to save");
    return false;
  }
  Renderer* renderer = Director::getInstance()->getRenderer();
  FileUtils* files = FileUtils::getInstance();
  if (!_texture || !renderer || !files) {
    log("render texture: nothing to save %s from", fileName.c_str());
    return false;
  }
  if (files->getWritablePath().empty()) {
    log("render texture: there is no folder to save %s in", fileName.c_str());
    return false;
  }
  bool made = false;
  SaveRequest& request = freeRecord(_saves, *renderer, &made);
  if (made) {
    request.command.setOffscreen(true);
    request.command.func = [this, &request] { onSaveToFile(request); };
  }
  // No separator is added, so a writable folder "dir/" and "a.png" give "dir/a.png".
  request.fullPath = files->getWritablePath() + fileName;
  request.isRGBA = isRGBA;
  request.callback = std::move(callback);
  request.frame = renderer->getFrameToDraw();
  request.pending = true;
  // Each save gets a new serial, so a forgotten-frame hook left from an earlier use of this record
  // does nothing.
  request.serial = ++_saveSerial;
  request.command.init(_globalZOrder);
  renderer->addCommand(&request.command, this);
  // The renderer holds this node until after the hook has run.
  const uint64_t serial = request.serial;
  // Whichever of onSaveToFile and onSaveForgotten runs first clears pending; the other then does
  // nothing.
  renderer->callWhenFrameForgotten([this, &request, serial] { onSaveForgotten(request, serial); });
  return true;
}

// --- render time ---------------------------------------------------------------

void RenderTexture::onBegin(Pass& pass) {
  // Kept so that end puts back what was drawn into before: the window, or the
  // render texture this one is nested in.
  glGetIntegerv(GL_VIEWPORT, pass.oldViewport);
  Director* director = Director::getInstance();
  pass.oldProjection = director->getMatrix(Stack::PROJECTION);
  // The matrices recorded at begin are loaded, and the ones in force are kept in the pass for
  // onEnd.
  director->loadMatrix(Stack::PROJECTION, pass.projection);
  pass.oldModelView = director->getMatrix(Stack::MODELVIEW);
  director->loadMatrix(Stack::MODELVIEW, pass.modelView);
  if (!_keepMatrix) {
    director->setProjection(director->getProjection());
    fitProjection();
  }

  // Pixels per point. For 100 x 50 points at scale 2 the ratios are 2 and the viewport is 0, 0,
  // 200, 100.
  const float ratioX = _fullviewPort.size.width / _fullRect.size.width;
  const float ratioY = _fullviewPort.size.height / _fullRect.size.height;
  glViewport(static_cast<GLint>((_fullRect.origin.x - _rtTextureRect.origin.x) * ratioX),
             static_cast<GLint>((_fullRect.origin.y - _rtTextureRect.origin.y) * ratioY),
             static_cast<GLsizei>(_fullviewPort.size.width), static_cast<GLsizei>(_fullviewPort.size.height));

  // The previous framebuffer is saved per pass, so a nested pass's end returns to the outer
  // texture, not the window.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &pass.oldFBO);
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  swapThroughCopy();
}

// Some drivers keep stale contents in a texture drawn into again unless
// another texture was attached and cleared in between.
void RenderTexture::swapThroughCopy() {
  // Only the copy's colour and depth are cleared; the texture is reattached untouched.
  if (!_textureCopy) return;
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _textureCopy->getName(), 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
}

// Puts back the framebuffer, viewport and both matrices saved by this pass's onBegin.
void RenderTexture::onEnd(Pass& pass) {
  Director* director = Director::getInstance();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(pass.oldFBO));
  glViewport(pass.oldViewport[0], pass.oldViewport[1], pass.oldViewport[2], pass.oldViewport[3]);
  director->loadMatrix(Stack::PROJECTION, pass.oldProjection);
  director->loadMatrix(Stack::MODELVIEW, pass.oldModelView);
}

void RenderTexture::onSaveToFile(SaveRequest& request) {
  // The callback may let this node go (and the request with it) or save
  // again, so the request's data is taken out for the call and nothing of
  // the node is touched after it.
  request.pending = false;
  const std::string fullPath = std::move(request.fullPath);
  const bool isRGBA = request.isRGBA;
  const SaveCallback callback = std::move(request.callback);
  request.callback = nullptr;
  // Read at render time, so the image holds whatever this frame has drawn into the texture up to
  // this command.
  Image* image = newImage(true);
  const bool written = image && image->saveToFile(fullPath, !isRGBA);
  if (image) image->release();
  if (callback) callback(written, fullPath);
}

void RenderTexture::onSaveForgotten(SaveRequest& request, uint64_t serial) {
  // Acts only if the save is still pending and the record has not been reused since the hook was
  // set.
  if (!request.pending || request.serial != serial) return;
  request.pending = false;
  const std::string fullPath = std::move(request.fullPath);
  const SaveCallback callback = std::move(request.callback);
  request.callback = nullptr;
  log("render texture: %s not written: the frame holding its save was not drawn", fullPath.c_str());
  if (callback) callback(false, fullPath);
}

// --- reading back ----------------------------------------------------------------

void RenderTexture::readPixels(unsigned char* pixels, int width, int height) {
  // Reads immediately, outside the render commands, and restores the previous binding afterwards.
  GLint oldFBO = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO);
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  swapThroughCopy();
  // An alignment of 1 packs rows at exactly width x 4 bytes, matching the buffer newImage
  // allocates.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO));
}

Image* RenderTexture::newImage(bool flipImage) {
  if (!_texture) return nullptr;
  // The content size in pixels, not the padded power-of-two size, so only the drawn area is read.
  // For example, 200 x 100 pixels gives 80000 bytes.
  const Size size = _texture->getContentSizeInPixels();
  const int width = static_cast<int>(size.width);
  const int height = static_cast<int>(size.height);
  if (width <= 0 || height <= 0) return nullptr;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<unsigned char> read(rowBytes * static_cast<size_t>(height));
  readPixels(read.data(), width, height);
  // Reverses the row order so the first row is the top of the picture.
  if (flipImage) gl::flipRows(read.data(), rowBytes, height);
  auto* image = new Image();
  // What is drawn here is blended with premultiplied alpha, so the colours
  // read back are premultiplied.
  if (!image->initWithRawData(read.data(), static_cast<ssize_t>(read.size()), width, height, 8, true)) {
    // The image was made here, so it is released on failure and null is returned.
    image->release();
    return nullptr;
  }
  return image;
}

}  // namespace vane
