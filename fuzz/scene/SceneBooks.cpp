// A broken book stops the run; a node's books, found by its tracked class.
#include <cstdio>
#include <cstdlib>

#include "SceneBooks.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/Widget.h"

namespace vane {
namespace fuzzscene {

// Prints what failed and aborts, so any broken expectation ends the run as a crash the fuzzing
// driver records. It returns normally only when ok is true.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_scene: broken book: %s\n", what);
  std::abort();
}

// Tries each Tracked instantiation in turn with dynamic_cast. Subclasses such as
// InterceptingWidget and TrackedRenderTexture are found through their Tracked base. A node made as
// a Tracked type not listed here gets no books, so its enter, exit and cleanup reports skip all
// bookkeeping.
Books* booksOf(Node* node) {
  if (auto* n = dynamic_cast<Tracked<Node>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<ProtectedNode>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<MenuItemSprite>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<Sprite>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<SpriteBatchNode>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<Label>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<Menu>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<MenuItem>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<ui::Widget>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<ui::Layout>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<Scene>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<RenderTexture>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<LabelAtlas>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<extension::Scale9Sprite>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<LayerColor>*>(node)) return &n->books;
  if (auto* n = dynamic_cast<Tracked<DrawNode>*>(node)) return &n->books;
  // A node not wrapped in any listed Tracked type has no books. Callers check for null and skip
  // the node: enter runs no body, and cleaned marks nothing.
  return nullptr;
}

}  // namespace fuzzscene
}  // namespace vane
