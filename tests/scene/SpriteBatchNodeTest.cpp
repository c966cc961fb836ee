#include "engine/scene/SpriteBatchNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "SpriteTestSupport.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace vane {
namespace test {
namespace {

class SpriteBatchNodeTest : public SpriteFixture {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    // Left half red, right half green.
    const std::string png = writeImage("rg.png", 16, 8, [](int x, int) { return x < 8 ? kRed : kGreen; });
    texture = textures()->addImage(png);
    ASSERT_NE(texture, nullptr);
  }

  Sprite* sprite(float x = 0, float y = 0) {
    Sprite* s = Sprite::createWithTexture(texture, Rect(0, 0, 8, 8));
    s->setPosition(x, y);
    return s;
  }

  // The sprites in atlas order, checked against the descendants list.
  std::vector<Sprite*> atlasOrder(SpriteBatchNode* batch) {
    std::vector<Sprite*> order = batch->getDescendants();
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->getAtlasIndex(), static_cast<ssize_t>(i));
    return order;
  }

  Texture2D* texture = nullptr;
};

TEST_F(SpriteBatchNodeTest, AtlasGrowsByAThird) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  ASSERT_NE(batch, nullptr);
  TextureAtlas* atlas = batch->getTextureAtlas();
  EXPECT_EQ(atlas->getCapacity(), 29);
  const std::vector<std::pair<int, ssize_t>> steps = {{29, 29}, {30, 40}, {40, 40}, {41, 54}, {55, 73}};
  int added = 0;
  for (const auto& step : steps) {
    while (added < step.first) {
      batch->addChild(sprite());
      ++added;
    }
    EXPECT_EQ(atlas->getCapacity(), step.second) << added << " sprites";
    EXPECT_EQ(atlas->getTotalQuads(), added);
  }
}

// Atlas order is the visit order: children below Z 0, the sprite, the rest,
// depth first; top-level sprites by their Z.
TEST_F(SpriteBatchNodeTest, AtlasOrderFollowsTheVisitOrder) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  Sprite* parent = sprite();
  Sprite* below = sprite();
  Sprite* above = sprite();
  Sprite* first = sprite();
  batch->addChild(parent, 0);
  parent->addChild(above, 1);
  parent->addChild(below, -1);
  batch->addChild(first, -5);
  EXPECT_TRUE(batch->isReorderChildDirty());
  batch->sortAllChildren();
  EXPECT_EQ(atlasOrder(batch), (std::vector<Sprite*>{first, below, parent, above}));
  for (Sprite* s : atlasOrder(batch)) EXPECT_EQ(s->getOrderOfArrival(), 0);

  // Moving a child above its parent's other child.
  parent->reorderChild(below, 2);
  EXPECT_TRUE(batch->isReorderChildDirty());
  batch->sortAllChildren();
  EXPECT_EQ(atlasOrder(batch), (std::vector<Sprite*>{first, parent, above, below}));

  // The same Z again changes nothing.
  batch->reorderChild(first, -5);
  EXPECT_FALSE(batch->isReorderChildDirty());

  // Each quad sits at its sprite's index: the quads' x positions tell them apart.
  first->setPosition(1, 0);
  parent->setPosition(2, 0);
  above->setPosition(3, 0);
  below->setPosition(4, 0);
  batch->draw(nullptr, Mat4::IDENTITY, 0);
  const PosColorTexQuad* quads = batch->getTextureAtlas()->getQuadsConst();
  // parent at 2; its children are placed relative to its lower-left corner (2 - 4).
  EXPECT_FLOAT_EQ(quads[0].bl.vertices.x, 1 - 4);
  EXPECT_FLOAT_EQ(quads[1].bl.vertices.x, 2 - 4);
  EXPECT_FLOAT_EQ(quads[2].bl.vertices.x, 2 - 4 + 3 - 4);
  EXPECT_FLOAT_EQ(quads[3].bl.vertices.x, 2 - 4 + 4 - 4);
}

// A new local Z on a batched sprite re-sorts the batch as reorderChild
// does: the sprite given a higher Z takes a later atlas slot, so it draws
// over its siblings; on a batched sprite's child as well.
TEST_F(SpriteBatchNodeTest, ANewLocalZReordersTheAtlas) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  Sprite* a = sprite();
  Sprite* b = sprite();
  Sprite* under = sprite();
  Sprite* over = sprite();
  batch->addChild(a);
  batch->addChild(b);
  b->addChild(under, 1);
  b->addChild(over, 2);
  batch->sortAllChildren();
  EXPECT_EQ(atlasOrder(batch), (std::vector<Sprite*>{a, b, under, over}));
  a->setLocalZOrder(5);
  EXPECT_TRUE(batch->isReorderChildDirty());
  batch->sortAllChildren();
  EXPECT_EQ(atlasOrder(batch), (std::vector<Sprite*>{b, under, over, a}));
  under->setLocalZOrder(3);
  EXPECT_TRUE(batch->isReorderChildDirty());
  batch->sortAllChildren();
  EXPECT_EQ(atlasOrder(batch), (std::vector<Sprite*>{b, over, under, a}));
}

// A batch made again is refused with one line: its sprites keep writing to
// the atlas they were put in.
TEST_F(SpriteBatchNodeTest, InitialisingABatchAgainIsRefused) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  Sprite* s = sprite();
  batch->addChild(s);
  TextureAtlas* atlas = batch->getTextureAtlas();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(batch->initWithTexture(texture, 4));
  EXPECT_FALSE(batch->init());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("initialised again; refused"), std::string::npos) << out;
  EXPECT_EQ(batch->getTextureAtlas(), atlas);
  batch->draw(nullptr, Mat4::IDENTITY, 0);  // the sprite writes its quad
  const Vec3 before = atlas->getQuadsConst()[0].bl.vertices;
  s->setPosition(3, 5);
  batch->draw(nullptr, Mat4::IDENTITY, 0);
  const Vec3 after = atlas->getQuadsConst()[0].bl.vertices;
  EXPECT_EQ(after.x - before.x, 3);
  EXPECT_EQ(after.y - before.y, 5);
}

TEST_F(SpriteBatchNodeTest, RemovalKeepsTheIndicesDense) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  Sprite* a = sprite();
  Sprite* b = sprite();
  Sprite* c = sprite();
  Sprite* grandchild = sprite();
  batch->addChild(a);
  batch->addChild(b);
  batch->addChild(c);
  b->addChild(grandchild);
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 4);
  batch->removeChild(a);
  EXPECT_EQ(a->getBatchNode(), nullptr);
  EXPECT_EQ(a->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
  EXPECT_EQ(b->getAtlasIndex(), 0);
  EXPECT_EQ(c->getAtlasIndex(), 1);
  EXPECT_EQ(grandchild->getAtlasIndex(), 2);
  // A subtree leaves with its root.
  batch->removeChild(b);
  EXPECT_EQ(grandchild->getBatchNode(), nullptr);
  EXPECT_EQ(c->getAtlasIndex(), 0);
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
  batch->removeAllChildren();
  EXPECT_EQ(c->getBatchNode(), nullptr);
  EXPECT_TRUE(batch->getDescendants().empty());
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
}

TEST_F(SpriteBatchNodeTest, RemovingSomeoneElsesChildDoesNothing) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  SpriteBatchNode* other = SpriteBatchNode::createWithTexture(texture);
  Sprite* mine = sprite();
  Sprite* theirs = sprite();
  Sprite* theirChild = sprite();
  batch->addChild(mine);
  other->addChild(theirs);
  theirs->addChild(theirChild);
  batch->removeChild(theirs);
  mine->removeChild(theirChild);
  EXPECT_EQ(theirs->getParent(), other);
  EXPECT_EQ(theirs->getAtlasIndex(), 0);
  EXPECT_EQ(theirChild->getParent(), theirs);
  EXPECT_EQ(theirChild->getAtlasIndex(), 1);
  EXPECT_EQ(other->getTextureAtlas()->getTotalQuads(), 2);
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
  EXPECT_EQ(mine->getAtlasIndex(), 0);
}

// A batched quad follows the sprite's transform, colour and visibility,
// in the batch node's space.
TEST_F(SpriteBatchNodeTest, QuadsFollowTheirSprites) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  Sprite* parent = sprite(10, 20);
  Sprite* child = sprite(0, 0);
  child->setAnchorPoint(Vec2::ZERO);
  batch->addChild(parent);
  parent->addChild(child);
  batch->draw(nullptr, Mat4::IDENTITY, 0);
  const PosColorTexQuad* quads = batch->getTextureAtlas()->getQuadsConst();
  EXPECT_FLOAT_EQ(quads[0].bl.vertices.x, 6);
  EXPECT_FLOAT_EQ(quads[0].tr.vertices.y, 24);
  EXPECT_FLOAT_EQ(quads[1].bl.vertices.x, 6);  // the child's origin is the parent's lower-left corner
  EXPECT_FLOAT_EQ(quads[1].bl.vertices.y, 16);

  parent->setRotation(90);  // clockwise on screen
  batch->draw(nullptr, Mat4::IDENTITY, 0);
  EXPECT_NEAR(quads[0].bl.vertices.x, 6, 1e-4);
  EXPECT_NEAR(quads[0].bl.vertices.y, 24, 1e-4);

  // Colour goes into the atlas at once.
  child->setOpacity(128);
  EXPECT_EQ(quads[1].tl.colors, Color4B(128, 128, 128, 128));

  parent->setVisible(false);
  batch->draw(nullptr, Mat4::IDENTITY, 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(quads[i].tr.vertices, Vec3(0, 0, 0));
    EXPECT_EQ(quads[i].bl.vertices, Vec3(0, 0, 0));
  }

  // Out of the batch, a sprite draws in its own space again.
  batch->removeChild(parent);
  EXPECT_FLOAT_EQ(parent->getQuad().bl.vertices.x, 0);
  EXPECT_FLOAT_EQ(parent->getQuad().tr.vertices.x, 8);
}

// A sprite whose transform update (a game's override) runs a body once.
class TransformHookSprite : public Sprite {
 public:
  static TransformHookSprite* create(Texture2D* texture) {
    auto* sprite = new TransformHookSprite();
    sprite->initWithTexture(texture, Rect(0, 0, 8, 8));
    sprite->autorelease();
    return sprite;
  }
  std::function<void()> hook;
  std::function<void()> dirtyHook;  // once, from the next dirty mark
  int updates = 0;

  void setDirty(bool dirty) override {
    Sprite::setDirty(dirty);
    if (!dirtyHook) return;
    std::function<void()> once = std::move(dirtyHook);
    dirtyHook = nullptr;
    once();
  }
  std::function<void()> reorderHook;  // once, from the next reorder mark
  void setReorderChildDirtyRecursively() override {
    Sprite::setReorderChildDirtyRecursively();
    if (!reorderHook) return;
    std::function<void()> once = std::move(reorderHook);
    reorderHook = nullptr;
    once();
  }
  void updateTransform() override {
    ++updates;
    Sprite::updateTransform();
    if (!hook) return;
    std::function<void()> once = std::move(hook);
    hook = nullptr;
    once();
  }
};

// The batch's draw updates each sprite's transform; one whose update takes
// out the next sprite or lets the batch go leaves the walk whole: the next
// one is passed over, the rest updated once.
TEST_F(SpriteBatchNodeTest, ASpriteUpdateThatChangesTheBatchLeavesTheDrawWhole) {
  for (const bool letBatchGo : {false, true}) {
    SCOPED_TRACE(letBatchGo ? "lets the batch go" : "removes the next sprite");
    Node* holder = Node::create();
    holder->retain();
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    holder->addChild(batch);  // its only holder, once the pool is drained
    TransformHookSprite* sprites[3];
    for (TransformHookSprite*& s : sprites) {
      s = TransformHookSprite::create(texture);
      s->retain();
      batch->addChild(s);
    }
    sprites[0]->hook = [=] {
      if (letBatchGo) {
        holder->removeChild(batch);
      } else {
        batch->removeChild(sprites[1], true);
      }
    };
    drainReleasePool();
    batch->draw(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(sprites[0]->updates, 1);
    EXPECT_EQ(sprites[1]->updates, letBatchGo ? 1 : 0);
    EXPECT_EQ(sprites[2]->updates, 1);
    for (TransformHookSprite* s : sprites) s->release();
    holder->release();
    drainReleasePool();
  }
}

// A batched sprite's dirty mark that changes the tree, while its moved parent
// marks the sprites under it or while the batch empties at once: the walk
// goes on over the sprites still there, and the books end whole.
TEST_F(SpriteBatchNodeTest, ADirtyMarkThatChangesTheTreeLeavesTheMarkingWhole) {
  enum class Case { kMoveRemovesLaterSiblings, kMoveLetsTheParentGo, kEmptyingRemovesLaterSiblings };
  const char* const names[] = {"a move: removes the later siblings", "a move: lets the moved parent go",
                               "the batch empties: removes the later siblings"};
  for (Case c : {Case::kMoveRemovesLaterSiblings, Case::kMoveLetsTheParentGo, Case::kEmptyingRemovesLaterSiblings}) {
    SCOPED_TRACE(names[static_cast<int>(c)]);
    const bool letParentGo = c == Case::kMoveLetsTheParentGo;
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    batch->retain();
    Sprite* parent = sprite();
    batch->addChild(parent);
    TransformHookSprite* first = TransformHookSprite::create(texture);
    first->retain();
    parent->addChild(first);
    Sprite* second = sprite();
    parent->addChild(second);
    Sprite* third = sprite();
    parent->addChild(third);
    batch->visit();  // the marks are clear again
    drainReleasePool();  // the batch alone holds the parent, the parent its children
    first->dirtyHook = [=] {
      if (letParentGo) {
        batch->removeChild(parent, true);
        return;
      }
      parent->removeChild(third, true);
      parent->removeChild(second, true);
    };
    if (c == Case::kEmptyingRemovesLaterSiblings) {
      batch->removeAllChildrenWithCleanup(true);
      EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
      EXPECT_EQ(first->getBatchNode(), nullptr);
    } else {
      parent->setPosition(4, 4);
    }
    EXPECT_EQ(first->dirtyHook, nullptr) << "the hook ran";
    EXPECT_EQ(batch->getDescendants().size(), c == Case::kMoveRemovesLaterSiblings ? 2u : 0u);
    first->release();
    batch->release();
  }
}

// Taking a sprite into a batch, or out of it, marks it and each sprite under
// it; a mark that changes the tree (a later sibling out, or the new parent
// let go) leaves the add or the removal whole.
TEST_F(SpriteBatchNodeTest, ADirtyMarkDuringAnAddOrARemovalLeavesItWhole) {
  enum class Hook { kRemovesALaterSibling, kLetsTheParentGo, kRemovalRemovesALaterSibling };
  const char* const names[] = {"add: removes a later sibling", "add: lets the parent go",
                               "removal: removes a later sibling"};
  for (Hook hook : {Hook::kRemovesALaterSibling, Hook::kLetsTheParentGo, Hook::kRemovalRemovesALaterSibling}) {
    SCOPED_TRACE(names[static_cast<int>(hook)]);
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    batch->retain();
    Sprite* parent = sprite();
    TransformHookSprite* first = TransformHookSprite::create(texture);
    first->retain();
    Sprite* second = sprite();
    if (hook == Hook::kRemovesALaterSibling) {
      // Both under a sprite that then joins the batch.
      parent->addChild(first);
      parent->addChild(second);
      parent->retain();
      drainReleasePool();
      first->dirtyHook = [parent, second] { parent->removeChild(second, true); };
      batch->addChild(parent);
      EXPECT_EQ(parent->getChildrenCount(), 1u);
      parent->release();
    } else if (hook == Hook::kRemovalRemovesALaterSibling) {
      batch->addChild(parent);
      parent->addChild(first);
      parent->addChild(second);
      parent->retain();
      drainReleasePool();
      first->dirtyHook = [parent, second] { parent->removeChild(second, true); };
      batch->removeChild(parent, true);
      EXPECT_EQ(parent->getChildrenCount(), 1u);
      EXPECT_EQ(first->getBatchNode(), nullptr);
      EXPECT_TRUE(batch->getDescendants().empty());
      EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
      parent->release();
    } else {
      // Added under a batched sprite that only the batch holds.
      batch->addChild(parent);
      drainReleasePool();
      first->dirtyHook = [batch, parent] { batch->removeChild(parent, true); };
      parent->addChild(first);
      EXPECT_EQ(batch->getChildrenCount(), 0u);
    }
    EXPECT_EQ(first->dirtyHook, nullptr) << "the hook ran";
    batch->visit();
    for (Sprite* s : atlasOrder(batch)) EXPECT_EQ(s->getBatchNode(), batch);
    first->release();
    batch->release();
    drainReleasePool();
  }
}

// A batched sprite marks its ancestors for a re-sort when it takes a child
// or reorders one; an ancestor's mark (an override) that takes that ancestor
// out of the batch, its only holder, leaves the add or the reorder whole.
TEST_F(SpriteBatchNodeTest, AReorderMarkThatLetsTheAncestorGoLeavesTheCallWhole) {
  for (const bool reorder : {false, true}) {
    SCOPED_TRACE(reorder ? "reorder" : "add");
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    batch->retain();
    TransformHookSprite* ancestor = TransformHookSprite::create(texture);
    batch->addChild(ancestor);
    Sprite* marker = sprite();
    ancestor->addChild(marker);
    marker->retain();
    Sprite* grandchild = sprite();
    marker->addChild(grandchild);
    batch->visit();  // the marks are clear again
    drainReleasePool();  // the batch alone holds the ancestor
    ancestor->reorderHook = [batch, ancestor] { batch->removeChild(ancestor, true); };
    if (reorder) {
      marker->reorderChild(grandchild, 3);
      EXPECT_EQ(grandchild->getLocalZOrder(), 3);
    } else {
      marker->addChild(sprite());
    }
    EXPECT_EQ(batch->getChildrenCount(), 0u);
    EXPECT_EQ(marker->getParent(), nullptr);
    EXPECT_EQ(marker->getBatchNode(), nullptr);
    batch->visit();
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    marker->release();
    batch->release();
    drainReleasePool();
  }
}

TEST_F(SpriteBatchNodeTest, BlendFollowsTheTextureOneWay) {
  ASSERT_TRUE(texture->hasPremultipliedAlpha());
  Texture2D* plain = Sprite::create()->getTexture();  // the white texture is not premultiplied
  ASSERT_FALSE(plain->hasPremultipliedAlpha());
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  EXPECT_EQ(batch->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
  SpriteBatchNode* other = SpriteBatchNode::createWithTexture(plain);
  EXPECT_EQ(other->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
  other->setTexture(texture);
  EXPECT_EQ(other->getTexture(), texture);
  EXPECT_EQ(other->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
  EXPECT_EQ(batch->description(), "<SpriteBatchNode | tag = -1>");
}

TEST_F(SpriteBatchNodeTest, WhatCannotBeHadIsRefused) {
  EXPECT_EQ(SpriteBatchNode::create(scratch.at("missing.png")), nullptr);
  SpriteBatchNode* fromFile = SpriteBatchNode::create(scratch.at("rg.png"), 0);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->getTextureAtlas()->getCapacity(), 29);

  // The atlas stops where 16-bit indices would wrap; a sprite beyond it is refused.
  SpriteBatchNode* full = SpriteBatchNode::createWithTexture(texture, TextureAtlas::MAX_QUADS - 1);
  Sprite* pair = sprite();
  pair->addChild(sprite());
  for (ssize_t i = 0; i < TextureAtlas::MAX_QUADS - 1; ++i) full->addChild(sprite());
  full->addChild(pair);
  EXPECT_EQ(pair->getParent(), nullptr);
  Sprite* last = sprite();
  full->addChild(last);
  EXPECT_EQ(full->getTextureAtlas()->getCapacity(), TextureAtlas::MAX_QUADS);
  EXPECT_EQ(last->getAtlasIndex(), TextureAtlas::MAX_QUADS - 1);
  Sprite* batchedParent = full->getDescendants().front();
  Sprite* extra = sprite();
  batchedParent->addChild(extra);
  EXPECT_EQ(extra->getParent(), nullptr);
  EXPECT_EQ(full->getTextureAtlas()->getTotalQuads(), TextureAtlas::MAX_QUADS);
}

// Only sprites hold quads, so only sprites may hang below a batch, at any
// depth; anything else would be written to as a sprite.
TEST_F(SpriteBatchNodeTest, NonSpritesAreRefusedAtEveryDepth) {
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  Sprite* batched = sprite();
  batch->addChild(batched);
  const struct {
    const char* name;
    std::function<void()> add;
    const char* message;
  } cases[] = {
      {"a node as a child", [&] { batch->addChild(Node::create()); }, "takes only sprites as children"},
      {"a sprite carrying a node",
       [&] {
         Sprite* carrier = sprite();
         carrier->addChild(Node::create());
         batch->addChild(carrier);
       },
       "takes only sprites, at every depth"},
      {"a sprite carrying a node two levels down",
       [&] {
         Sprite* carrier = sprite();
         Sprite* middle = sprite();
         carrier->addChild(middle);
         middle->addChild(Node::create());
         batch->addChild(carrier, 1, "carrier");
       },
       "takes only sprites, at every depth"},
      {"a batched sprite taking one that carries a node",
       [&] {
         Sprite* carrier = sprite();
         carrier->addChild(Node::create());
         batched->addChild(carrier);
       },
       "takes only sprites, at every depth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.add(), c.message);
  }
}

// A batch that keeps other nodes as children, as a label keeps its page batches.
class PagedBatch : public SpriteBatchNode {
 public:
  static PagedBatch* create(Texture2D* texture) {
    auto* batch = new PagedBatch();
    batch->initWithTexture(texture, 0);
    batch->autorelease();
    return batch;
  }
  void addPage(Node* page) { Node::addChild(page, 0, -1); }
};

TEST_F(SpriteBatchNodeTest, RemovingANonSpriteChildLeavesTheAtlasAlone) {
  PagedBatch* batch = PagedBatch::create(texture);
  Sprite* a = sprite();
  Sprite* b = sprite();
  batch->addChild(a);
  SpriteBatchNode* page = SpriteBatchNode::createWithTexture(texture);
  batch->addPage(page);
  batch->addChild(b);
  batch->removeChild(page, true);
  EXPECT_EQ(page->getParent(), nullptr);
  EXPECT_EQ(atlasOrder(batch), (std::vector<Sprite*>{a, b}));
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 2);
  EXPECT_EQ(a->getBatchNode(), batch);
}

// A sprite that leaves in its own onEnter.
class Leaver : public Sprite {
 public:
  static Leaver* create(Texture2D* texture) {
    auto* leaver = new Leaver();
    leaver->initWithTexture(texture, Rect(0, 0, 8, 8));
    leaver->autorelease();
    return leaver;
  }
  void onEnter() override {
    Sprite::onEnter();
    removeFromParent();
  }
};

TEST_F(SpriteBatchNodeTest, ASpriteLeavingInItsOwnOnEnterLeavesNoBooksBehind) {
  Scene* scene = Scene::create();
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  scene->addChild(batch);
  show(scene);
  Sprite* stays = sprite();
  batch->addChild(stays, 1);
  Leaver* leaver = Leaver::create(texture);
  batch->addChild(leaver, 0);
  EXPECT_EQ(leaver->getParent(), nullptr);
  EXPECT_EQ(leaver->getBatchNode(), nullptr);
  EXPECT_EQ(atlasOrder(batch), std::vector<Sprite*>{stays});
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
  // The leaver goes with this frame's pool; the next sort must not reach it.
  driver->runFrames(2);
  batch->addChild(sprite(), -1);
  driver->runFrames(1);
  EXPECT_EQ(atlasOrder(batch).size(), 2u);
}

// A sprite whose child, exiting, puts the sprite back into the batch (or under
// another of the batch's sprites) while the batch is taking it out: the
// put-back stands, and the batch lists exactly the sprites below it, once each.
class Returner : public Sprite {
 public:
  static Returner* create(Texture2D* texture, Node* to) {
    auto* returner = new Returner();
    returner->initWithTexture(texture, Rect(0, 0, 8, 8));
    returner->autorelease();
    returner->to = to;
    return returner;
  }
  void onExit() override {
    Sprite::onExit();
    Node* sprite = getParent();
    if (!sprite || !to) return;
    Node* into = to;
    to = nullptr;
    sprite->retain();
    sprite->removeFromParent();
    into->addChild(sprite);
    sprite->release();
  }
  Node* to = nullptr;
};

TEST_F(SpriteBatchNodeTest, ASpritePutBackWhileLeavingLeavesNoBooksBehind) {
  for (const bool underSibling : {false, true}) {
    SCOPED_TRACE(underSibling ? "put under a sibling sprite" : "put back into the batch");
    Scene* scene = Scene::create();
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    scene->addChild(batch);
    show(scene);
    Sprite* stays = sprite();
    Sprite* leaving = sprite();
    batch->addChild(stays);
    batch->addChild(leaving);
    leaving->addChild(Returner::create(texture, underSibling ? static_cast<Node*>(stays) : batch));
    leaving->retain();

    batch->removeChild(leaving, true);
    // The put-back came later and stands: below the batch, directly or
    // through its sibling, listed once with its child, and running.
    EXPECT_EQ(leaving->getParent(), underSibling ? static_cast<Node*>(stays) : batch);
    EXPECT_EQ(leaving->getBatchNode(), batch);
    EXPECT_TRUE(leaving->isRunning());
    EXPECT_EQ(atlasOrder(batch).size(), 3u);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3);
    driver->runFrames(1);
    EXPECT_EQ(atlasOrder(batch).size(), 3u);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3);
    leaving->release();
  }
}

// The same through a sprite: its child, taken out, puts the sprite into the
// batch on its way out (which takes the child in too), whether the sprite was
// in that batch, in none or in another one.
TEST_F(SpriteBatchNodeTest, AChildLeavingASpriteThatWasPutIntoABatchHoldsNoQuad) {
  enum class From { TheBatch, NoBatch, AnotherBatch };
  for (const From from : {From::TheBatch, From::NoBatch, From::AnotherBatch}) {
    SCOPED_TRACE(from == From::TheBatch ? "from the batch" : from == From::NoBatch ? "from no batch" : "from another batch");
    Scene* scene = Scene::create();
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    SpriteBatchNode* other = SpriteBatchNode::createWithTexture(texture);
    scene->addChild(batch);
    scene->addChild(other);
    show(scene);
    Sprite* parent = sprite();
    (from == From::TheBatch ? batch : from == From::NoBatch ? static_cast<Node*>(scene) : other)->addChild(parent);
    Returner* child = Returner::create(texture, batch);
    parent->addChild(child);
    child->retain();

    parent->removeChild(child, true);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getBatchNode(), nullptr);
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(parent->getParent(), batch);
    EXPECT_EQ(atlasOrder(batch), std::vector<Sprite*>{parent});
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
    EXPECT_TRUE(other->getDescendants().empty());
    EXPECT_EQ(other->getTextureAtlas()->getTotalQuads(), 0);
    driver->runFrames(1);
    EXPECT_EQ(atlasOrder(batch), std::vector<Sprite*>{parent});
    child->release();
  }
}

// Emptying a batch while an exit callback adds a sprite to it: the new sprite
// stays, with the batch's only quad.
TEST_F(SpriteBatchNodeTest, ASpriteAddedWhileTheBatchEmptiesKeepsItsQuad) {
  Scene* scene = Scene::create();
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  scene->addChild(batch);
  show(scene);
  Sprite* first = sprite();
  Sprite* second = sprite();
  Sprite* added = sprite();
  batch->addChild(first);
  batch->addChild(second);
  first->setOnExitCallback([&] {
    if (!added->getParent()) batch->addChild(added);
  });

  batch->removeAllChildrenWithCleanup(true);
  EXPECT_EQ(batch->getChildrenCount(), 1u);
  EXPECT_EQ(added->getParent(), batch);
  EXPECT_EQ(atlasOrder(batch), std::vector<Sprite*>{added});
  EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
  EXPECT_EQ(second->getBatchNode(), nullptr);
  driver->runFrames(1);
  EXPECT_EQ(atlasOrder(batch), std::vector<Sprite*>{added});
}

// A removal whose callbacks let the batch itself go: the batch stays until its
// removal is done (the sanitizer build checks this).
TEST_F(SpriteBatchNodeTest, ABatchReleasedByItsOwnRemovalsCallbacksFinishesIt) {
  Scene* scene = Scene::create();
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  scene->addChild(batch);
  show(scene);
  Sprite* leaving = sprite();
  batch->addChild(leaving);
  leaving->retain();
  driver->runFrames(1);  // only the scene holds the batch now
  leaving->setOnExitCallback([scene] { scene->removeAllChildren(); });

  batch->removeChild(leaving, true);
  EXPECT_EQ(scene->getChildrenCount(), 0u);
  EXPECT_EQ(leaving->getParent(), nullptr);
  EXPECT_EQ(leaving->getBatchNode(), nullptr);
  leaving->release();
}

// An empty batch queues nothing; a full one draws all its sprites with one call.
TEST_F(SpriteBatchNodeTest, PixelsOnScreenInOneDraw) {
  Scene* scene = Scene::create();
  SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
  scene->addChild(batch);
  Renderer* renderer = director()->getRenderer();
  batch->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
  EXPECT_EQ(renderer->getQueuedCommandCount(), 0u);
  renderer->clean();

  Sprite* red = Sprite::createWithTexture(texture, Rect(0, 0, 8, 8));
  red->setAnchorPoint(Vec2::ZERO);
  red->setScale(2);
  red->setPosition(4, 4);
  Sprite* green = Sprite::createWithTexture(texture, Rect(8, 0, 8, 8));
  green->setAnchorPoint(Vec2::ZERO);
  green->setPosition(30, 30);
  Sprite* behind = Sprite::createWithTexture(texture, Rect(8, 0, 8, 8));
  behind->setAnchorPoint(Vec2::ZERO);
  behind->setPosition(6, 6);
  batch->addChild(red);
  batch->addChild(green);
  batch->addChild(behind, -1);  // under the red one
  show(scene);
  const std::vector<uint8_t> f = frame();
  EXPECT_EQ(renderer->getDrawnBatches(), 1);
  EXPECT_EQ(renderer->getDrawnVertices(), 18);
  EXPECT_TRUE(closeTo(pixelAt(f, 8, 8), kRed));
  EXPECT_TRUE(closeTo(pixelAt(f, 22, 22), kBlack));
  EXPECT_TRUE(closeTo(pixelAt(f, 33, 33), kGreen));
  EXPECT_TRUE(closeTo(pixelAt(f, 45, 45), kBlack));

  // Moving one sprite redraws it and only it changes.
  green->setPosition(44, 44);
  const std::vector<uint8_t> g = frame();
  EXPECT_TRUE(closeTo(pixelAt(g, 33, 33), kBlack));
  EXPECT_TRUE(closeTo(pixelAt(g, 46, 46), kGreen));
  EXPECT_TRUE(closeTo(pixelAt(g, 8, 8), kRed));
}

// A sheet swapped, or a texture filled again, after the visit and before
// the frame is drawn: the frame binds the texture's name as it is then. The
// old name is gone (not brought back as an empty texture nothing deletes),
// and the new picture is what shows.
TEST_F(SpriteBatchNodeTest, TextureNamesAreBoundAsTheyAreWhenTheFrameIsDrawn) {
  enum class Change { kBatchSheetSwapped, kTextureFilledAgain };
  for (Change change : {Change::kBatchSheetSwapped, Change::kTextureFilledAgain}) {
    SCOPED_TRACE(change == Change::kBatchSheetSwapped ? "sheet swapped" : "filled again");
    std::vector<uint8_t> red(8 * 8 * 4), green(8 * 8 * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
      red[i] = 255, red[i + 3] = 255;
      green[i + 1] = 255, green[i + 3] = 255;
    }
    auto* sheet = new Texture2D();
    ASSERT_TRUE(sheet->initWithData(red.data(), static_cast<ssize_t>(red.size()), Texture2D::PixelFormat::RGBA8888,
                                    8, 8, Size(8, 8)));
    const GLuint oldName = sheet->getName();
    auto* replacement = new Texture2D();
    ASSERT_TRUE(replacement->initWithData(green.data(), static_cast<ssize_t>(green.size()),
                                          Texture2D::PixelFormat::RGBA8888, 8, 8, Size(8, 8)));
    Scene* scene = Scene::create();
    // In the batch the sprite draws from the batch's sheet; made from the
    // replacement, it leaves the atlas the sheet's last holder.
    Sprite* shown = Sprite::createWithTexture(change == Change::kBatchSheetSwapped ? replacement : sheet,
                                              Rect(0, 0, 8, 8));
    shown->setAnchorPoint(Vec2::ZERO);
    shown->setPosition(10, 10);
    SpriteBatchNode* batch = nullptr;
    if (change == Change::kBatchSheetSwapped) {
      batch = SpriteBatchNode::createWithTexture(sheet);
      batch->addChild(shown);
      scene->addChild(batch);
    } else {
      scene->addChild(shown);
    }
    sheet->release();  // the batch's atlas, or the sprite, holds the last reference
    show(scene);
    EventListenerCustom* listener = director()->getEventDispatcher()->addCustomEventListener(
        Director::EVENT_AFTER_VISIT, [&](EventCustom*) {
          if (change == Change::kBatchSheetSwapped) {
            batch->setTexture(replacement);
          } else {
            sheet->initWithData(green.data(), static_cast<ssize_t>(green.size()), Texture2D::PixelFormat::RGBA8888,
                                8, 8, Size(8, 8));
          }
        });
    const std::vector<uint8_t> f = frame();
    director()->getEventDispatcher()->removeEventListener(listener);
    EXPECT_EQ(glIsTexture(oldName), GL_FALSE);
    EXPECT_TRUE(closeTo(pixelAt(f, 14, 14), kGreen));
    replacement->release();
  }
}

}  // namespace
}  // namespace test
}  // namespace vane
