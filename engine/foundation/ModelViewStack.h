#pragma once
// The director's model-view stack. Every node's visit pushes its own
// model-view matrix and pops it again, once per node per frame; those levels
// only point at the node's matrix, so a visit in which nothing moved reads no
// matrix at all. Levels pushed or changed through the ordinary stack calls
// hold a matrix of their own.
#include <deque>
#include <vector>

#include "engine/foundation/Mat4.h"

namespace vane {

class ModelViewStack {
 public:
  ModelViewStack() { reset(); }

  // One identity level.
  void reset() {
    _levels.clear();
    _owned.clear();
    _levels.reserve(64);
    _owned.push_back(Mat4::IDENTITY);
    _levels.push_back(&_owned.back());
  }

  const Mat4& top() const { return *_levels.back(); }
  size_t depth() const { return _levels.size(); }

  // A new level showing `mat` for as long as it stays pushed; `mat` must
  // outlive the level (a node's own matrix during its visit).
  void pushReference(const Mat4& mat) { _levels.push_back(&mat); }

  // A new level holding a copy of the top.
  void push() {
    _owned.push_back(top());
    _levels.push_back(&_owned.back());
  }

  // Replaces the top's matrix; a level that only pointed at a matrix gets a
  // copy of its own first, so the matrix pointed at is never written.
  void load(const Mat4& mat) {
    if (ownsTop()) {
      _owned.back() = mat;
    } else {
      _owned.push_back(mat);
      _levels.back() = &_owned.back();
    }
  }

  // The bottom level always stays: every reader expects a top. Answers false
  // when asked to pop it.
  bool pop() {
    if (_levels.size() <= 1) return false;
    if (ownsTop()) _owned.pop_back();
    _levels.pop_back();
    return true;
  }

 private:
  bool ownsTop() const { return !_owned.empty() && _levels.back() == &_owned.back(); }

  std::vector<const Mat4*> _levels;
  std::deque<Mat4> _owned;  // a deque: pushing never moves the matrices levels point at
};

}  // namespace vane
