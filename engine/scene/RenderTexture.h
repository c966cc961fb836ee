#pragma once
// A node that draws into a texture of its own. Between begin() and end()
// everything visited is recorded into a render-queue group; at render time
// that group switches the framebuffer, viewport and matrices to the texture,
// draws, and switches back. The texture is shown through a vertically flipped
// sprite child; its pixels can be read back into an image or saved to a file.
// All GL work happens inside render commands, in the renderer's frame order,
// so begin() and end() pair up within one visit and the node must live until
// the frame that holds its commands is rendered. Each begin/end pair and each
// save is recorded on its own, so a node may be used several times in one
// frame. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/Color.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Rect.h"
#include "engine/rendering/CustomCommand.h"
#include "engine/rendering/GroupCommand.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Node.h"

namespace vane {

class Sprite;

class RenderTexture : public Node, public GroupCloser {
 public:
  // Autoreleased; null when the texture or its framebuffer cannot be made.
  // depthStencilFormat: 0 (none), GL_DEPTH_COMPONENT16 or GL_DEPTH24_STENCIL8_OES.
  static RenderTexture* create(int width, int height,
                               Texture2D::PixelFormat format = Texture2D::PixelFormat::RGBA8888,
                               GLenum depthStencilFormat = 0);
  bool initWithWidthAndHeight(int width, int height, Texture2D::PixelFormat format,
                              GLenum depthStencilFormat = 0);

  void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
  void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
  using Node::draw;
  using Node::visit;

  // Starts recording into the texture: pushes the director's projection and
  // model-view stacks and the renderer's group; end() pops them.
  virtual void begin();
  virtual void beginWithClear(float r, float g, float b, float a);
  virtual void beginWithClear(float r, float g, float b, float a, float depth);
  virtual void beginWithClear(float r, float g, float b, float a, float depth, int stencil);
  virtual void end();
  // Each records a clear of the texture's depth or stencil buffer.
  virtual void clearDepth(float depth);
  virtual void clearStencil(int stencil);
  // Clears what `flags` names (colour, depth, stencil bits) at render time.
  virtual void beginWithClear(float r, float g, float b, float a, float depth, int stencil, GLbitfield flags);

  // Told once the file is written or has failed, at render time (false, when
  // the frame holding the save is dropped undrawn: no GL view). It may let
  // the node go, save again (drawn in the next frame) or make other nodes.
  using SaveCallback = std::function<void(bool written, const std::string& fullPath)>;
  // Records a save of the texture as it is at that point of the frame to the
  // writable folder followed by `fileName`. The file format follows the
  // name's extension (the format argument is not consulted). False when the
  // save cannot be recorded (no name, no texture, no renderer); whether the
  // file was written comes through `callback`.
  bool saveToFile(const std::string& fileName, Image::Format format = Image::Format::PNG, bool isRGBA = true,
                  SaveCallback callback = nullptr);

  // The node's own texture's pixels read back now, whatever became of its
  // sprite; with `flipImage` the rows run top to
  // bottom of the picture, else as GL reads them (bottom row first). The
  // caller releases the image; null without a texture.
  Image* newImage(bool flipImage = true);

  Sprite* getSprite() const { return _sprite; }
  // Retained; the old sprite is released.
  void setSprite(Sprite* sprite);
  bool isKeepMatrix() const { return _keepMatrix; }
  void setKeepMatrix(bool keepMatrix) { _keepMatrix = keepMatrix; }
  bool isAutoDraw() const { return _autoDraw; }
  void setAutoDraw(bool autoDraw) { _autoDraw = autoDraw; }
  GLbitfield getClearFlags() const { return _clearFlags; }
  void setClearFlags(GLbitfield flags) { _clearFlags = flags; }
  const Color4F& getClearColor() const { return _clearColor; }
  void setClearColor(const Color4F& color) { _clearColor = color; }
  float getClearDepth() const { return _clearDepth; }
  void setClearDepth(float depth) { _clearDepth = depth; }
  int getClearStencil() const { return _clearStencil; }
  void setClearStencil(int stencil) { _clearStencil = stencil; }

  GLuint getFramebuffer() const { return _fbo; }
  GLuint getDepthRenderbuffer() const { return _depthRenderBuffer; }
  const Rect& getFullViewport() const { return _fullviewPort; }

 protected:
  RenderTexture();
  ~RenderTexture() override;

 private:
  // One begin/end pair: its own queue of commands and what they read at
  // render time, so that several pairs in one frame stay apart.
  struct Pass {
    GroupCommand group;
    CustomCommand begin;
    CustomCommand clear;
    CustomCommand end;
    Mat4 projection;
    Mat4 modelView;
    Mat4 oldProjection;
    Mat4 oldModelView;
    GLint oldFBO = 0;
    GLint oldViewport[4] = {0, 0, 0, 0};
    GLbitfield clearFlags = 0;
    Color4F clearColor;
    float clearDepth = 0.0f;
    int clearStencil = 0;
    // The renderer's frame its commands are drawn in; kOpen until end().
    uint64_t frame = 0;
  };
  // One recorded save and what it was asked with.
  struct SaveRequest {
    CustomCommand command;
    std::string fullPath;
    bool isRGBA = true;
    SaveCallback callback;
    uint64_t frame = 0;
    // Not yet told; `serial` tells this use of the record from a later one.
    bool pending = false;
    uint64_t serial = 0;
  };
  static constexpr uint64_t kOpen = UINT64_MAX;

  // The projection that maps the window onto the texture, multiplied onto
  // the director's current one.
  void fitProjection();
  void releaseGL();
  // begin, a clear of `flags` with the stored values, end.
  void recordClear(GLbitfield flags);
  // Queues the open pass's clear of `flags` with the stored values.
  void addClear(GLbitfield flags);
  // Render-time halves.
  void onBegin(Pass& pass);
  void onEnd(Pass& pass);
  // With the texture copy: attaches it, clears, attaches the texture again.
  void swapThroughCopy();
  void onSaveToFile(SaveRequest& request);
  // The frame holding the save was forgotten: tells its callback if the save
  // was never drawn.
  void onSaveForgotten(SaveRequest& request, uint64_t serial);
  // A pass begun and not ended by the frame's end is ended then.
  void closeGroupLeftOpen() override { end(); }
  // Reads width x height RGBA pixels of the framebuffer into `pixels`.
  void readPixels(unsigned char* pixels, int width, int height);

  bool _keepMatrix = false;
  Rect _rtTextureRect;
  Rect _fullRect;
  Rect _fullviewPort;
  GLuint _fbo = 0;
  GLuint _depthRenderBuffer = 0;
  Texture2D* _texture = nullptr;
  Texture2D* _textureCopy = nullptr;
  Texture2D::PixelFormat _pixelFormat = Texture2D::PixelFormat::RGBA8888;
  GLbitfield _clearFlags = 0;
  Color4F _clearColor;
  float _clearDepth = 0.0f;
  int _clearStencil = 0;
  bool _autoDraw = false;
  Sprite* _sprite = nullptr;

  // Records are used again once the renderer has forgotten the frame that
  // queued them, so a node drawn every frame allocates nothing after its
  // first. Deques keep the records where they are.
  std::deque<Pass> _passes;
  std::deque<SaveRequest> _saves;
  // Begun and not yet ended, innermost last.
  std::vector<Pass*> _openPasses;
  uint64_t _saveSerial = 0;
};

}  // namespace vane
