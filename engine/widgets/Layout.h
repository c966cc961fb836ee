#pragma once
// The container widget: paints a background (solid colour, gradient and/or
// an image, optionally nine-sliced), clips its children to its rectangle by
// the stencil buffer or the scissor box, arranges its child widgets with a
// layout manager, and moves focus between them.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "engine/gl/GLExtensions.h"
#include "engine/rendering/CustomCommand.h"
#include "engine/rendering/GroupCommand.h"
#include "engine/widgets/LayoutManager.h"
#include "engine/widgets/Widget.h"

namespace vane {

class DrawNode;
class LayerColor;
class LayerGradient;

namespace ui {

class Layout : public Widget, public LayoutProtocol {
 public:
  enum class Type : int { ABSOLUTE = 0, VERTICAL = 1, HORIZONTAL = 2, RELATIVE = 3 };
  enum class ClippingType : int { STENCIL = 0, SCISSOR = 1 };
  enum class BackGroundColorType : int { NONE = 0, SOLID = 1, GRADIENT = 2 };
  enum class TextureResType : int { LOCAL = 0, PLIST = 1 };

  static Layout* create();
  // The object factory's creator.
  static Ref* createInstance();
  // Stencil layers in use right now (-1: none); one bit of the stencil buffer each.
  static int getStencilLayer() { return s_layer; }

  bool init() override;
  std::string description() const override { return "Layout"; }

  void addChild(Node* child) override;
  void addChild(Node* child, int localZOrder) override;
  void addChild(Node* child, int localZOrder, int tag) override;
  void addChild(Node* child, int localZOrder, const std::string& name) override;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildren() override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  // The background renderers' pointers are cleared when those children go.
  void removeProtectedChild(Node* child, bool cleanup = true) override;
  void removeAllProtectedChildrenWithCleanup(bool cleanup) override;
  void onEnter() override;
  void onExit() override;
  void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
  using Node::visit;

  virtual void setClippingEnabled(bool enabled);
  virtual bool isClippingEnabled() const { return _clippingEnabled; }
  void setClippingType(ClippingType type);
  ClippingType getClippingType() const { return _clippingType; }
  virtual void setLayoutType(Type type);
  virtual Type getLayoutType() const { return _layoutType; }
  void requestDoLayout() { _doLayoutDirty = true; }

  // LayoutProtocol.
  Ref* createLayoutManager() override;
  Size getLayoutContentSize() const override { return _contentSize; }
  const Vector<Node*>& getLayoutElements() const override { return _children; }
  void doLayout() override;

  // Background.
  void setBackGroundColorType(BackGroundColorType type);
  BackGroundColorType getBackGroundColorType() const { return _colorType; }
  void setBackGroundColor(const Color3B& color);
  void setBackGroundColor(const Color3B& start, const Color3B& end);
  void setBackGroundColorOpacity(uint8_t opacity);
  void setBackGroundColorVector(const Vec2& vector);
  void setBackGroundImage(const std::string& fileName, TextureResType type = TextureResType::LOCAL);
  void setBackGroundImageScale9Enabled(bool enabled);
  bool isBackGroundImageScale9Enabled() const { return _backGroundScale9Enabled; }
  void setBackGroundImageCapInsets(const Rect& capInsets);
  Node* getBackGroundImage() const { return _backGroundImage; }
  const Size& getBackGroundImageTextureSize() const { return _backGroundImageTextureSize; }
  LayerColor* getColorLayer() const { return _colorRender; }
  LayerGradient* getGradientLayer() const { return _gradientRender; }
  DrawNode* getClippingStencil() const { return _clippingStencil; }
  // The scissor rectangle in world points, cut to the clipping parent's.
  const Rect& getClippingRect();

  // Focus.
  void setLoopFocus(bool loop) { _loopFocus = loop; }
  bool isLoopFocus() const { return _loopFocus; }
  void setPassFocusToChild(bool pass) { _passFocusToChild = pass; }
  bool isPassFocusToChild() const { return _passFocusToChild; }
  Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;
  // Answers the index of the child the focus enters from the given widget:
  // the nearest-child search after init; each entry sets it to the nearest
  // or the farthest search, as the direction asks, before asking it.
  std::function<int(FocusDirection, Widget*)> onPassFocusToChild;

 protected:
  Layout() = default;
  ~Layout() override;

  void onSizeChanged() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;
  void supplyMissingLayoutParameter(Widget* widget);
  void addBackGroundImage();
  void removeBackGroundImage();
  // Clears the renderer pointers whose nodes are no longer protected children.
  void forgetRenderersThatLeft();
  void setStencilClippingSize();
  void stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
  void scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
  struct VisitGroup;
  void onBeforeVisitStencil(VisitGroup& visit);
  void onAfterDrawStencil(VisitGroup& visit);
  void onAfterVisitStencil(VisitGroup& visit);
  void onBeforeVisitScissor(VisitGroup& visit);
  void onAfterVisitScissor(VisitGroup& visit);
  void visitChildrenAndSelf(Renderer* renderer, uint32_t flags);

  // findNextFocusedWidget's search, once it is known not to repeat one under way.
  Widget* searchNextFocus(FocusDirection direction, Widget* current);
  Widget* nextFocusable(FocusDirection direction, Widget* current, int step);
  // A layout target takes the focus into its children; another is announced.
  Widget* moveFocusTo(FocusDirection direction, Widget* from, Widget* target);
  // The child the focus enters: chosen by distance from the focused widget.
  Widget* focusChild(FocusDirection direction, Widget* current);
  // The index of the focus-enabled child widget nearest to (farthest from) base.
  int findChildIndex(bool nearest, Widget* base) const;
  int findNearestChildWidgetIndex(FocusDirection direction, Widget* base) const;
  int findFarthestChildWidgetIndex(FocusDirection direction, Widget* base) const;
  // Sets onPassFocusToChild to the nearest (farthest) child search.
  void usePassFocusSearch(bool nearest);
  bool isLastInContainers(Widget* widget, FocusDirection direction) const;
  bool ancestorLoopsFocus(Widget* widget, FocusDirection direction) const;

  bool _clippingEnabled = false;
  bool _backGroundScale9Enabled = false;
  Node* _backGroundImage = nullptr;
  std::string _backGroundImageFileName;
  Rect _backGroundImageCapInsets;
  BackGroundColorType _colorType = BackGroundColorType::NONE;
  TextureResType _bgImageTexType = TextureResType::LOCAL;
  LayerColor* _colorRender = nullptr;
  LayerGradient* _gradientRender = nullptr;
  Color3B _color = Color3B::WHITE;
  Color3B _startColor = Color3B::WHITE;
  Color3B _endColor = Color3B::WHITE;
  Vec2 _alongVector = Vec2(0, -1);
  uint8_t _colorOpacity = 255;
  Size _backGroundImageTextureSize;
  // Given to the background image each time it is set.
  Color3B _backGroundImageColor = Color3B::WHITE;
  uint8_t _backGroundImageOpacity = 255;
  Type _layoutType = Type::ABSOLUTE;
  ClippingType _clippingType = ClippingType::STENCIL;
  DrawNode* _clippingStencil = nullptr;
  Rect _clippingRect;
  Mat4 _clippingRectTransform;  // the world transform the rectangle was made for
  Layout* _clippingParent = nullptr;
  bool _doLayoutDirty = true;
  bool _clippingRectDirty = true;

  // One record per clipping visit of a frame, with its own commands and
  // what it saved of the GL state: a layout visited into a render texture
  // and then to the screen keeps each visit in a queue of its own, and one
  // visited again from a draw inside its own visit puts back what each
  // visit found.
  struct VisitGroup {
    GroupCommand group;
    uint64_t frame = 0;
    CustomCommand before;
    CustomCommand afterDraw;
    CustomCommand after;
    GLboolean savedStencilTest = GL_FALSE;
    GLuint savedStencilWriteMask = ~0u;
    GLenum savedStencilFunc = GL_ALWAYS;
    GLint savedStencilRef = 0;
    GLuint savedStencilValueMask = ~0u;
    GLenum savedStencilFail = GL_KEEP;
    GLenum savedStencilPassDepthFail = GL_KEEP;
    GLenum savedStencilPassDepthPass = GL_KEEP;
    GLboolean savedDepthWriteMask = GL_TRUE;
    GLuint maskLayerLe = 0;
    bool stencilRefused = false;
    GLboolean savedScissorTest = GL_FALSE;
    GLint savedScissorBox[4] = {0, 0, 0, 0};
  };
  std::deque<VisitGroup> _visitGroups;
  std::deque<VisitGroup> _scissorVisits;

  bool _loopFocus = false;
  bool _passFocusToChild = true;
  bool _isFocusPassing = false;

  static int s_layer;
  static int s_visitDepth;  // stencil levels open in the current visit
  static GLint s_stencilBits;
};

}  // namespace ui
}  // namespace vane
