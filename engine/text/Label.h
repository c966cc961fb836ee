#pragma once
// The engine's text node. Its letters come from a font atlas and are drawn as
// quads of sprite batch nodes, one per atlas page (the label itself is page
// 0's); one reused sprite writes every quad, and letter sprites exist only
// when asked for through getLetter. Content rebuilds lazily: a change marks the
// label dirty and the next visit, size query or getLetter lays it out again.
#include <string>
#include <vector>

#include "engine/foundation/Color.h"
#include "engine/rendering/CustomCommand.h"
#include "engine/rendering/FontDefinition.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/LabelProtocol.h"
#include "engine/text/LabelTextLayout.h"
#include "engine/text/TTFConfig.h"

namespace vane {

class FontAtlas;
class Sprite;

enum class LabelEffect : int { NORMAL = 0, OUTLINE = 1, SHADOW = 2, GLOW = 3 };

class Label : public SpriteBatchNode, public LabelProtocol {
 public:
  enum class LabelType : int { TTF = 0, BMFONT = 1, CHARMAP = 2, STRING_TEXTURE = 3 };
  using LetterInfo = LabelLetterInfo;

  static constexpr const char* kPurgeTexturesEvent = "__vn_FontAtlasPurgeTextures";

  // Autoreleased, or null when the font cannot be loaded.
  static Label* createWithBMFont(const std::string& fontFile, const std::string& text,
                                 const TextHAlignment& alignment = TextHAlignment::LEFT, int maxLineWidth = 0,
                                 const Vec2& imageOffset = Vec2(0, 0));

  Label(FontAtlas* atlas = nullptr, TextHAlignment hAlignment = TextHAlignment::LEFT,
        TextVAlignment vAlignment = TextVAlignment::TOP, bool useDistanceField = false, bool useA8Shader = false);
  ~Label() override;

  virtual bool setTTFConfig(const TTFConfig& config);
  virtual const TTFConfig& getTTFConfig() const { return _fontConfig; }
  virtual bool setBMFontFilePath(const std::string& path, const Vec2& imageOffset = Vec2(0, 0));
  virtual bool setCharMapFromFile(const std::string& image, int itemWidth, int itemHeight, int startChar);
  virtual bool setCharMapFromTexture(Texture2D* texture, int itemWidth, int itemHeight, int startChar);
  virtual bool setCharMapFromPlist(const std::string& plist);
  virtual void setSystemFontName(const std::string& name);
  virtual const std::string& getSystemFontName() const { return _systemFont; }
  virtual void setSystemFontSize(float size);
  virtual float getSystemFontSize() const { return _systemFontSize; }
  void setString(const std::string& text) override;
  const std::string& getString() const override { return _originalUTF8String; }
  virtual void setTextColor(const Color4B& color);
  virtual void enableShadow(const Color4B& color = Color4B::BLACK, const Size& offset = Size(2, -2),
                            int blurRadius = 0);
  virtual void enableOutline(const Color4B& color, int outlineSize = -1);
  virtual void enableGlow(const Color4B& color);
  virtual void disableEffect();
  virtual void updateContent();
  // The sprite of one letter, made on first request; null for line breaks,
  // letters without a definition and indices past the text.
  virtual Sprite* getLetter(int index);
  virtual void setFontDefinition(const FontDefinition& definition);
  virtual void setFontAtlas(FontAtlas* atlas, bool distanceField = false, bool useA8Shader = false);
  virtual void alignText();
  virtual void updateShaderProgram();

  std::string description() const override;
  void setScaleX(float scaleX) override;
  float getScaleX() const override;
  void setScaleY(float scaleY) override;
  float getScaleY() const override;
  void setScale(float scale) override;
  void setScale(float scaleX, float scaleY) override;
  const Size& getContentSize() const override;
  // Children cannot be added to a label, through any of the overloads: its
  // children are its own pages and letters.
  void addChild(Node* child, int localZOrder, int tag) override;
  void addChild(Node* child, int localZOrder, const std::string& name) override;
  using SpriteBatchNode::addChild;
  // A removed page batch, text sprite or shadow is forgotten with it.
  void removeChild(Node* child, bool cleanup = true) override;
  // Takes the pages, letter sprites and text sprite with the other children
  // (and the letters' quads with them); the text is laid out again.
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void sortAllChildren() override {}
  void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
  void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
  using Node::visit;
  Rect getBoundingBox() const override;
  void updateDisplayedOpacity(uint8_t parentOpacity) override;
  void updateDisplayedColor(const Color3B& parentColor) override;
  void setOpacityModifyRGB(bool modify) override;
  bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }
  void updateColor() override;
  void setBlendFunc(const BlendFunc& blendFunc) override;

  LabelType getLabelType() const { return _currentLabelType; }
  FontAtlas* getFontAtlas() const { return _fontAtlas; }
  LabelEffect getLabelEffect() const { return _currLabelEffect; }
  const Color4B& getEffectColor() const { return _effectColor; }
  const Color4B& getTextColor() const { return _textColor; }
  int getStringLength();
  int getStringNumLines();
  int getLetterCount() const { return _layout.letterCount; }
  const std::vector<LetterInfo>& getLetterInfos() const { return _layout.letters; }
  const std::vector<SpriteBatchNode*>& getBatchNodes() const { return _batchNodes; }
  unsigned int getMaxLineWidth() const { return _layout.maxLineWidth; }
  void setMaxLineWidth(unsigned int width);
  TextHAlignment getHorizontalAlignment() const { return _layout.hAlignment; }
  void setHorizontalAlignment(TextHAlignment alignment);
  float getCommonLineHeight() const { return _layout.commonLineHeight; }
  bool isShadowEnabled() const { return _shadowEnabled; }
  bool isContentDirty() const { return _contentDirty; }

 protected:
  // The page batches after the first (defined in Label.cpp).
  class Page;
  // Gives the shadow sprite the shadow's colour, opacity and offset.
  void applyShadowLook();
  void reset();
  // Shows `atlas` as a character map; a null one resets the label.
  bool useCharMapAtlas(FontAtlas* atlas);
  void updateFont();
  // Page batches 1.. take the current atlas's page textures; those past its
  // pages (or all, without an atlas) are removed.
  void syncPageBatches();
  // Called for a page batch that leaves the label.
  void forgetPage(SpriteBatchNode* batch);
  // Every page after the first forgets the label (the list stays as it is).
  void forgetPages();
  void updateQuads();
  // Before the quads are rebuilt: removes the letter sprites whose letter went away.
  void dropLetterSprites();
  // After: kept letter sprites take their letters' slots, sprites below them slots after.
  // False when a hook meanwhile laid the text out again or changed the font.
  bool refreshLetterSprites();
  void onDraw(const Mat4& transform, bool transformUpdated);
  void drawShadowWithoutBlur();
  // The draw's walks over the letters and the pages (their hooks may change both).
  void updateLetterTransforms(bool taggedOnly);
  void drawPages();
  Vector<SpriteBatchNode*> heldPages() const;
  bool isPage(const SpriteBatchNode* batch) const;
  void createSpriteWithFontDefinition();
  // Draws the system-font text (and its shadow) instead of the batch.
  void drawTextSprite(Renderer* renderer, uint32_t parentFlags);
  // Runs what visit runs before drawing, so sizes and letters are current.
  void rebuildIfDirty() const;

  bool _isOpacityModifyRGB = false;
  bool _contentDirty = false;
  // While the layout drops letter sprites: those removals leave the label clean.
  bool _droppingLetters = false;
  // Counts the layouts begun: a walk that calls out sees whether one began meanwhile.
  unsigned _layoutRound = 0;
  bool _systemFontDirty = false;
  std::string _bmFontPath;
  std::string _systemFont = "Helvetica";
  float _systemFontSize = 12;
  LabelType _currentLabelType = LabelType::STRING_TEXTURE;
  std::vector<SpriteBatchNode*> _batchNodes;
  FontAtlas* _fontAtlas = nullptr;
  LabelLayoutData _layout;
  TTFConfig _fontConfig;
  Sprite* _textSprite = nullptr;
  FontDefinition _fontDefinition;
  bool _compatibleMode = false;
  Sprite* _reusedLetter = nullptr;
  Rect _reusedRect;
  std::string _originalUTF8String;
  float _fontScale = 1;
  bool _useDistanceField = false;
  bool _useA8Shader = false;
  TextVAlignment _vAlignment = TextVAlignment::TOP;
  LabelEffect _currLabelEffect = LabelEffect::NORMAL;
  Color4B _effectColor = Color4B(0, 0, 0, 0);
  Color4F _effectColorF = Color4F(0, 0, 0, 1);
  GLint _uniformEffectColor = 0;
  GLint _uniformTextColor = 0;
  CustomCommand _customCommand;
  // What the command draws with; the command's function is made once.
  Mat4 _drawTransform;
  bool _drawTransformUpdated = false;
  bool _shadowDirty = false;
  bool _shadowEnabled = false;
  Size _shadowOffset;
  int _shadowBlurRadius = 0;
  Mat4 _shadowTransform;
  Color3B _shadowColor;
  float _shadowOpacity = 0;
  Sprite* _shadowNode = nullptr;
  int _outlineSize = 0;
  Color4B _textColor = Color4B::WHITE;
  Color4F _textColorF = Color4F::WHITE;
  bool _blendFuncDirty = false;
  bool _insideBounds = true;
};

}  // namespace vane
