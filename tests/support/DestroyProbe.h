#pragma once
// A reference-counted object that sets a flag when it is destroyed. Hung on
// a node as its user object (which the node releases when it goes), it tells
// a test when the node itself was destroyed.
#include "engine/foundation/Ref.h"

namespace vane {
namespace test {

class DestroyProbe : public Ref {
 public:
  explicit DestroyProbe(bool* destroyed) : _destroyed(destroyed) { *_destroyed = false; }
  ~DestroyProbe() override { *_destroyed = true; }

  // Hangs a new probe on `node`; `destroyed` turns true when the node goes.
  template <typename NodeType>
  static void watch(NodeType* node, bool* destroyed) {
    auto* probe = new DestroyProbe(destroyed);
    node->setUserObject(probe);
    probe->release();
  }

 private:
  bool* _destroyed;
};

}  // namespace test
}  // namespace vane
