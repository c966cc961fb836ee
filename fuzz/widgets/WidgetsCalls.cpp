// The widgets target's grammar: the top-level dispatch and the calls of each kind.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "WidgetsInterpreter.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/BMFontConfiguration.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasRegistry.h"
#include "engine/text/FontCharMap.h"
#include "engine/text/FontFNT.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/LabelAtlas.h"
#include "engine/widgets/ArmatureDataManager.h"
#include "engine/widgets/DataReaderHelper.h"
#include "engine/widgets/ObjectFactory.h"

namespace vane {
namespace fuzzwidgets {

namespace {
// The texts include an empty one, one with line breaks, one with spaces between single letters and
// one with non-ASCII bytes.
const char* const kTexts[] = {"", "A", "ABCD", "AB\nCD\n", "A V A B", "AAAA BBBB CCCC DDDD", "\xE2\x82\xAC!", "0123:;"};
// An empty name is included, so names and relative names can be blank.
const char* const kNames[] = {"", "a", "b", "c"};

// A size from a byte: small ones, and now and then one that breaks arithmetic.
float extent(uint8_t byte) {
  // Bytes 0xF0 to 0xFF pick one of the four odd values by their low two bits; every other byte
  // gives byte % 60. For example, 0xF1 gives INFINITY, 0xF3 gives 1e30 and 75 gives 15.
  static const float kOdd[] = {NAN, INFINITY, -5, 1e30f};
  return (byte & 0xF0) == 0xF0 ? kOdd[byte & 3] : static_cast<float>(byte % 60);
}
}  // namespace

// Decodes one call from four bytes starting at `at`, so the caller must leave at least four bytes
// there. It returns how many bytes were consumed: 4, plus the body's size for the two body-taking
// kinds.
size_t Interpreter::call(const std::vector<uint8_t>& code, size_t at) {
  ++_calls;
  const uint8_t op = code[at], a = code[at + 1], b = code[at + 2], c = code[at + 3];
  size_t used = 4;
  // The environment is read only once per process, at the first call.
  static const bool trace = getenv("WIDGETS_TRACE") != nullptr;
  // Each trace line is indented two spaces per level of _depth, so nested bodies show under the
  // call that took them.
  if (trace) std::fprintf(stderr, "widgets: %*s%02x %02x %02x %02x\n", 2 * _depth, "", op, a, b, c);
  // op % 20 picks the kind. Kinds that need an object of a given type do nothing when the pick is
  // null or of another type.
  switch (op % 20) {
    case 0: make(a, b); break;
    case 1: addChild(pick(a), pick(b), c); break;
    case 2:
      if (Node* node = pick(a)) remove(node, b);
      break;
    case 3:
      // Frames are stepped only when _callers is empty; the count is 1 or 2, depending on a's low
      // bit.
      if (_callers.empty()) frames(1 + a % 2);
      break;
    case 4: touch(a, b, c); break;
    case 5:
      if (auto* widget = pickAs<ui::Widget>(a)) widgetCall(widget, b, c);
      break;
    case 6:
      if (auto* layout = pickAs<ui::Layout>(a)) layoutCall(layout, b, c);
      break;
    case 7:
      if (auto* widget = pickAs<ui::Widget>(a)) parameterCall(widget, b, c);
      break;
    case 8:
      if (auto* widget = pickAs<ui::Widget>(a)) focusCall(widget, b, c);
      break;
    case 9:
      if (auto* widget = pickAs<ui::Widget>(a)) keep(widget->clone());
      break;
    case 10:
    case 11: {
      // The next calls, as many as c says, are the body.
      Script script = fuzz::takeBody(code, at + 4, c % 4 + 1);
      // The body's size is added before the node is picked, so its bytes are skipped even when no
      // node is found and the parse stays in step. The body holds c % 4 + 1 calls, between one and
      // four.
      used += script->size();
      Node* node = pick(a);
      if (!node) break;
      // An op of 10 installs the body, with b and its high nibble; an op of 11 hands it to later
      // with b.
      if (op % 20 == 10) install(node, b, script, b >> 4);
      else later(node, script, b);
      break;
    }
    case 12: fuzz::letGo(_objects, a); break;
    case 13:
      if (auto* label = pickAs<Label>(a)) labelSource(label, b, c);
      break;
    case 14:
      if (auto* label = pickAs<Label>(a)) labelCall(label, b, c);
      break;
    case 15:
      if (auto* nine = pickAs<extension::Scale9Sprite>(a)) nineCall(nine, b, c);
      break;
    case 16:
      if (auto* atlas = pickAs<LabelAtlas>(a)) atlasCall(atlas, b, c);
      break;
    case 17: serviceCall(pick(a), b, c); break;
    case 18: editorCall(b, c); break;
    case 19: fontCall(pick(a), b, c); break;
  }
  return used;
}

void Interpreter::addChild(Node* parent, Node* child, uint8_t how) {
  // Refuses a null end, a child that already has a parent, and any Scene as a child.
  if (!parent || !child || child->getParent() || dynamic_cast<Scene*>(child)) return;
  // Climbing from the parent, meeting the child means the child is the parent or one of its
  // ancestors, so the add would form a cycle.
  for (Node* n = parent; n; n = n->getParent()) {
    if (n == child) return;
  }
  // What the engine stops on: a node other than a lone sprite under a batch
  // (a nine-slice's slices, a letter).
  auto* sprite = dynamic_cast<Sprite*>(parent);
  // The parent counts as batched when it is a sprite batch node that is not a Label, or a sprite
  // inside a batch. Labels are excluded because a label is its own first page.
  const bool batched = (dynamic_cast<SpriteBatchNode*>(parent) && !dynamic_cast<Label*>(parent)) ||
                       (sprite && sprite->getBatchNode());
  // Under a batched parent only a Sprite with no children is accepted.
  if (batched && (!dynamic_cast<Sprite*>(child) || !child->getChildren().empty())) return;
  // The high five bits give a signed z order: how = 0xF8 is -8 as int8_t and gives -1, while how =
  // 0x48 gives 9.
  const int z = static_cast<int8_t>(how) >> 3;
  auto* protectedParent = dynamic_cast<ProtectedNode*>(parent);
  // The low two bits pick the overload. A name comes from kNames[how >> 6] and a tag from how & 7.
  // A parent that is not a ProtectedNode gets a plain add with z in place of a protected one.
  switch (how % 4) {
    case 0: parent->addChild(child); break;
    case 1: parent->addChild(child, z, kNames[how >> 6]); break;
    case 2: parent->addChild(child, z, how & 7); break;
    case 3:
      if (protectedParent) protectedParent->addProtectedChild(child, z, how & 7);
      else parent->addChild(child, z);
      break;
  }
}

void Interpreter::remove(Node* node, uint8_t how) {
  // The hold lives until the method returns, so it spans every removal below, including one that
  // takes the node from its parent.
  RefHold hold(node);
  // how % 6 picks the removal; bit 8 is the cleanup flag for kinds 0, 1 and 4.
  switch (how % 6) {
    case 0: node->removeFromParentAndCleanup(how & 8); break;
    case 1: node->removeAllChildrenWithCleanup(how & 8); break;
    case 2:
      if (auto* layout = dynamic_cast<ui::Layout*>(node)) layout->removeAllChildren();
      break;
    case 3:
      // For protected children, bit 8 removes them all, with bit 16 as cleanup. Otherwise the
      // child tagged how >> 5 (0 to 7) is removed, or, failing that, the first protected child.
      if (auto* p = dynamic_cast<ProtectedNode*>(node)) {
        if (how & 8) p->removeAllProtectedChildrenWithCleanup(how & 16);
        else if (Node* child = p->getProtectedChildByTag(how >> 5)) p->removeProtectedChild(child, how & 16);
        else if (!p->getProtectedChildren().empty()) p->removeProtectedChild(p->getProtectedChildren().at(0));
      }
      break;
    case 4:
      if (Node* parent = node->getParent()) {
        // The parent is held as well while it removes the node.
        RefHold holdParent(parent);
        parent->removeChild(node, how & 8);
      }
      break;
    case 5:
      // What a visit or an inspector asks of any node (a label's page too).
      node->sortAllChildren();
      (void)node->getBoundingBox();
      (void)node->description();
      break;
  }
}

void Interpreter::widgetCall(ui::Widget* widget, uint8_t what, uint8_t arg) {
  RefHold hold(widget);
  // The fractions come from arg: arg % 5 / 4 is one of 0, 0.25, 0.5, 0.75 or 1, and arg % 3 / 2 is
  // one of 0, 0.5 or 1. For example, arg = 7 gives (0.5, 0.5).
  const Vec2 share(static_cast<float>(arg % 5) / 4, static_cast<float>(arg % 3) / 2);
  switch (what % 20) {
    case 0: widget->setEnabled(arg & 1); break;
    case 1: widget->setTouchEnabled(arg & 1); break;
    case 2: widget->setBright(arg & 1); break;
    case 3: widget->setHighlighted(arg & 1); break;
    case 4: arg & 2 ? widget->setFlippedY(arg & 1) : widget->setFlippedX(arg & 1); break;
    case 5: widget->setSizePercent(share); break;
    case 6: widget->setSizeType(static_cast<ui::Widget::SizeType>(arg & 1)); break;
    case 7: widget->setPositionPercent(share); break;
    case 8: widget->setPositionType(static_cast<ui::Widget::PositionType>(arg & 1)); break;
    case 9: widget->ignoreContentAdaptWithSize(arg & 1); break;
    // Sizes from extent may be NaN, infinite, negative or very large.
    case 10: widget->setSize(Size(extent(arg), extent(arg >> 1))); break;
    case 11: widget->setContentSize(Size(extent(arg), extent(arg * 3))); break;
    // Both coordinates wrap into the window's extent.
    case 12: widget->setPosition(Vec2(arg % fuzz::Stage::kWindow, (arg * 5) % fuzz::Stage::kWindow)); break;
    case 13: widget->setFocusEnabled(arg & 1); break;
    case 14: widget->setFocused(arg & 1); break;
    case 15: widget->updateSizeAndPosition(Size(extent(arg), extent(arg >> 2))); break;
    // The point comes from arg: arg = 200 gives (8, 50).
    case 16: (void)widget->isClippingParentContainsPoint(Vec2(arg % 64, arg / 4)); break;
    case 17: (void)widget->hitTest(Vec2(arg % 64, arg / 4)); break;
    case 18: widget->setName(kNames[arg % 4]); break;
    case 19: {
      // What a game's inspector reads; the answers must hold together.
      const bool flipped = widget->isFlippedX() || widget->isFlippedY();
      (void)flipped;
      // The left boundary must not lie right of the right one, unless the width is NaN or
      // negative. Those are the two widths extent can produce for which the order cannot hold.
      check(widget->getLeftBoundary() <= widget->getRightBoundary() || std::isnan(widget->getContentSize().width) ||
                widget->getContentSize().width < 0,
            "a widget's left boundary lies right of its right one");
      (void)widget->getBottomBoundary();
      (void)widget->getTopBoundary();
      (void)widget->getLayoutSize();
      (void)widget->getVirtualRenderer();
      (void)widget->getVirtualRendererSize();
      (void)widget->description();
      if (widget->isBright()) check(widget->getBrightStyle() != ui::Widget::BrightStyle::NONE, "a bright widget has a style");
      (void)widget->isHighlighted();
      (void)widget->getSizePercent();
      (void)widget->getSizeType();
      (void)widget->getPositionPercent();
      (void)widget->getPositionType();
      (void)widget->getCustomSize();
      (void)widget->isIgnoreContentAdaptWithSize();
      (void)widget->isAffectedByClipping();
      (void)widget->getTouchBeganPosition();
      (void)widget->getTouchMovePosition();
      (void)widget->getTouchEndPosition();
      (void)widget->getWidgetParent();
      break;
    }
  }
}

void Interpreter::layoutCall(ui::Layout* layout, uint8_t what, uint8_t arg) {
  RefHold hold(layout);
  // For example, arg = 100 gives (100, 155, 50).
  const Color3B colour(arg, 255 - arg, arg / 2);
  switch (what % 18) {
    case 0: layout->setLayoutType(static_cast<ui::Layout::Type>(arg % 4)); break;
    case 1: layout->setClippingEnabled(arg & 1); break;
    case 2: layout->setClippingType(static_cast<ui::Layout::ClippingType>(arg & 1)); break;
    case 3: layout->setBackGroundColorType(static_cast<ui::Layout::BackGroundColorType>(arg % 3)); break;
    case 4: layout->setBackGroundColor(colour); break;
    case 5: layout->setBackGroundColor(colour, Color3B(0, arg, 0)); break;
    case 6: layout->setBackGroundColorOpacity(arg); break;
    case 7: layout->setBackGroundColorVector(Vec2(arg & 1 ? 1 : 0, arg & 2 ? -1 : 0)); break;
    case 8: {
      static const char* const kFiles[] = {"", "cell", "absent.png", nullptr};
      // Index 3 is null and falls back to _png.
      const std::string file = kFiles[arg % 4] ? kFiles[arg % 4] : _png;
      // The resource type is 1 only for "cell" and 0 for every other file.
      layout->setBackGroundImage(file, static_cast<ui::Layout::TextureResType>(file == "cell"));
      break;
    }
    case 9: layout->setBackGroundImageScale9Enabled(arg & 1); break;
    // The cap-inset width and height come from extent, so they may be odd values.
    case 10: layout->setBackGroundImageCapInsets(Rect(arg % 8, arg % 5, extent(arg), extent(arg >> 3))); break;
    case 11: layout->setLoopFocus(arg & 1); break;
    case 12: layout->setPassFocusToChild(arg & 1); break;
    case 13:
      layout->requestDoLayout();
      layout->doLayout();
      break;
    case 14: (void)layout->getClippingRect(); break;
    case 15:
      // The background's renderers become objects of the input: bodies reach their layout as F1.
      if (arg % 3 == 0) keep(layout->getBackGroundImage());
      if (arg % 3 == 1) keep(layout->getColorLayer());
      if (arg % 3 == 2) keep(layout->getGradientLayer());
      break;
    case 16: {
      (void)layout->getBackGroundImageTextureSize();
      (void)layout->isBackGroundImageScale9Enabled();
      (void)layout->getBackGroundColorType();
      (void)layout->getClippingType();
      (void)layout->getClippingStencil();
      (void)layout->isLoopFocus();
      (void)layout->isPassFocusToChild();
      (void)layout->getLayoutType();
      (void)layout->description();
      (void)layout->getLayoutContentSize();
      (void)layout->getLayoutElements();
      if (Ref* manager = layout->createLayoutManager()) (void)manager;
      break;
    }
    // The factory is asked for "Layout" or "Absent". The result is cast to Node and is null when
    // nothing was made or it is not a node.
    case 17: keep(dynamic_cast<Node*>(ObjectFactory::getInstance()->createObject(arg & 1 ? "Layout" : "Absent"))); break;
  }
}

void Interpreter::parameterCall(ui::Widget* widget, uint8_t what, uint8_t arg) {
  RefHold hold(widget);
  // The top margin comes from extent, so it may be odd; the other three are small remainders.
  const ui::Margin margin(arg % 7, arg % 5, extent(arg), arg % 3);
  switch (what % 5) {
    case 0: {
      auto* parameter = ui::LinearLayoutParameter::create();
      parameter->setGravity(arg % 8);
      parameter->setMargin(margin);
      widget->setLayoutParameter(parameter);
      break;
    }
    case 1: {
      auto* parameter = ui::RelativeLayoutParameter::create();
      // The alignment ranges over 0 to 22. The names are picked from kNames and may be empty.
      parameter->setAlign(arg % 23);
      parameter->setRelativeName(kNames[arg % 4]);
      parameter->setRelativeToWidgetName(kNames[(arg >> 2) % 4]);
      parameter->setMargin(margin);
      widget->setLayoutParameter(parameter);
      break;
    }
    case 2: {
      auto* parameter = ui::LayoutParameter::create();
      parameter->setMargin(margin);
      widget->setLayoutParameter(parameter);
      break;
    }
    case 3:
      if (ui::LayoutParameter* parameter = widget->getLayoutParameter()) {
        // A clone answers the same values.
        ui::LayoutParameter* copy = parameter->clone();
        check(copy->getLayoutType() == parameter->getLayoutType() && copy->getMargin() == parameter->getMargin(),
              "a layout parameter's clone differs");
        auto* relative = dynamic_cast<ui::RelativeLayoutParameter*>(parameter);
        if (auto* r = dynamic_cast<ui::RelativeLayoutParameter*>(copy)) {
          check(r->getAlign() == relative->getAlign() && r->getRelativeName() == relative->getRelativeName() &&
                    r->getRelativeToWidgetName() == relative->getRelativeToWidgetName(),
                "a relative parameter's clone differs");
          // Flipping the placed flag on the copy alone tests that the copy is separate from its
          // original.
          r->setPlaced(!r->isPlaced());
        }
        if (auto* l = dynamic_cast<ui::LinearLayoutParameter*>(copy)) (void)l->getGravity();
        // An odd arg replaces the widget's parameter with the copy.
        if (arg & 1) widget->setLayoutParameter(copy);
      }
      break;
    case 4: (void)widget->getLayoutParameter(static_cast<ui::LayoutParameter::Type>(arg % 3)); break;
  }
}

void Interpreter::focusCall(ui::Widget* widget, uint8_t what, uint8_t arg) {
  RefHold hold(widget);
  // The direction comes from what % 4, and the kind of focus call from (what >> 2) % 3.
  const auto direction = static_cast<ui::Widget::FocusDirection>(what % 4);
  switch ((what >> 2) % 3) {
    case 0: (void)widget->findNextFocusedWidget(direction, pickWidget(arg)); break;
    case 1: (void)widget->findNextFocusedWidget(direction, widget); break;
    // When arg's high bit is set, the widget losing focus is passed as null.
    case 2: widget->dispatchFocusEvent(arg & 0x80 ? nullptr : widget, pickWidget(arg)); break;
  }
}

void Interpreter::labelSource(Label* label, uint8_t what, uint8_t arg) {
  RefHold hold(label);
  switch (what % 12) {
    // The font size is 160 to 223 when arg's high bit is set, and 8 to 31 otherwise.
    case 0: label->setTTFConfig(TTFConfig(_ttf, arg & 0x80 ? 160 + arg % 64 : 8 + arg % 24)); break;  // large: pages
    case 1: label->setTTFConfig(TTFConfig(_ttf, 10, GlyphCollection::NEHE)); break;
    case 2: label->setTTFConfig(TTFConfig(_ttf, 10, GlyphCollection::ASCII, nullptr, false, arg % 3)); break;
    // A custom glyph set limited to "ABCD", with the distance-field switch taken from arg's low
    // bit.
    case 3: label->setTTFConfig(TTFConfig(_ttf, 10, GlyphCollection::CUSTOM, "ABCD", arg & 1)); break;
    case 4: label->setBMFontFilePath(_fnt, Vec2(arg % 3, 0)); break;
    case 5: label->setBMFontFilePath(_fntTwo); break;
    // A missing file, or an image given as a bitmap-font file.
    case 6: label->setBMFontFilePath(arg & 1 ? "absent.fnt" : _png); break;
    case 7: label->setCharMapFromFile(_png, 8, 8 + arg % 3, '0'); break;
    case 8: label->setCharMapFromPlist(arg & 1 ? _plist : "absent.plist"); break;
    // When arg & 2 is set the texture is null; an item height of arg % 9 may be 0.
    case 9: label->setCharMapFromTexture(arg & 2 ? nullptr : _texture, 8, arg % 9, '0'); break;
    case 10:
      label->setSystemFontName(arg & 1 ? "Sans" : "Serif");
      label->setSystemFontSize(arg & 2 ? extent(arg) : 10);
      break;
    // Combines a missing font file with a size of 0 or 12.
    case 11: label->setTTFConfig(TTFConfig(arg & 1 ? "absent.ttf" : _ttf, arg & 2 ? 0 : 12)); break;
  }
}

void Interpreter::labelCall(Label* label, uint8_t what, uint8_t arg) {
  RefHold hold(label);
  // The alpha is always at least 0x80 because of the OR.
  const Color4B colour(arg, 200, 255 - arg, arg | 0x80);
  switch (what % 18) {
    case 0: label->setString(kTexts[arg % 8]); break;
    // A width of 0 when arg % 4 is 0, otherwise arg % 60. For example, arg = 4 gives 0 and arg =
    // 61 gives 1.
    case 1: label->setMaxLineWidth(arg % 4 == 0 ? 0u : arg % 60); break;
    case 2: label->setHorizontalAlignment(static_cast<TextHAlignment>(arg % 3)); break;
    case 3: label->enableShadow(colour, Size(arg % 5, -(arg % 3)), arg); break;
    // A signed byte modulo 4 gives -3 to 3, so arg = 0xFF asks for an outline size of -1.
    case 4: label->enableOutline(colour, static_cast<int8_t>(arg) % 4); break;
    case 5:
      // A glow renders every glyph of a preloaded set as a distance field,
      // most of a second under the sanitizers: only when the input asks.
      if (label->getLabelType() == Label::LabelType::TTF && !(arg & 0x40) &&
          label->getTTFConfig().glyphs != GlyphCollection::DYNAMIC && !label->getTTFConfig().distanceFieldEnabled) {
        TTFConfig config = label->getTTFConfig();
        config.glyphs = GlyphCollection::DYNAMIC;
        label->setTTFConfig(config);
      }
      label->enableGlow(colour);
      break;
    case 6: label->disableEffect(); break;
    case 7: label->setTextColor(colour); break;
    case 8: {
      FontDefinition definition;
      definition.shadow.shadowEnabled = arg & 1;
      // The shadow opacity becomes NaN when arg & 2 is set.
      definition.shadow.shadowOpacity = arg & 2 ? NAN : 0.5f;
      definition.shadow.shadowBlur = extent(arg);
      definition.shadow.shadowOffset = Size(2, -2);
      label->setFontDefinition(definition);
      break;
    }
    // The letter index, a signed byte modulo 24, ranges over -23 to 23, so it can be negative or
    // past the string.
    case 9: keep(label->getLetter(static_cast<int8_t>(arg) % 24)); break;
    case 10:
      switch (arg % 4) {
        // The scale arg / 64 ranges from 0 up to just under 4; a scale of 0 is possible.
        case 0: label->setScale(arg / 64.0f); break;
        case 1: label->setScaleX(2); break;
        case 2: label->setScaleY(0.5f); break;
        case 3: label->setScale(1, arg / 32.0f); break;
      }
      break;
    case 11: label->setOpacityModifyRGB(arg & 1); break;
    case 12: label->setBlendFunc(arg & 1 ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_PREMULTIPLIED); break;
    case 13: {
      const int length = label->getStringLength();
      const int lines = label->getStringNumLines();
      // Neither the character count nor the line count may come back negative.
      check(length >= 0 && lines >= 0, "a label answers a negative count");
      (void)label->getBoundingBox();
      (void)label->description();
      (void)label->getScaleX();
      (void)label->getScaleY();
      (void)label->getString();
      (void)label->getTTFConfig();
      (void)label->getSystemFontName();
      (void)label->getSystemFontSize();
      (void)label->isOpacityModifyRGB();
      (void)label->getLabelEffect();
      (void)label->getEffectColor();
      (void)label->getTextColor();
      (void)label->getMaxLineWidth();
      (void)label->getHorizontalAlignment();
      (void)label->getCommonLineHeight();
      (void)label->isShadowEnabled();
      // Its last page becomes an object of the input.
      if (arg & 1) keep(label->getBatchNodes().back() == label ? nullptr : label->getBatchNodes().back());
      break;
    }
    case 14: label->setColor(Color3B(arg, arg, 255)); break;
    case 15: label->setOpacity(arg); break;
    case 16: label->updateContent(); break;
    case 17:
      // A letter or page taken out by the caller.
      if (!label->getBatchNodes().empty()) {
        // Both the page and its child are picked modulo their counts, so any byte names a valid
        // one.
        SpriteBatchNode* batch = label->getBatchNodes()[arg % label->getBatchNodes().size()];
        if (!batch->getChildren().empty()) {
          Node* child = batch->getChildren().at(arg % batch->getChildren().size());
          RefHold holdChild(child);
          // The child is held while its page removes it; arg's low bit is the cleanup flag.
          batch->removeChild(child, arg & 1);
        }
      }
      break;
  }
}

void Interpreter::nineCall(extension::Scale9Sprite* nine, uint8_t what, uint8_t arg) {
  RefHold hold(nine);
  switch (what % 16) {
    case 0: nine->setPreferredSize(Size(extent(arg), extent(arg >> 2))); break;
    case 1: nine->setCapInsets(Rect(arg % 6, arg % 4, extent(arg), arg % 9)); break;
    case 2: nine->setInsetLeft(extent(arg)); break;
    case 3: nine->setInsetTop(extent(arg)); break;
    case 4: nine->setInsetRight(extent(arg)); break;
    case 5: nine->setInsetBottom(extent(arg)); break;
    case 6: nine->setOpacity(arg); break;
    case 7: nine->setColor(Color3B(arg, 0, 255 - arg)); break;
    case 8: nine->setOpacityModifyRGB(arg & 1); break;
    case 9: nine->initWithSpriteFrameNameOnly(arg & 1 ? "cell" : "absent"); break;
    case 10: nine->initWithSpriteFrameOnly(SpriteFrameCache::getInstance()->getSpriteFrameByName("cell")); break;
    case 11: {
      // A fresh batch is built on _texture; when arg & 4 is set, null is passed instead.
      auto* batch = SpriteBatchNode::createWithTexture(_texture, 9);
      // The source rectangle is 16 to 23 wide; arg's low bit is passed as the third argument.
      nine->updateWithBatchNode(arg & 4 ? nullptr : batch, Rect(0, 0, 16 + arg % 8, 16), arg & 1,
                                Rect(arg % 5, 2, 4, 4));
      break;
    }
    case 12: nine->initWithBatchNodeUnrotated(SpriteBatchNode::createWithTexture(_texture, 9), Rect(0, 0, 20, 20), Rect()); break;
    case 13: nine->setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(arg & 1 ? "cell" : "absent")); break;
    case 14: nine->initWithFileCapInsets(Rect(1, 1, 2, 2), arg & 1 ? _png : "absent.png"); break;
    case 15: {
      (void)nine->getOriginalSize();
      (void)nine->getPreferredSize();
      (void)nine->getCapInsets();
      (void)nine->getInsetLeft();
      (void)nine->getInsetTop();
      (void)nine->getInsetRight();
      (void)nine->getInsetBottom();
      (void)nine->isOpacityModifyRGB();
      (void)nine->getCapInsetsInternal();
      // A slice becomes an object of the input: bodies reach the nine-slice as F1's parent.
      if (SpriteBatchNode* batch = nine->getBatchNode()) {
        // Its children are ordinary ones: a caller may take the batch out with
        // them, and, holding it, give it to another node until the next rebuild.
        const bool held = std::find(_objects.begin(), _objects.end(), batch) != _objects.end();
        // A nine-slice's batch must be its own child, detached, or kept in _objects and so free
        // for the input to reparent.
        check(batch->getParent() == nine || !batch->getParent() || held,
              "a nine-slice's batch is its own child, taken out, or given away by the input");
        // The slice index is arg % 9, so it is always one of nine slices.
        keep(nine->getSlice(arg % 9));
        // Bit 4 keeps the batch as an object too; bit 2 adds a plain sprite of _texture to the
        // batch.
        if (arg & 4) keep(batch);
        // A caller's sprite in the batch takes the colour cascades too.
        if (arg & 2) batch->addChild(Sprite::createWithTexture(_texture));
      }
      break;
    }
  }
}

void Interpreter::atlasCall(LabelAtlas* atlas, uint8_t what, uint8_t arg) {
  RefHold hold(atlas);
  switch (what % 4) {
    case 0: atlas->setString(kTexts[arg % 8]); break;
    // The texture is null for even args. The item width arg % 10 may be 0.
    case 1: atlas->initWithString(kTexts[arg % 8], arg & 1 ? _texture : nullptr, arg % 10, 8, '0'); break;
    case 2: atlas->setColor(Color3B(arg, 1, 2)); break;
    case 3:
      atlas->setOpacity(arg);
      (void)atlas->description();
      (void)atlas->getString();
      break;
  }
}

void Interpreter::serviceCall(Node* node, uint8_t what, uint8_t arg) {
  Director* director = Director::getInstance();
  EventDispatcher* dispatcher = director->getEventDispatcher();
  switch (what % 6) {
    case 0:
      // arg's low bit is passed as the second argument of each of the three target-wide listener
      // calls.
      if (node) dispatcher->removeEventListenersForTarget(node, arg & 1);
      break;
    case 1:
      if (node) dispatcher->pauseEventListenersForTarget(node, arg & 1);
      break;
    case 2:
      if (node) dispatcher->resumeEventListenersForTarget(node, arg & 1);
      break;
    case 3:
      // The font's textures were purged: its labels rebuild.
      if (auto* label = dynamic_cast<Label*>(node)) dispatcher->dispatchCustomEvent(Label::kPurgeTexturesEvent, label->getFontAtlas());
      break;
    case 4:
      // The running scene replaced by a fresh one or the first one; bodies may do it too.
      if (arg & 1) {
        director->replaceScene(Scene::create());
      } else if (director->getRunningScene() != _stage.scene()) {
        director->replaceScene(_stage.scene());
      }
      break;
    case 5: arg & 1 ? director->pause() : director->resume(); break;
  }
}

void Interpreter::editorCall(uint8_t what, uint8_t arg) {
  using namespace editordata;
  // For example, arg = 6 gives the file "b" and the name "na"; every name starts with "n".
  const std::string file = kNames[arg % 4];
  const std::string name = std::string("n") + kNames[(arg >> 2) % 4];
  switch (what % 10) {
    case 0:
      if (ArmatureDataManager* m = ArmatureDataManager::getInstance()) {
        // Each record is created, autoreleased and handed to the manager, so it reaches zero once
        // the manager lets go and the pool is drained.
        auto* data = new ArmatureData(name);
        data->autorelease();
        m->addArmatureData(name, data, file);
      }
      break;
    case 1:
      if (ArmatureDataManager* m = ArmatureDataManager::getInstance()) {
        auto* data = new AnimationData(name);
        data->autorelease();
        m->addAnimationData(name, data, file);
        auto* texture = new TextureData(name);
        texture->autorelease();
        m->addTextureData(name, texture, file);
      }
      break;
    case 2:
      if (ArmatureDataManager* m = ArmatureDataManager::getInstance()) m->addSpriteFrameFile(name + ".plist", file);
      break;
    case 3:
      // Only the adding kinds use getInstance; the removing and reading kinds use peekInstance.
      if (ArmatureDataManager* m = ArmatureDataManager::peekInstance()) {
        m->removeArmatureFileInfo(file);
        // Once a file's information is removed, looking up that file must give no record.
        check(m->getRelativeData(file) == nullptr, "a removed configuration file keeps its record");
      }
      break;
    case 4:
      if (ArmatureDataManager* m = ArmatureDataManager::peekInstance()) {
        (void)m->getArmatureData(name);
        (void)m->getAnimationData(name);
        (void)m->getTextureData(name);
        (void)m->getArmatureDatas();
        (void)m->getAnimationDatas();
        (void)m->getTextureDatas();
        (void)m->getRelativeDataCount();
        if (arg & 1) m->init();
      }
      break;
    // The manager may be destroyed at any point in an input, so the later kinds have to cope
    // without one.
    case 5: ArmatureDataManager::destroyInstance(); break;
    case 6: DataReaderHelper::addConfigFile(file); break;
    case 7:
      DataReaderHelper::getInstance()->removeConfigFile(file);
      (void)DataReaderHelper::getConfigFileList();
      break;
    case 8: DataReaderHelper::purge(); break;
    case 9: {
      BaseData from, to, diff;
      from.skewX = arg / 10.0f;
      to.skewX = -(arg / 7.0f);
      to.setColor(Color4B(arg, 1, 2, 3));
      // diff starts as a copy of from, then subtract works on from and to, with arg's low bit as
      // the third argument.
      diff.copy(&from);
      diff.subtract(&from, &to, arg & 1);
      (void)diff.getColor();
      (void)ObjectFactory::getInstance()->isRegistered("Layout");
      (void)ObjectFactory::getInstance()->size();
      break;
    }
  }
}

void Interpreter::fontCall(Node* node, uint8_t what, uint8_t arg) {
  auto* label = dynamic_cast<Label*>(node);
  // atlas is null when the node is not a label or the label has no atlas.
  FontAtlas* atlas = label ? label->getFontAtlas() : nullptr;
  switch (what % 6) {
    case 0:
      if (atlas) {
        check(!FontAtlasRegistry::nameOf(atlas).empty(), "a label's atlas is kept by the registry");
        (void)atlas->getLetterDefinitionCount();
        (void)atlas->getPenX();
        (void)atlas->getPenY();
        (void)atlas->getCurrentPage();
        if (Font* font = atlas->getFont()) {
          (void)font->getFontMaxHeight();
          (void)font->getFontAscender();
          (void)font->getOutlineSize();
          (void)font->isDistanceFieldEnabled();
          (void)font->getGlyphCollectionText();
          int w = 0, h = 0, advance = 0;
          Rect rect;
          (void)font->getGlyphBitmap(u'A' + arg % 4, w, h, rect, advance);
          if (auto* fnt = dynamic_cast<FontFNT*>(font)) {
            (void)fnt->getImageOffset();
            if (BMFontConfiguration* c = fnt->getConfiguration()) {
              (void)c->getPadding();
              (void)c->hasKernings();
              (void)c->getKerningCount();
              (void)c->description();
            }
          }
          if (auto* map = dynamic_cast<FontCharMap*>(font)) {
            (void)map->getTexture();
            (void)map->getItemWidth();
            (void)map->getItemHeight();
            (void)map->getStartChar();
          }
          if (auto* ttf = dynamic_cast<FontFreeType*>(font)) {
            (void)ttf->getFontName();
            (void)ttf->getOutlineWidth();
          }
        }
      }
      break;
    case 1:
      // A second user of the label's atlas takes it and gives it back.
      if (FontAtlas* shared = FontAtlasRegistry::getFontAtlasCharMapTexture(_texture, 8, 8 + arg % 2, '0')) {
        check(FontAtlasRegistry::releaseFontAtlas(shared), "the registry takes back what it handed out");
      }
      break;
    case 2:
      (void)FontAtlasRegistry::generateFontName(_ttf, arg, static_cast<GlyphCollection>(arg % 4), arg & 1);
      (void)FontAtlasRegistry::getAtlasCount();
      // The library ends only when no font lives.
      check(FontFreeType::shutdownFreeType() == (FontFreeType::liveFontCount() == 0),
            "the font library ends iff no font lives");
      (void)BMFontConfiguration::getCacheSize();
      break;
    case 3: FontFNT::purgeCachedData(); break;
    case 4: BMFontConfiguration::purgeCache(); break;
    // Releasing a null atlas must report failure.
    case 5: check(!FontAtlasRegistry::releaseFontAtlas(nullptr), "the registry takes back a null atlas"); break;
  }
}

}  // namespace fuzzwidgets
}  // namespace vane
