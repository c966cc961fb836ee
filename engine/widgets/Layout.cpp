/*
 * Layout is a Widget container that arranges its child widgets with a layout manager picked by its
 * type, clips its drawing by stencil or scissor, and draws an optional solid, gradient or image
 * background as protected children. Changes to children, size or type set _doLayoutDirty, and
 * visit runs doLayout before drawing, so each dirty state is laid out once. Clipped visits queue
 * render commands whose callbacks save GL state before the children draw and restore it after, and
 * static counters track how deep stencil clips nest. Focus moves go through findNextFocusedWidget,
 * which records the searches under way so that layouts handing focus back and forth cannot loop.
 * Many methods hold a reference to this layout because callbacks may release it.
 */
#include "engine/widgets/Layout.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/rendering/FrameRecords.h"
#include "engine/rendering/ImmediateDraw.h"
#include "engine/rendering/Renderer.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/LayoutFocusGeometry.h"
#include "engine/widgets/ObjectFactory.h"
#include "engine/widgets/Scale9Sprite.h"

namespace vane {
namespace ui {

// Stencil bit index of the innermost stencil callback running. It is -1 when none runs;
// onBeforeVisitStencil raises it and onAfterVisitStencil lowers it.
int Layout::s_layer = -1;
// Number of stencil clips nested in the current visit, -1 outside any. stencilClippingVisit
// compares it with the bit count before taking a level.
int Layout::s_visitDepth = -1;
// Stencil bit count, read from GL on first need and shared by every layout; -1 means not yet read.
GLint Layout::s_stencilBits = -1;

// "Layout" is registered before main. Nothing in a program names this entry,
// so the static library would leave this file out of the link; its plain
// name lets the engine's link keep it (the "--undefined" option of
// vane_engine in CMakeLists.txt).
extern "C" const ObjectFactory::TypeEntry vane_layout_type_entry("Layout", &Layout::createInstance);

// On a failed init the object is deleted and null is returned. On success the object goes to the
// autorelease pool, so the caller must retain it or add it to a parent.
Layout* Layout::create() {
  auto* layout = new Layout();
  if (!layout->init()) {
    delete layout;
    return nullptr;
  }
  layout->autorelease();
  return layout;
}

Ref* Layout::createInstance() { return create(); }

// The stencil is not a child, so the tree never exits it. A running stencil gets its exit here
// before the layout's own reference to it is released.
Layout::~Layout() {
  if (_clippingStencil && _clippingStencil->isRunning()) _clippingStencil->onExit();
  safeRelease(_clippingStencil);
}

// Starts with zero size, the anchor at the lower-left corner, and focus passing using the
// nearest-child search.
bool Layout::init() {
  if (!Widget::init()) return false;
  ignoreContentAdaptWithSize(false);
  setContentSize(Size::ZERO);
  setAnchorPoint(Vec2::ZERO);
  usePassFocusSearch(true);
  return true;
}

// --- children -----------------------------------------------------------------------

void Layout::addChild(Node* child) { addChild(child, child->getLocalZOrder(), child->getTag()); }

void Layout::addChild(Node* child, int localZOrder) { addChild(child, localZOrder, child->getTag()); }

// A widget child gets a layout parameter of the kind this layout type needs before it joins, so
// the manager finds the kind it expects.
void Layout::addChild(Node* child, int localZOrder, int tag) {
  RefHold hold(this);  // the callbacks may release it
  if (auto* widget = dynamic_cast<Widget*>(child)) supplyMissingLayoutParameter(widget);
  Widget::addChild(child, localZOrder, tag);
  _doLayoutDirty = true;
}

void Layout::addChild(Node* child, int localZOrder, const std::string& name) {
  RefHold hold(this);  // the callbacks may release it
  if (auto* widget = dynamic_cast<Widget*>(child)) supplyMissingLayoutParameter(widget);
  Widget::addChild(child, localZOrder, name);
  _doLayoutDirty = true;
}

void Layout::removeChild(Node* child, bool cleanup) {
  RefHold hold(this);  // the callbacks may release it
  Widget::removeChild(child, cleanup);
  _doLayoutDirty = true;
}

void Layout::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Layout::removeAllChildrenWithCleanup(bool cleanup) {
  RefHold hold(this);  // the callbacks may release it
  Widget::removeAllChildrenWithCleanup(cleanup);
  _doLayoutDirty = true;
}

// Replaces the parameter only when it is not the needed kind. For example, a child carrying a
// LinearLayoutParameter that joins a RELATIVE layout gets a new RelativeLayoutParameter. Any type
// other than relative, vertical or horizontal leaves the parameter alone.
void Layout::supplyMissingLayoutParameter(Widget* widget) {
  switch (_layoutType) {
    case Type::RELATIVE:
      if (!dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter())) {
        widget->setLayoutParameter(RelativeLayoutParameter::create());
      }
      break;
    case Type::VERTICAL:
    case Type::HORIZONTAL:
      if (!dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter())) {
        widget->setLayoutParameter(LinearLayoutParameter::create());
      }
      break;
    default:
      break;
  }
}

// Children already present are brought up to the new type too, because their parameters were
// supplied for the type in force when each was added.
void Layout::setLayoutType(Type type) {
  _layoutType = type;
  for (Node* child : _children) {
    if (auto* widget = dynamic_cast<Widget*>(child)) supplyMissingLayoutParameter(widget);
  }
  _doLayoutDirty = true;
}

// Returns an autoreleased manager for linear or relative types, and null for any other type, which
// leaves children where they stand.
Ref* Layout::createLayoutManager() {
  switch (_layoutType) {
    case Type::VERTICAL:
      return LinearVerticalLayoutManager::create();
    case Type::HORIZONTAL:
      return LinearHorizontalLayoutManager::create();
    case Type::RELATIVE:
      return RelativeLayoutManager::create();
    default:
      return nullptr;
  }
}

// A fresh manager is made on each dirty pass. With no manager, such as for a type without one, the
// flag is still cleared and nothing moves.
void Layout::doLayout() {
  if (!_doLayoutDirty) return;
  RefHold hold(this);  // the children's size hooks (a game's) may release it
  if (auto* manager = dynamic_cast<LayoutManager*>(createLayoutManager())) manager->doLayout(this);
  _doLayoutDirty = false;
}

// --- life cycle and size ----------------------------------------------------------------

void Layout::onEnter() {
  RefHold hold(this);
  // A script engine that keeps proxies may take the event (unless the call
  // came from script); then the layout does not enter.
  if (_scriptType == kScriptTypeProxy && ScriptEngineManager::sendNodeEventUnlessFromScript(this, kNodeOnEnter)) {
    return;
  }
  Widget::onEnter();
  // Not when a callback took the layout out meanwhile.
  if (_clippingStencil && isRunning()) _clippingStencil->onEnter();
  // Entering forces a new layout and clipping rectangle on the next visit, because the world
  // transform may differ from when they were last computed.
  _doLayoutDirty = true;
  _clippingRectDirty = true;
}

void Layout::onExit() {
  RefHold hold(this);
  Widget::onExit();
  // Not when a callback put the layout back meanwhile.
  if (_clippingStencil && _clippingStencil->isRunning() && !isRunning()) _clippingStencil->onExit();
}

// Keeps every size-dependent part in step: the stencil polygon, the background image centred at
// half the size (a 200×100 layout puts it at (100, 50)), the nine-slice's preferred size, and both
// colour layers.
void Layout::onSizeChanged() {
  Widget::onSizeChanged();
  setStencilClippingSize();
  _doLayoutDirty = true;
  _clippingRectDirty = true;
  if (_backGroundImage) {
    _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    if (auto* nine = dynamic_cast<extension::Scale9Sprite*>(_backGroundImage)) nine->setPreferredSize(_contentSize);
  }
  if (_colorRender) _colorRender->setContentSize(_contentSize);
  if (_gradientRender) _gradientRender->setContentSize(_contentSize);
}

// --- clipping -------------------------------------------------------------------------

void Layout::setClippingEnabled(bool enabled) {
  // Repeated calls do nothing, so a running stencil is never made twice.
  if (enabled == _clippingEnabled) return;
  RefHold hold(this);  // the stencil's enter and exit callbacks may release it
  _clippingEnabled = enabled;
  // Scissor clipping needs no node, so only the flag changes for it.
  if (_clippingType != ClippingType::STENCIL) return;
  if (enabled) {
    if (s_stencilBits < 0) glGetIntegerv(GL_STENCIL_BITS, &s_stencilBits);
    _clippingStencil = DrawNode::create();
    // The stencil is not a child and gets no enter from the tree, so a stencil made while the
    // layout runs is entered by hand.
    if (_running) _clippingStencil->onEnter();
    // The layout holds its own reference. That reference is released in the destructor or when
    // stencil clipping goes off.
    _clippingStencil->retain();
    setStencilClippingSize();
  } else if (_clippingStencil) {
    // Out of the books before its exit hook, which may switch clipping on
    // again (a stencil of its own) or off.
    DrawNode* stencil = _clippingStencil;
    _clippingStencil = nullptr;
    if (_running && stencil->isRunning()) stencil->onExit();
    stencil->release();
  }
}

// Switching type goes through off and then back on, so a stencil node exists only while the type
// is STENCIL and clipping is on. For example, going from STENCIL to SCISSOR with clipping on
// releases the stencil, and re-enabling under SCISSOR makes none.
void Layout::setClippingType(ClippingType type) {
  if (type == _clippingType) return;
  RefHold hold(this);  // the stencil's enter and exit callbacks may release it
  const bool enabled = _clippingEnabled;
  setClippingEnabled(false);
  _clippingType = type;
  setClippingEnabled(enabled);
}

// Only the polygon's coverage matters. Around its draw the stencil function is NEVER, so every
// fragment fails and writes only this level's stencil bit, and the colour never reaches the
// screen.
void Layout::setStencilClippingSize() {
  if (!_clippingEnabled || _clippingType != ClippingType::STENCIL || !_clippingStencil) return;
  const Vec2 rect[] = {Vec2(0, 0), Vec2(_contentSize.width, 0), Vec2(_contentSize.width, _contentSize.height),
                       Vec2(0, _contentSize.height)};
  const Color4F green(0, 1, 0, 1);
  _clippingStencil->clear();
  _clippingStencil->drawPolygon(rect, 4, green, 0, green);
}

// The result is the layout's box in world coordinates, cut down to the clip of the nearest
// clipping Layout ancestor. It is cached against the world transform and the dirty flag.
const Rect& Layout::getClippingRect() {
  const Mat4 world = getNodeToWorldTransform();
  // A move of this layout or of an ancestor changes the rectangle too.
  if (!_clippingRectDirty && world == _clippingRectTransform) {
    // A cached rectangle is reused only when there is no clipping ancestor, because an ancestor's
    // rectangle can change without touching this layout's flag or transform.
    if (!_clippingParent) return _clippingRect;
  }
  _clippingRectTransform = world;
  // The node's own (0, 0) is already its lower-left corner whatever the
  // anchor: the rectangle starts there, as the stencil polygon does.
  const Vec2 origin = convertToWorldSpace(Vec2::ZERO);
  const AffineTransform t = getNodeToWorldAffineTransform();
  // Only the diagonal scale terms are used, so a rotated or skewed layout gets an axis-aligned box
  // of unrotated size. For example, 100×50 content under scale 2 gives 200×100.
  const float width = _contentSize.width * t.a;
  const float height = _contentSize.height * t.d;

  _clippingParent = nullptr;
  // Walks up only through an unbroken chain of Layout parents, and the first parent that is not a
  // Layout ends the search. The nearest ancestor with clipping on is the one to intersect.
  for (Node* parent = _parent; parent; parent = parent->getParent()) {
    auto* layout = dynamic_cast<Layout*>(parent);
    if (!layout) break;
    if (layout->isClippingEnabled()) {
      _clippingParent = layout;
      break;
    }
  }
  Rect rect(origin.x, origin.y, width, height);
  // Intersects with the parent's clip. A child spanning x 10 to 110 inside a parent clip spanning
  // x 50 to 150 gets leftOffset -40, so its origin becomes 50 and its width 60. Sizes that come
  // out negative are clamped to zero.
  if (_clippingParent) {
    const Rect& p = _clippingParent->getClippingRect();
    const float leftOffset = origin.x - p.origin.x;
    if (leftOffset < 0) {
      rect.origin.x = p.origin.x;
      rect.size.width += leftOffset;
    }
    const float rightOffset = (origin.x + width) - (p.origin.x + p.size.width);
    if (rightOffset > 0) rect.size.width -= rightOffset;
    const float topOffset = (origin.y + height) - (p.origin.y + p.size.height);
    if (topOffset > 0) rect.size.height -= topOffset;
    const float bottomOffset = origin.y - p.origin.y;
    if (bottomOffset < 0) {
      rect.origin.y = p.origin.y;
      rect.size.height += bottomOffset;
    }
    rect.size.width = std::max(rect.size.width, 0.0f);
    rect.size.height = std::max(rect.size.height, 0.0f);
  }
  _clippingRect = rect;
  _clippingRectDirty = false;
  return _clippingRect;
}

// Renderers are adapted and any pending layout is done before drawing, so this frame uses every
// change made since the last one.
void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (!_visible) return;
  adaptRenderers();
  doLayout();
  if (!_clippingEnabled) {
    Widget::visit(renderer, parentTransform, parentFlags);
  } else if (_clippingType == ClippingType::STENCIL) {
    stencilClippingVisit(renderer, parentTransform, parentFlags);
  } else {
    scissorClippingVisit(renderer, parentTransform, parentFlags);
  }
}

// Both lists are sorted before visitChildList walks them. The calls before draw pass true and
// those after pass false, in mirrored order, so protected entries sit closest to the layout's own
// draw, and all four calls share one visit mark.
void Layout::visitChildrenAndSelf(Renderer* renderer, uint32_t flags) {
  sortAllChildren();
  sortAllProtectedChildren();
  const uint64_t mark = takeVisitMark();
  visitChildList(_children, mark, true, renderer, _modelViewTransform, flags);
  visitChildList(_protectedChildren, mark, true, renderer, _modelViewTransform, flags);
  draw(renderer, _modelViewTransform, flags);
  visitChildList(_protectedChildren, mark, false, renderer, _modelViewTransform, flags);
  visitChildList(_children, mark, false, renderer, _modelViewTransform, flags);
}

void Layout::stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (!renderer) return;
  // Each nesting level takes one bit; past the buffer's bits the level would
  // wrap onto an outer layout's bit, so this one is refused and drawn clipped
  // by the outer levels only. The visit nests as the drawing will.
  if (s_stencilBits < 0) glGetIntegerv(GL_STENCIL_BITS, &s_stencilBits);
  // For example, with 8 stencil bits, eight nested levels (depths 0 to 7) clip, and the ninth logs
  // 9 and draws unclipped. With no stencil bits at all, the outermost clip is already refused.
  if (s_visitDepth + 1 >= s_stencilBits) {
    log("layout: %d nested stencil clips exceed the %d stencil bits; this one is not clipped", s_visitDepth + 2,
        static_cast<int>(s_stencilBits));
    // The plain node visit draws the subtree without queuing any stencil commands.
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
    return;
  }
  ++s_visitDepth;
  const uint32_t flags = processParentFlags(parentTransform, parentFlags);
  Director* director = Director::getInstance();
  director->pushModelViewMatrix(_modelViewTransform);

  bool made = false;
  // Records come from _visitGroups. made reports a new record, and only a new record needs its
  // callbacks bound. The frame stamp records which frame is using it.
  VisitGroup& visitGroup = freeRecord(_visitGroups, *renderer, &made);
  visitGroup.frame = renderer->getFrameToDraw();
  // The group command gives this clip its own render queue, so the stencil and the children's
  // commands run together at the layout's global z order.
  visitGroup.group.init(_globalZOrder);
  renderer->addCommand(&visitGroup.group, this);
  const int queue = visitGroup.group.getRenderQueueID();
  renderer->pushGroup(queue);

  if (made) {
    VisitGroup* record = &visitGroup;  // a deque keeps it where it is
    // Each callback captures the address of its own record, so it works with the state saved by
    // the visit that queued it.
    visitGroup.before.func = [this, record] { onBeforeVisitStencil(*record); };
    visitGroup.afterDraw.func = [this, record] { onAfterDrawStencil(*record); };
    visitGroup.after.func = [this, record] { onAfterVisitStencil(*record); };
  }
  visitGroup.before.init(_globalZOrder);
  renderer->addCommand(&visitGroup.before, this);
  // The stencil node's draw commands fall between before and afterDraw, where the stencil settings
  // make them write only this level's bit.
  if (_clippingStencil) _clippingStencil->visit(renderer, _modelViewTransform, flags);
  visitGroup.afterDraw.init(_globalZOrder);
  renderer->addCommand(&visitGroup.afterDraw, this);

  visitChildrenAndSelf(renderer, flags);

  // A child's begin left without its end (a render texture) ends with the
  // clip, before the clip's own end is queued.
  renderer->closeGroupsInside(queue);
  visitGroup.after.init(_globalZOrder);
  renderer->addCommand(&visitGroup.after, this);
  renderer->popGroup(queue);
  setOrderOfArrival(0);
  director->popModelViewMatrix();
  // Depth comes back down, so a sibling layout uses the same level.
  --s_visitDepth;
}

// For s_layer 2, mask is 0b100, maskLess is 0b011 and maskLayerLe is 0b111. The children later
// draw only where bits 0 to 2 are all set, that is, inside this clip and every outer one.
void Layout::onBeforeVisitStencil(VisitGroup& visit) {
  ++s_layer;
  // The visit refused levels beyond the bits; this guards the shift alone.
  visit.stencilRefused = s_layer >= 31;
  if (visit.stencilRefused) return;
  const GLuint mask = 1u << s_layer;
  const GLuint maskLess = mask - 1;
  visit.maskLayerLe = mask | maskLess;

  // Every piece of stencil state that this callback changes is saved in the record, so
  // onAfterVisitStencil can restore an outer layout's settings.
  visit.savedStencilTest = glIsEnabled(GL_STENCIL_TEST);
  GLint value = 0;
  glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
  visit.savedStencilWriteMask = static_cast<GLuint>(value);
  glGetIntegerv(GL_STENCIL_FUNC, &value);
  visit.savedStencilFunc = static_cast<GLenum>(value);
  glGetIntegerv(GL_STENCIL_REF, &visit.savedStencilRef);
  glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
  visit.savedStencilValueMask = static_cast<GLuint>(value);
  glGetIntegerv(GL_STENCIL_FAIL, &value);
  visit.savedStencilFail = static_cast<GLenum>(value);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
  visit.savedStencilPassDepthFail = static_cast<GLenum>(value);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
  visit.savedStencilPassDepthPass = static_cast<GLenum>(value);

  glEnable(GL_STENCIL_TEST);
  // Only this level's bit can be written, and depth writes are off. With the function NEVER and
  // fail op ZERO, the full-screen rectangle below clears the bit everywhere without touching
  // colour or depth.
  glStencilMask(mask);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &visit.savedDepthWriteMask);
  glDepthMask(GL_FALSE);
  glStencilFunc(GL_NEVER, static_cast<GLint>(mask), mask);
  glStencilOp(GL_ZERO, GL_KEEP, GL_KEEP);

  // Clear this layer's bit over the whole screen.
  Director* director = Director::getInstance();
  // With identity model-view and projection matrices, the rectangle from (-1, -1) to (1, 1) covers
  // the whole viewport in clip space.
  director->pushMatrix(Director::MatrixStackKind::MODELVIEW);
  director->loadIdentityMatrix(Director::MatrixStackKind::MODELVIEW);
  director->pushMatrix(Director::MatrixStackKind::PROJECTION);
  director->loadIdentityMatrix(Director::MatrixStackKind::PROJECTION);
  ImmediateDraw::drawSolidRect(Vec2(-1, -1), Vec2(1, 1), Color4F(1, 1, 1, 1));
  director->popMatrix(Director::MatrixStackKind::PROJECTION);
  director->popMatrix(Director::MatrixStackKind::MODELVIEW);

  // The fail op now becomes REPLACE, so wherever the stencil node draws, this bit is set and
  // colour is still not touched.
  glStencilFunc(GL_NEVER, static_cast<GLint>(mask), mask);
  glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
}

// Depth writes return. The children are tested against every bit up to this level, and the stencil
// stays unchanged while they draw.
void Layout::onAfterDrawStencil(VisitGroup& visit) {
  if (visit.stencilRefused) return;
  glDepthMask(visit.savedDepthWriteMask);
  glStencilFunc(GL_EQUAL, static_cast<GLint>(visit.maskLayerLe), visit.maskLayerLe);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// s_layer goes down even for a refused level, to match its unconditional rise in
// onBeforeVisitStencil.
void Layout::onAfterVisitStencil(VisitGroup& visit) {
  if (!visit.stencilRefused) {
    glStencilFunc(visit.savedStencilFunc, visit.savedStencilRef, visit.savedStencilValueMask);
    glStencilOp(visit.savedStencilFail, visit.savedStencilPassDepthFail, visit.savedStencilPassDepthPass);
    glStencilMask(visit.savedStencilWriteMask);
    if (!visit.savedStencilTest) glDisable(GL_STENCIL_TEST);
  }
  --s_layer;
}

// Uses no stencil bits. Before and after commands wrap an ordinary visit, and records are reused
// as in the stencil path.
void Layout::scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (!renderer) return;
  bool made = false;
  VisitGroup& visit = freeRecord(_scissorVisits, *renderer, &made);
  visit.frame = renderer->getFrameToDraw();
  if (made) {
    VisitGroup* record = &visit;
    visit.before.func = [this, record] { onBeforeVisitScissor(*record); };
    visit.after.func = [this, record] { onAfterVisitScissor(*record); };
  }
  visit.before.init(_globalZOrder);
  renderer->addCommand(&visit.before, this);
  ProtectedNode::visit(renderer, parentTransform, parentFlags);
  visit.after.init(_globalZOrder);
  renderer->addCommand(&visit.after, this);
}

void Layout::onBeforeVisitScissor(VisitGroup& visit) {
  // Kept to put back: an outer scissor layout's box and state.
  visit.savedScissorTest = glIsEnabled(GL_SCISSOR_TEST);
  glGetIntegerv(GL_SCISSOR_BOX, visit.savedScissorBox);
  // The box is the world rectangle already cut to any clipping Layout ancestor, so a nested
  // scissor never reaches outside the outer one.
  const Rect clip = getClippingRect();
  glEnable(GL_SCISSOR_TEST);
  // Without a view, the test is enabled with whatever box was set before.
  if (GLViewProtocol* view = Director::getInstance()->getOpenGLViewProtocol()) {
    view->setScissorInPoints(clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
  }
}

// Restores the outer box if scissoring was on before; otherwise turns the test off.
void Layout::onAfterVisitScissor(VisitGroup& visit) {
  if (visit.savedScissorTest) {
    glScissor(visit.savedScissorBox[0], visit.savedScissorBox[1], visit.savedScissorBox[2], visit.savedScissorBox[3]);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

// --- background --------------------------------------------------------------------------

void Layout::removeProtectedChild(Node* child, bool cleanup) {
  RefHold hold(this);
  RefHold heldColor(_colorRender), heldGradient(_gradientRender), heldImage(_backGroundImage);
  Widget::removeProtectedChild(child, cleanup);
  forgetRenderersThatLeft();
}

void Layout::removeAllProtectedChildrenWithCleanup(bool cleanup) {
  RefHold hold(this);
  RefHold heldColor(_colorRender), heldGradient(_gradientRender), heldImage(_backGroundImage);
  Widget::removeAllProtectedChildrenWithCleanup(cleanup);
  forgetRenderersThatLeft();
}

// Clears any background pointer whose node is no longer a protected child. A renderer removed
// through the generic calls therefore leaves no dangling field.
void Layout::forgetRenderersThatLeft() {
  if (_colorRender && !holds(_colorRender, ChildList::PROTECTED)) _colorRender = nullptr;
  if (_gradientRender && !holds(_gradientRender, ChildList::PROTECTED)) _gradientRender = nullptr;
  if (_backGroundImage && !holds(_backGroundImage, ChildList::PROTECTED)) {
    _backGroundImage = nullptr;
    _backGroundImageTextureSize = Size::ZERO;
  }
}

// Both old layers go whatever the new type is. The new layer is built from the stored colours and
// opacity, so values set before the switch still apply. Protected z -2 keeps the colour under the
// image, which sits at -1.
void Layout::setBackGroundColorType(BackGroundColorType type) {
  if (type == _colorType) return;
  RefHold hold(this);  // the old layers' exit callbacks may release it
  if (_colorRender) {
    removeProtectedChild(_colorRender, true);
    _colorRender = nullptr;
  }
  if (_gradientRender) {
    removeProtectedChild(_gradientRender, true);
    _gradientRender = nullptr;
  }
  _colorType = type;
  if (type == BackGroundColorType::SOLID) {
    _colorRender = LayerColor::create();
    _colorRender->setContentSize(_contentSize);
    _colorRender->setOpacity(_colorOpacity);
    _colorRender->setColor(_color);
    addProtectedChild(_colorRender, -2, -1);
  } else if (type == BackGroundColorType::GRADIENT) {
    _gradientRender = LayerGradient::create();
    _gradientRender->setContentSize(_contentSize);
    _gradientRender->setOpacity(_colorOpacity);
    _gradientRender->setStartColor(_startColor);
    _gradientRender->setEndColor(_endColor);
    _gradientRender->setVector(_alongVector);
    addProtectedChild(_gradientRender, -2, -1);
  }
}

// The colour is stored even when no solid layer exists, so a later switch to SOLID uses it.
void Layout::setBackGroundColor(const Color3B& color) {
  _color = color;
  if (_colorRender) _colorRender->setColor(color);
}

void Layout::setBackGroundColor(const Color3B& start, const Color3B& end) {
  _startColor = start;
  _endColor = end;
  if (_gradientRender) {
    _gradientRender->setStartColor(start);
    _gradientRender->setEndColor(end);
  }
}

// Opacity is always stored, but it reaches only the layer matching the current type.
void Layout::setBackGroundColorOpacity(uint8_t opacity) {
  _colorOpacity = opacity;
  if (_colorType == BackGroundColorType::SOLID && _colorRender) _colorRender->setOpacity(opacity);
  if (_colorType == BackGroundColorType::GRADIENT && _gradientRender) _gradientRender->setOpacity(opacity);
}

void Layout::setBackGroundColorVector(const Vec2& vector) {
  _alongVector = vector;
  if (_gradientRender) _gradientRender->setVector(vector);
}

// An absent image makes this a no-op. The texture size is reset together with the pointer.
void Layout::removeBackGroundImage() {
  if (!_backGroundImage) return;
  RefHold hold(this);  // the image's exit callbacks may release it
  removeProtectedChild(_backGroundImage, true);
  _backGroundImage = nullptr;
  _backGroundImageTextureSize = Size::ZERO;
}

// Makes an empty sprite or nine-slice, as the scale-9 flag chooses, and centres it; the texture is
// set afterwards. Callers use it only when no image exists: setBackGroundImageScale9Enabled
// removes the old one first, and setBackGroundImage checks for null.
void Layout::addBackGroundImage() {
  if (_backGroundScale9Enabled) {
    auto* nine = extension::Scale9Sprite::create();
    nine->setPreferredSize(_contentSize);
    _backGroundImage = nine;
  } else {
    _backGroundImage = Sprite::create();
  }
  addProtectedChild(_backGroundImage, -1, -1);
  _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
}

// Rebuilds the image as the other kind and reapplies the stored file and cap insets. If no file
// was ever set, the new image stays blank, because setBackGroundImage ignores an empty name.
void Layout::setBackGroundImageScale9Enabled(bool enabled) {
  if (enabled == _backGroundScale9Enabled) return;
  RefHold hold(this);  // the old image's exit callbacks may release it
  removeBackGroundImage();
  _backGroundScale9Enabled = enabled;
  addBackGroundImage();
  setBackGroundImage(_backGroundImageFileName, _bgImageTexType);
  setBackGroundImageCapInsets(_backGroundImageCapInsets);
}

// An empty name changes nothing. A nine-slice is reinitialised in place, and a plain sprite gets a
// new texture or sprite frame.
void Layout::setBackGroundImage(const std::string& fileName, TextureResType type) {
  if (fileName.empty()) return;
  RefHold hold(this);  // the image's slices' exit callbacks may release it
  if (!_backGroundImage) addBackGroundImage();
  _backGroundImageFileName = fileName;
  _bgImageTexType = type;
  if (auto* nine = dynamic_cast<extension::Scale9Sprite*>(_backGroundImage)) {
    // The old slices' exit hooks may remove or replace the image.
    RefHold holdImage(nine);
    const bool loaded = type == TextureResType::LOCAL ? nine->initWithFileOnly(fileName)
                                                      : nine->initWithSpriteFrameNameOnly(fileName);
    if (!loaded) log("layout: background image \"%s\" does not load", fileName.c_str());
    // If a callback swapped the image, the new one keeps its own settings and this call stops.
    if (_backGroundImage != nine) return;
    nine->setPreferredSize(_contentSize);
    // setPreferredSize may also run slice callbacks that clear the image.
    if (!_backGroundImage) return;
  } else if (auto* sprite = dynamic_cast<Sprite*>(_backGroundImage)) {
    if (type == TextureResType::LOCAL) sprite->setTexture(fileName);
    else sprite->setSpriteFrame(fileName);
  }
  // The loaded texture's size is recorded, and the stored colour and opacity carry over to the new
  // file.
  _backGroundImageTextureSize = _backGroundImage->getContentSize();
  _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
  _backGroundImage->setColor(_backGroundImageColor);
  _backGroundImage->setOpacity(_backGroundImageOpacity);
}

// The insets are stored even for a plain sprite, so a later switch to scale-9 applies them.
void Layout::setBackGroundImageCapInsets(const Rect& capInsets) {
  RefHold hold(this);  // the image's slices' exit callbacks may release it
  _backGroundImageCapInsets = capInsets;
  if (auto* nine = dynamic_cast<extension::Scale9Sprite*>(_backGroundImage)) nine->setCapInsets(capInsets);
}

// --- cloning ---------------------------------------------------------------------------------

Widget* Layout::createCloneInstance() { return Layout::create(); }

// Models that are not a Layout are ignored. The image kind is set before the file so the file
// loads into the right node. The clipping calls end with the model's flag and type, and with one
// stencil node when the type is stencil.
void Layout::copySpecialProperties(Widget* model) {
  auto* layout = dynamic_cast<Layout*>(model);
  if (!layout) return;
  setBackGroundImageScale9Enabled(layout->_backGroundScale9Enabled);
  setBackGroundImage(layout->_backGroundImageFileName, layout->_bgImageTexType);
  setBackGroundImageCapInsets(layout->_backGroundImageCapInsets);
  setBackGroundColorType(layout->_colorType);
  setBackGroundColor(layout->_color);
  setBackGroundColor(layout->_startColor, layout->_endColor);
  setBackGroundColorOpacity(layout->_colorOpacity);
  setBackGroundColorVector(layout->_alongVector);
  setLayoutType(layout->_layoutType);
  setClippingEnabled(layout->_clippingEnabled);
  setClippingType(layout->_clippingType);
  _loopFocus = layout->_loopFocus;
  _passFocusToChild = layout->_passFocusToChild;
}

// --- focus --------------------------------------------------------------------------------------

namespace {
bool isVerticalMove(Widget::FocusDirection d) {
  return d == Widget::FocusDirection::UP || d == Widget::FocusDirection::DOWN;
}
}  // namespace

// True when the widget sits at the end its direction leads to in every enclosing linear layout, up
// to the first parent that is not a Layout. A move across a layout's axis defers to that layout's
// parent, and a relative or other layout stops with false. For example, the last child of a
// horizontal layout moving RIGHT counts only if that layout is itself last for RIGHT in its own
// parent.
bool Layout::isLastInContainers(Widget* widget, FocusDirection direction) const {
  auto* parent = dynamic_cast<Layout*>(widget->getParent());
  if (!parent) return true;
  const ptrdiff_t index = parent->getChildren().getIndex(widget);
  const ptrdiff_t last = static_cast<ptrdiff_t>(parent->getChildren().size()) - 1;
  bool atEdge = false;
  if (parent->getLayoutType() == Type::HORIZONTAL) {
    if (direction == FocusDirection::LEFT) atEdge = index == 0;
    else if (direction == FocusDirection::RIGHT) atEdge = index == last;
    else return isLastInContainers(parent, direction);
  } else if (parent->getLayoutType() == Type::VERTICAL) {
    if (direction == FocusDirection::UP) atEdge = index == 0;
    else if (direction == FocusDirection::DOWN) atEdge = index == last;
    else return isLastInContainers(parent, direction);
  } else {
    return false;
  }
  return atEdge && isLastInContainers(parent, direction);
}

// True when some Layout ancestor loops focus along the move's axis: a horizontal one for LEFT and
// RIGHT, a vertical one for UP and DOWN. The walk stops at the first parent that is not a Layout.
bool Layout::ancestorLoopsFocus(Widget* widget, FocusDirection direction) const {
  for (auto* parent = dynamic_cast<Layout*>(widget->getParent()); parent;
       parent = dynamic_cast<Layout*>(parent->getParent())) {
    if (!parent->isLoopFocus()) continue;
    if (parent->getLayoutType() == Type::HORIZONTAL && !isVerticalMove(direction)) return true;
    if (parent->getLayoutType() == Type::VERTICAL && isVerticalMove(direction)) return true;
  }
  return false;
}

using namespace layoutfocus;

// With no base, or with the layout itself as base, the first focus-enabled child widget wins, or 0
// when there is none. Otherwise the focus-enabled child whose measure from the base's world centre
// is smallest (nearest) or largest wins. Ties keep the earlier child, and 0 is returned when no
// child qualifies.
int Layout::findChildIndex(bool nearest, Widget* base) const {
  if (!base || base == this) {
    for (size_t i = 0; i < _children.size(); ++i) {
      auto* widget = dynamic_cast<Widget*>(_children[i]);
      if (widget && widget->isFocusEnabled()) return static_cast<int>(i);
    }
    return 0;
  }
  const Vec2 from = worldCentre(base);
  int found = 0;
  float best = nearest ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  for (size_t i = 0; i < _children.size(); ++i) {
    auto* widget = dynamic_cast<Widget*>(_children[i]);
    if (!widget || !widget->isFocusEnabled()) continue;
    const float d = measure(widget, from, nearest);
    if (nearest ? d < best : d > best) {
      best = d;
      found = static_cast<int>(i);
    }
  }
  return found;
}

// The direction is ignored; only the base's position counts.
int Layout::findNearestChildWidgetIndex(FocusDirection, Widget* base) const { return findChildIndex(true, base); }

int Layout::findFarthestChildWidgetIndex(FocusDirection, Widget* base) const { return findChildIndex(false, base); }

// Overwrites onPassFocusToChild, so any callback set there is replaced the next time focusChild
// finds both a focused widget and a probe.
void Layout::usePassFocusSearch(bool nearest) {
  if (nearest) {
    onPassFocusToChild = [this](FocusDirection d, Widget* base) { return findNearestChildWidgetIndex(d, base); };
  } else {
    onPassFocusToChild = [this](FocusDirection d, Widget* base) { return findFarthestChildWidgetIndex(d, base); };
  }
}

// When focusableFrom finds nothing from index 0, the layout answers itself. Otherwise nearest or
// farthest search is chosen by comparing the focused widget's centre with the probe's. For
// example, moving LEFT with focus at x 300 and the probe at x 100 picks nearest.
Widget* Layout::focusChild(FocusDirection direction, Widget* current) {
  if (!focusableFrom(_children, 0, 1)) return this;
  Widget* focused = Widget::getCurrentFocusedWidget();
  Widget* probe = firstPlainWidget(_children);
  if (focused && probe) {
    bool nearest = true;
    const Vec2 b = worldCentre(focused);
    const Vec2 c = worldCentre(probe);
    switch (direction) {
      case FocusDirection::LEFT:
        nearest = b.x > c.x;
        break;
      case FocusDirection::RIGHT:
        nearest = !(b.x > c.x);
        break;
      case FocusDirection::UP:
        nearest = b.y < c.y;
        break;
      case FocusDirection::DOWN:
        nearest = b.y > c.y;
        break;
    }
    usePassFocusSearch(nearest);
  }
  // The call runs on a copy, so a callback that reassigns onPassFocusToChild does not destroy the
  // function that is running. Without a callback, the nearest search is used.
  const int index = onPassFocusToChild ? decltype(onPassFocusToChild)(onPassFocusToChild)(direction, focused) : findChildIndex(true, focused);
  return moveFocusTo(direction, current, focusableFrom(_children, index, 1));
}

// A Layout target is not focused itself. It is marked as receiving a pass and asked for its own
// next widget, which may go down further.
Widget* Layout::moveFocusTo(FocusDirection direction, Widget* from, Widget* target) {
  if (auto* layout = dynamic_cast<Layout*>(target)) {
    layout->_isFocusPassing = true;
    return layout->findNextFocusedWidget(direction, layout);
  }
  keptForCaller(target);  // before its focus callback, which may let it go
  dispatchFocusEvent(from, target);
  return target;
}

Widget* Layout::nextFocusable(FocusDirection direction, Widget* current, int step) {
  const auto count = static_cast<ptrdiff_t>(_children.size());
  const ptrdiff_t index = _children.getIndex(current);
  // A current widget outside the list starts at the first child going forward or the last going
  // back. For example, current at index 2 with step -1 tries index 1 first.
  ptrdiff_t next = index < 0 ? (step > 0 ? 0 : count - 1) : index + step;
  // The next child widget, going round when only plain nodes follow; past a
  // widget that takes no focus the walk goes on from that widget, as if it
  // were the current one. Going round meets each child widget once: when
  // none takes focus, the walk ends there.
  Widget* from = current;
  for (ptrdiff_t walked = 0; next >= 0 && next < count; ++walked) {
    Widget* widget = childWidgetFrom(_children, next, step, false);
    if (!widget || walked > count) return current;
    if (widget->isFocusEnabled()) return moveFocusTo(direction, from, widget);
    from = widget;
    next = _children.getIndex(from) + step;
  }
  // At an end, a looping layout wraps to the first focusable child from the far end. With nothing
  // to wrap to, a Layout stays put, and otherwise the focused widget is kept.
  if (_loopFocus) {
    if (Widget* wrapped = focusableFrom(_children, step > 0 ? 0 : count - 1, step)) {
      return moveFocusTo(direction, from, wrapped);
    }
    return dynamic_cast<Layout*>(from) ? from : Widget::getCurrentFocusedWidget();
  }
  // A non-looping layout at the outer edge with no looping ancestor keeps focus where it is.
  // Otherwise the base widget search continues from this layout.
  if (isLastInContainers(from, direction) && !ancestorLoopsFocus(from, direction)) {
    return dynamic_cast<Layout*>(from) ? from : Widget::getCurrentFocusedWidget();
  }
  return Widget::findNextFocusedWidget(direction, this);
}

namespace {

// The layout searches under way (main thread only). Nothing changes focus
// before the answer, so meeting a search again means going round for ever (a
// focused layout passes focus to an empty focus-enabled child layout, which
// hands it back): that search answers the focused widget, announcing nothing.
struct FocusSearch {
  const Layout* layout;
  const Widget* current;
  bool passing;
};
std::vector<FocusSearch> s_focusSearches;

}  // namespace

Widget* Layout::findNextFocusedWidget(FocusDirection direction, Widget* current) {
  RefHold hold(this);  // a focus callback may release it
  RefHold holdCurrent(current);  // the caller's: the pass-focus callback may let it go
  // passing records whether this call takes the passing branch of searchNextFocus, so the same
  // layout and widget in the two modes count as different searches.
  const FocusSearch search{this, current, _isFocusPassing || isFocused()};
  for (const FocusSearch& s : s_focusSearches) {
    if (s.layout == search.layout && s.current == search.current && s.passing == search.passing) {
      _isFocusPassing = false;
      Widget* focused = Widget::getCurrentFocusedWidget();
      return focused ? focused : current;
    }
  }
  // Pushed before the search and popped after it, so the list matches the chain of calls under
  // way.
  s_focusSearches.push_back(search);
  Widget* next = searchNextFocus(direction, current);
  s_focusSearches.pop_back();
  // This layout itself may be the answer; it stays alive for the caller.
  return keptForCaller(next);
}

// A layout that holds or is receiving focus hands it to a child (when _passFocusToChild is set) or
// up to a Layout parent. Otherwise it moves among its own children along its axis.
Widget* Layout::searchNextFocus(FocusDirection direction, Widget* current) {
  if (_isFocusPassing || isFocused()) {
    _isFocusPassing = false;
    if (_passFocusToChild) {
      Widget* w = focusChild(direction, current);
      // Read after the child's focus callback, which may close the panel.
      auto* parent = dynamic_cast<Layout*>(_parent);
      // A Layout result means no plain widget took focus below, so the search goes on in the
      // parent, starting from this layout.
      if (dynamic_cast<Layout*>(w) && parent) {
        parent->_isFocusPassing = true;
        return parent->findNextFocusedWidget(direction, this);
      }
      return w;
    }
    auto* parent = dynamic_cast<Layout*>(_parent);
    if (parent) {
      parent->_isFocusPassing = true;
      return parent->findNextFocusedWidget(direction, this);
    }
    // A focused layout with no Layout parent keeps the focus itself.
    return this;
  }
  // Only a focused widget or a Layout can start a move; anything else comes back unchanged.
  if (!current || (!current->isFocused() && !dynamic_cast<Layout*>(current))) return current;
  const bool vertical = _layoutType == Type::VERTICAL;
  const bool horizontal = _layoutType == Type::HORIZONTAL;
  if (!vertical && !horizontal) return current;
  // along is true when the move runs along this layout's axis: UP and DOWN in a vertical layout,
  // LEFT and RIGHT in a horizontal one.
  const bool along = vertical ? isVerticalMove(direction) : !isVerticalMove(direction);
  if (along) {
    const bool backwards = direction == FocusDirection::UP || direction == FocusDirection::LEFT;
    // UP and LEFT step back through the children, and DOWN and RIGHT step forward.
    return nextFocusable(direction, current, backwards ? -1 : 1);
  }
  // A move across the axis leaves the layout, unless it is already outermost at that edge with no
  // looping ancestor.
  if (isLastInContainers(this, direction) && !ancestorLoopsFocus(this, direction)) return current;
  return Widget::findNextFocusedWidget(direction, this);
}

}  // namespace ui
}  // namespace vane
