#include "engine/foundation/GLViewProtocol.h"

#include "engine/rendering/GLExtensions.h"

namespace vane {

void GLViewProtocol::setFrameSize(float width, float height) {
  _screenSize = Size(width, height);
  _designResolutionSize = Size(width, height);
}

Size GLViewProtocol::getVisibleSize() const {
  if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
    return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
  }
  return _designResolutionSize;
}

Vec2 GLViewProtocol::getVisibleOrigin() const {
  if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
    return Vec2((_designResolutionSize.width - _screenSize.width / _scaleX) / 2,
                (_designResolutionSize.height - _screenSize.height / _scaleY) / 2);
  }
  return Vec2(0, 0);
}

Rect GLViewProtocol::getVisibleRect() const { return Rect(getVisibleOrigin(), getVisibleSize()); }

void GLViewProtocol::setViewPortInPoints(float x, float y, float w, float h) {
  glViewport(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
             static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
             static_cast<GLsizei>(h * _scaleY));
}

void GLViewProtocol::setScissorInPoints(float x, float y, float w, float h) {
  glScissor(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
            static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
            static_cast<GLsizei>(h * _scaleY));
}

bool GLViewProtocol::isScissorEnabled() { return glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE; }

Rect GLViewProtocol::getScissorRect() const {
  GLfloat params[4] = {0, 0, 0, 0};
  glGetFloatv(GL_SCISSOR_BOX, params);
  return Rect((params[0] - _viewPortRect.origin.x) / _scaleX, (params[1] - _viewPortRect.origin.y) / _scaleY,
              params[2] / _scaleX, params[3] / _scaleY);
}

}  // namespace vane
