#include "engine/scene/RenderTexture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/gl/GLReadback.h"
#include "engine/rendering/Renderer.h"
#include "engine/scene/Sprite.h"

namespace vane {

namespace {

using Stack = Director::MatrixStackKind;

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
  if (mask & GL_COLOR_BUFFER_BIT) glClearColor(oldColor[0], oldColor[1], oldColor[2], oldColor[3]);
  if (mask & GL_DEPTH_BUFFER_BIT) glClearDepthf(oldDepth);
  if (mask & GL_STENCIL_BUFFER_BIT) glClearStencil(oldStencil);
}

}  // namespace

RenderTexture::RenderTexture() = default;

RenderTexture::~RenderTexture() {
  if (_sprite) _sprite->release();
  if (_textureCopy) _textureCopy->release();
  releaseGL();
}

void RenderTexture::releaseGL() {
  if (_fbo) glDeleteFramebuffers(1, &_fbo);
  if (_depthRenderBuffer) glDeleteRenderbuffers(1, &_depthRenderBuffer);
  _fbo = 0;
  _depthRenderBuffer = 0;
}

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

bool RenderTexture::initWithWidthAndHeight(int width, int height, Texture2D::PixelFormat format,
                                           GLenum depthStencilFormat) {
  if (width <= 0 || height <= 0) {
    log("render texture: a size of %d x %d cannot be drawn into", width, height);
    return false;
  }
  Director* director = Director::getInstance();
  const float scale = director->getContentScaleFactor();
  _rtTextureRect = Rect(0, 0, static_cast<float>(width), static_cast<float>(height));
  _fullRect = _rtTextureRect;
  // The sides are checked against the largest texture before anything is
  // converted or allocated.
  Configuration* config = Configuration::getInstance();
  const int largest = config->getMaxTextureSize();
  const float wide = width * scale;
  const float high = height * scale;
  const bool pot = !config->supportsNPOT();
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

  GLint oldFBO = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO);

  int textureWide = pixelsWide;
  int textureHigh = pixelsHigh;
  if (pot) {
    textureWide = static_cast<int>(nextPowerOfTwo(pixelsWide));
    textureHigh = static_cast<int>(nextPowerOfTwo(pixelsHigh));
  }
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
  if (ok && config->checkForGLExtension("GL_QCOM")) {
    _textureCopy = new Texture2D();
    ok = _textureCopy->initWithData(data, static_cast<ssize_t>(bytes), _pixelFormat, textureWide, textureHigh,
                                    contentSize);
  }
  std::free(data);
  if (!ok) {
    log("render texture: the %d x %d texture cannot be made", textureWide, textureHigh);
    _texture->release();
    _texture = nullptr;
    return false;
  }

  glGenFramebuffers(1, &_fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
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
  setSprite(Sprite::createWithTexture(_texture));
  if (!_sprite) {
    releaseGL();
    _texture->release();
    _texture = nullptr;
    return false;
  }
  // The sprite keeps the texture alive from here on.
  _texture->release();
  _sprite->setFlippedY(true);
  _sprite->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);

  _autoDraw = false;
  addChild(_sprite);
  return true;
}

void RenderTexture::setSprite(Sprite* sprite) {
  if (sprite == _sprite) return;
  if (sprite) sprite->retain();
  if (_sprite) _sprite->release();
  _sprite = sprite;
}

// --- recording ---------------------------------------------------------------

void RenderTexture::fitProjection() {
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
  director->pushMatrix(Stack::PROJECTION);
  _projectionMatrix = director->getMatrix(Stack::PROJECTION);
  director->pushMatrix(Stack::MODELVIEW);
  _transformMatrix = director->getMatrix(Stack::MODELVIEW);
  if (!_keepMatrix) {
    director->setProjection(director->getProjection());
    fitProjection();
  }

  Renderer* renderer = director->getRenderer();
  if (!renderer) return;
  _groupCommand.init(_globalZOrder);
  renderer->addCommand(&_groupCommand);
  renderer->pushGroup(_groupCommand.getRenderQueueID());

  _beginCommand.init(_globalZOrder);
  _beginCommand.func = [this] { onBegin(); };
  renderer->addCommand(&_beginCommand);
}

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
  setClearColor(Color4F(r, g, b, a));
  setClearDepth(depth);
  setClearStencil(stencil);
  setClearFlags(flags);
  begin();
  Renderer* renderer = Director::getInstance()->getRenderer();
  if (!renderer) return;
  _beginWithClearCommand.init(_globalZOrder);
  _beginWithClearCommand.func = [this] { onClear(); };
  renderer->addCommand(&_beginWithClearCommand);
}

void RenderTexture::end() {
  Director* director = Director::getInstance();
  if (Renderer* renderer = director->getRenderer()) {
    _endCommand.init(_globalZOrder);
    _endCommand.func = [this] { onEnd(); };
    renderer->addCommand(&_endCommand);
    renderer->popGroup();
  }
  director->popMatrix(Stack::PROJECTION);
  director->popMatrix(Stack::MODELVIEW);
}

void RenderTexture::recordAlone(CustomCommand& command, void (RenderTexture::*onRender)()) {
  begin();
  if (Renderer* renderer = Director::getInstance()->getRenderer()) {
    command.init(_globalZOrder);
    command.func = [this, onRender] { (this->*onRender)(); };
    renderer->addCommand(&command);
  }
  end();
}

void RenderTexture::clearDepth(float depth) {
  setClearDepth(depth);
  recordAlone(_clearDepthCommand, &RenderTexture::onClearDepth);
}

// Recorded like the depth clear, so that it reaches the texture's stencil
// buffer in frame order rather than whatever framebuffer is bound now.
void RenderTexture::clearStencil(int stencil) {
  setClearStencil(stencil);
  recordAlone(_clearStencilCommand, &RenderTexture::onClearStencil);
}

void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (!_visible) return;
  const uint32_t flags = processParentFlags(parentTransform, parentFlags);
  Director* director = Director::getInstance();
  director->pushModelViewMatrix(_modelViewTransform);
  if (_sprite) _sprite->visit(renderer, _modelViewTransform, flags);
  draw(renderer, _modelViewTransform, flags);
  director->popModelViewMatrix();
  setOrderOfArrival(0);
}

void RenderTexture::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
  if (!_autoDraw) return;
  begin();
  if (renderer) {
    _clearCommand.init(_globalZOrder);
    _clearCommand.func = [this] { onClear(); };
    renderer->addCommand(&_clearCommand);
  }
  sortAllChildren();
  for (Node* child : _children) {
    if (child != _sprite) child->visit(renderer, transform, flags);
  }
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
  const std::string fullPath = files->getWritablePath() + fileName;
  _saveToFileCommand.init(_globalZOrder);
  _saveToFileCommand.func = [this, fullPath, isRGBA, callback] { onSaveToFile(fullPath, isRGBA, callback); };
  renderer->addCommand(&_saveToFileCommand);
  return true;
}

// --- render time ---------------------------------------------------------------

void RenderTexture::onBegin() {
  // Kept so that end puts back what was drawn into before: the window, or the
  // render texture this one is nested in.
  glGetIntegerv(GL_VIEWPORT, _oldViewport);
  Director* director = Director::getInstance();
  _oldProjMatrix = director->getMatrix(Stack::PROJECTION);
  director->loadMatrix(Stack::PROJECTION, _projectionMatrix);
  _oldTransMatrix = director->getMatrix(Stack::MODELVIEW);
  director->loadMatrix(Stack::MODELVIEW, _transformMatrix);
  if (!_keepMatrix) {
    director->setProjection(director->getProjection());
    fitProjection();
  }

  const float ratioX = _fullviewPort.size.width / _fullRect.size.width;
  const float ratioY = _fullviewPort.size.height / _fullRect.size.height;
  glViewport(static_cast<GLint>((_fullRect.origin.x - _rtTextureRect.origin.x) * ratioX),
             static_cast<GLint>((_fullRect.origin.y - _rtTextureRect.origin.y) * ratioY),
             static_cast<GLsizei>(_fullviewPort.size.width), static_cast<GLsizei>(_fullviewPort.size.height));

  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  swapThroughCopy();
}

// Some drivers keep stale contents in a texture drawn into again unless
// another texture was attached and cleared in between.
void RenderTexture::swapThroughCopy() {
  if (!_textureCopy) return;
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _textureCopy->getName(), 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
}

void RenderTexture::onEnd() {
  Director* director = Director::getInstance();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
  glViewport(_oldViewport[0], _oldViewport[1], _oldViewport[2], _oldViewport[3]);
  director->loadMatrix(Stack::PROJECTION, _oldProjMatrix);
  director->loadMatrix(Stack::MODELVIEW, _oldTransMatrix);
}

void RenderTexture::onClear() { clearWith(_clearFlags, _clearColor, _clearDepth, _clearStencil); }

void RenderTexture::onClearDepth() { clearWith(GL_DEPTH_BUFFER_BIT, _clearColor, _clearDepth, _clearStencil); }

void RenderTexture::onClearStencil() {
  clearWith(GL_STENCIL_BUFFER_BIT, _clearColor, _clearDepth, _clearStencil);
}

void RenderTexture::onSaveToFile(const std::string& fullPath, bool isRGBA, const SaveCallback& callback) {
  Image* image = newImage(true);
  const bool written = image && image->saveToFile(fullPath, !isRGBA);
  if (image) image->release();
  if (callback) callback(written, fullPath);
}

// --- reading back ----------------------------------------------------------------

void RenderTexture::readPixels(unsigned char* pixels, int width, int height) {
  GLint oldFBO = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO);
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  swapThroughCopy();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO));
}

Image* RenderTexture::newImage(bool flipImage) {
  if (!_texture) return nullptr;
  const Size size = _texture->getContentSizeInPixels();
  const int width = static_cast<int>(size.width);
  const int height = static_cast<int>(size.height);
  if (width <= 0 || height <= 0) return nullptr;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<unsigned char> read(rowBytes * static_cast<size_t>(height));
  readPixels(read.data(), width, height);
  if (flipImage) gl::flipRows(read.data(), rowBytes, height);
  auto* image = new Image();
  // What is drawn here is blended with premultiplied alpha, so the colours
  // read back are premultiplied.
  if (!image->initWithRawData(read.data(), static_cast<ssize_t>(read.size()), width, height, 8, true)) {
    image->release();
    return nullptr;
  }
  return image;
}

}  // namespace vane
