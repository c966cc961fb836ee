#pragma once
// Fingers on the director's GL view, given in GL coordinates (origin at the
// bottom left of the window), so tests read like the layout they touch.
#include <cstdint>

#include "engine/foundation/Director.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/platform/linux/GLView.h"

namespace vane {
namespace test {

class Finger {
 public:
  explicit Finger(intptr_t id = 0) : _id(id) {}

  void down(float x, float y) { send(&GLViewProtocol::handleTouchesBegin, x, y); }
  void move(float x, float y) { send(&GLViewProtocol::handleTouchesMove, x, y); }
  void up(float x, float y) { send(&GLViewProtocol::handleTouchesEnd, x, y); }
  void cancel(float x, float y) { send(&GLViewProtocol::handleTouchesCancel, x, y); }
  void tap(float x, float y) {
    down(x, y);
    up(x, y);
  }

 private:
  using Handler = void (GLViewProtocol::*)(int, intptr_t[], float[], float[]);
  void send(Handler handler, float x, float y) {
    Director* director = Director::getInstance();
    GLViewProtocol* view = director->getOpenGLView();
    intptr_t ids[1] = {_id};
    float xs[1] = {x};
    float ys[1] = {director->getWinSize().height - y};
    (view->*handler)(1, ids, xs, ys);
  }

  intptr_t _id;
};

}  // namespace test
}  // namespace vane
