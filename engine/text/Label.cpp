#include "engine/text/Label.h"

#include <algorithm>
#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/scene/Sprite.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasRegistry.h"

namespace vane {

namespace {
constexpr ssize_t kLabelCapacity = 30;
constexpr ssize_t kPageBatchCapacity = 29;

// A letter sprite is a sprite its page holds directly, tagged with its letter's
// index; sprites below one are the caller's, with slots after the letters'.
bool isLetterSprite(const SpriteBatchNode* page, Node* node) {
  return node && node->getParent() == page && node->getTag() >= 0 && dynamic_cast<Sprite*>(node);
}

bool isDescendantOf(const SpriteBatchNode* page, Sprite* sprite) {
  const std::vector<Sprite*>& listed = page->getDescendants();
  return std::find(listed.begin(), listed.end(), sprite) != listed.end();
}
}  // namespace

// A page after the first. Like the label it takes no children from outside and
// keeps its slots in text order, not z order; a letter sprite that leaves it
// lowers the slots of the letters after it, so the label lays out again.
class Label::Page : public SpriteBatchNode {
 public:
  static Page* create(Label* label, Texture2D* texture) {
    auto* page = new (std::nothrow) Page();
    if (!page || !page->initWithTexture(texture, kPageBatchCapacity)) {
      safeRelease(page);
      return nullptr;
    }
    page->_label = label;
    page->autorelease();
    return page;
  }
  void addChild(Node*, int, int) override {}
  void addChild(Node*, int, const std::string&) override {}
  void removeChild(Node* child, bool cleanup) override {
    RefHold hold(this);  // the removal's callbacks may release it
    const bool letter = isLetterSprite(this, child);
    SpriteBatchNode::removeChild(child, cleanup);
    if (letter && _label && !_label->_droppingLetters) _label->_contentDirty = true;
  }
  void removeAllChildrenWithCleanup(bool cleanup) override {
    RefHold hold(this);
    SpriteBatchNode::removeAllChildrenWithCleanup(cleanup);
    if (_label) _label->_contentDirty = true;
  }
  void sortAllChildren() override {}

  Label* _label = nullptr;  // cleared when the page leaves the label
};

Label* Label::createWithBMFont(const std::string& fontFile, const std::string& text, const TextHAlignment& alignment,
                               int maxLineWidth, const Vec2& imageOffset) {
  auto* label = new Label(nullptr, alignment, TextVAlignment::TOP, false, false);
  if (!label->setBMFontFilePath(fontFile, imageOffset)) {
    delete label;
    return nullptr;
  }
  label->setMaxLineWidth(static_cast<unsigned int>(std::max(maxLineWidth, 0)));
  label->setString(text);
  label->autorelease();
  return label;
}

Label::Label(FontAtlas* atlas, TextHAlignment hAlignment, TextVAlignment vAlignment, bool useDistanceField,
             bool useA8Shader)
    : _fontAtlas(atlas), _useDistanceField(useDistanceField), _useA8Shader(useA8Shader), _vAlignment(vAlignment) {
  _layout.hAlignment = hAlignment;
  _batchNodes.push_back(this);
  setAnchorPoint(Vec2(0.5f, 0.5f));
  reset();

  auto* listener = EventListenerCustom::create(kPurgeTexturesEvent, [this](EventCustom* event) {
    if (_fontAtlas && _currentLabelType == LabelType::TTF && event->getUserData() == _fontAtlas) {
      RefHold hold(this);  // the children's exit callbacks may release it
      removeAllChildrenWithCleanup(true);
      _batchNodes.assign(1, this);
      alignText();
    }
  });
  if (listener && _eventDispatcher) _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
}

Label::~Label() {
  forgetPages();
  FontAtlasRegistry::releaseFontAtlas(_fontAtlas);
  _fontAtlas = nullptr;
  safeRelease(_reusedLetter);
}

void Label::reset() {
  _fontConfig = TTFConfig();
  _systemFontDirty = false;
  _systemFont = "Helvetica";
  _systemFontSize = 12;
  // The pages leave with the children below, and may outlive the label.
  forgetPages();
  _batchNodes.assign(1, this);
  if (_fontAtlas) {
    FontAtlasRegistry::releaseFontAtlas(_fontAtlas);
    _fontAtlas = nullptr;
  }
  _layout.atlas = nullptr;
  _currentLabelType = LabelType::STRING_TEXTURE;
  _currLabelEffect = LabelEffect::NORMAL;
  _shadowBlurRadius = 0;
  removeAllChildrenWithCleanup(true);
  _textSprite = nullptr;
  _shadowNode = nullptr;
  safeRelease(_reusedLetter);
  _reusedLetter = nullptr;
  _textColor = Color4B::WHITE;
  _textColorF = Color4F::WHITE;
  setColor(Color3B::WHITE);
  _shadowEnabled = false;
  _blendFuncDirty = false;
}

// --- sources -----------------------------------------------------------------

bool Label::setTTFConfig(const TTFConfig& config) {
  RefHold hold(this);  // a letter's exit callback may release it
  FontAtlas* atlas = FontAtlasRegistry::getFontAtlasTTF(config);
  if (!atlas) {
    reset();
    return false;
  }
  _systemFontDirty = false;
  _currentLabelType = LabelType::TTF;
  setFontAtlas(atlas, config.distanceFieldEnabled, true);
  _fontConfig = config;
  if (_fontConfig.outlineSize > 0) {
    _fontConfig.distanceFieldEnabled = false;
    _useDistanceField = false;
    _useA8Shader = false;
    _currLabelEffect = LabelEffect::OUTLINE;
    updateShaderProgram();
  } else {
    _currLabelEffect = LabelEffect::NORMAL;
    updateShaderProgram();
    if (_fontConfig.distanceFieldEnabled) {
      // Distance-field atlases are rendered at one size; the node scales them.
      _fontScale = 1.0f * _fontConfig.fontSize / 50 * Director::getInstance()->getContentScaleFactor();
      setScale(1.0f);
    }
  }
  return true;
}

bool Label::setBMFontFilePath(const std::string& path, const Vec2& imageOffset) {
  RefHold hold(this);  // a letter's exit callback may release it
  FontAtlas* atlas = FontAtlasRegistry::getFontAtlasFNT(path, imageOffset);
  if (!atlas) {
    reset();
    return false;
  }
  _bmFontPath = path;
  _currentLabelType = LabelType::BMFONT;
  setFontAtlas(atlas, false, false);
  return true;
}

bool Label::useCharMapAtlas(FontAtlas* atlas) {
  RefHold hold(this);  // a letter's exit callback may release it
  if (!atlas) {
    reset();
    return false;
  }
  _currentLabelType = LabelType::CHARMAP;
  setFontAtlas(atlas, false, false);
  return true;
}

bool Label::setCharMapFromFile(const std::string& image, int itemWidth, int itemHeight, int startChar) {
  RefHold hold(this);  // a letter's exit callback may release it
  return useCharMapAtlas(FontAtlasRegistry::getFontAtlasCharMapFile(image, itemWidth, itemHeight, startChar));
}

bool Label::setCharMapFromTexture(Texture2D* texture, int itemWidth, int itemHeight, int startChar) {
  RefHold hold(this);  // a letter's exit callback may release it
  return useCharMapAtlas(FontAtlasRegistry::getFontAtlasCharMapTexture(texture, itemWidth, itemHeight, startChar));
}

bool Label::setCharMapFromPlist(const std::string& plist) {
  RefHold hold(this);  // a letter's exit callback may release it
  return useCharMapAtlas(FontAtlasRegistry::getFontAtlasCharMapPlist(plist));
}

void Label::setFontAtlas(FontAtlas* atlas, bool distanceField, bool useA8Shader) {
  RefHold hold(this);  // a letter's exit callback may release it
  if (atlas == _fontAtlas) {
    FontAtlasRegistry::releaseFontAtlas(atlas);
    return;
  }
  if (_fontAtlas) FontAtlasRegistry::releaseFontAtlas(_fontAtlas);
  _fontAtlas = atlas;
  _layout.atlas = atlas;
  if (!atlas) return;

  Texture2D* page = atlas->getTexture(0);
  if (_textureAtlas) {
    _textureAtlas->setTexture(page);
  } else {
    SpriteBatchNode::initWithTexture(page, kLabelCapacity);
  }
  syncPageBatches();
  if (!_reusedLetter) {
    _reusedLetter = Sprite::create();
    _reusedLetter->setOpacityModifyRGB(_isOpacityModifyRGB);
    _reusedLetter->retain();
    _reusedLetter->setAnchorPoint(Vec2(0, 1));
    _reusedLetter->setBatchNode(this);
  }
  _layout.commonLineHeight = atlas->getCommonLineHeight();
  _contentDirty = true;
  _useDistanceField = distanceField;
  _useA8Shader = useA8Shader;
  if (_currentLabelType != LabelType::TTF) {
    _currLabelEffect = LabelEffect::NORMAL;
    updateShaderProgram();
  }
}

void Label::setSystemFontName(const std::string& name) {
  if (name == _systemFont) return;
  _systemFont = name;
  _systemFontDirty = true;
}

void Label::setSystemFontSize(float size) {
  if (!fitsInt(size)) {
    log("label: a system font size of %g cannot be drawn; the size stays %g", size, _systemFontSize);
    return;
  }
  if (size == _systemFontSize) return;
  _systemFontSize = size;
  _systemFontDirty = true;
}

void Label::setFontDefinition(const FontDefinition& definition) {
  _fontDefinition = definition;
  if (_fontDefinition.shadow.shadowEnabled) {
    _fontDefinition.shadow.shadowEnabled = false;
    // Opacity is a share of 0..1; the blur is not drawn, so any number will do.
    const float given = definition.shadow.shadowOpacity;
    const float opacity = given > 1 ? 1 : given > 0 ? given : 0;  // NaN gives 0
    const float blur = definition.shadow.shadowBlur;
    enableShadow(Color4B(0, 0, 0, static_cast<uint8_t>(opacity * 255)), definition.shadow.shadowOffset,
                 fitsInt(blur) ? static_cast<int>(blur) : 0);
  }
  _compatibleMode = true;
}

void Label::setString(const std::string& text) {
  if (text == _originalUTF8String) return;
  _originalUTF8String = text;
  _contentDirty = true;
  std::u16string utf16;
  if (utf8ToUtf16(text, utf16)) _layout.text = utf16;
}

void Label::setTextColor(const Color4B& color) {
  _textColor = color;
  _textColorF = Color4F(color);
}

void Label::setMaxLineWidth(unsigned int width) {
  if (width == _layout.maxLineWidth) return;
  _layout.maxLineWidth = width;
  _contentDirty = true;
}

void Label::setHorizontalAlignment(TextHAlignment alignment) {
  if (alignment == _layout.hAlignment) return;
  _layout.hAlignment = alignment;
  _contentDirty = true;
}

int Label::getStringLength() {
  RefHold hold(this);  // a letter's exit callback may release it
  rebuildIfDirty();
  return static_cast<int>(_layout.text.size());
}

int Label::getStringNumLines() {
  RefHold hold(this);  // a letter's exit callback may release it
  rebuildIfDirty();
  return _layout.numberOfLines;
}

// --- effects -----------------------------------------------------------------

void Label::enableShadow(const Color4B& color, const Size& offset, int) {
  _shadowEnabled = true;
  _shadowDirty = true;
  _shadowColor = Color3B(color.r, color.g, color.b);
  _shadowOpacity = color.a / 255.0f;
  const float scale = Director::getInstance()->getContentScaleFactor();
  _shadowOffset = Size(offset.width * scale, offset.height * scale);
  _shadowBlurRadius = 0;
  // A system-font label's shadow is a sprite of its own; it takes the new look at once.
  if (_textSprite && _shadowNode) applyShadowLook();
}

void Label::applyShadowLook() {
  _shadowNode->setColor(_shadowColor);
  _shadowNode->setOpacity(static_cast<uint8_t>(_shadowOpacity * _displayedOpacity));
  _shadowNode->setPosition(Vec2(_shadowOffset.width, _shadowOffset.height));
}

void Label::enableOutline(const Color4B& color, int outlineSize) {
  RefHold hold(this);  // a letter's exit callback may release it
  _effectColor = color;
  _effectColorF = Color4F(color);
  if (outlineSize < 1) return;
  _outlineSize = outlineSize;
  if (_currentLabelType == LabelType::TTF && _fontConfig.outlineSize != outlineSize) {
    TTFConfig config = _fontConfig;
    config.outlineSize = outlineSize;
    setTTFConfig(config);
    updateShaderProgram();
  }
  _currLabelEffect = LabelEffect::OUTLINE;
  _contentDirty = true;
}

void Label::enableGlow(const Color4B& color) {
  RefHold hold(this);  // a letter's exit callback may release it
  if (_currentLabelType != LabelType::TTF) return;
  if (!_fontConfig.distanceFieldEnabled) {
    TTFConfig config = _fontConfig;
    config.outlineSize = 0;
    config.distanceFieldEnabled = true;
    setTTFConfig(config);
    _contentDirty = true;
  }
  _currLabelEffect = LabelEffect::GLOW;
  _effectColor = color;
  _effectColorF = Color4F(color);
  updateShaderProgram();
}

void Label::disableEffect() {
  RefHold hold(this);  // a letter's exit callback may release it
  if (_currentLabelType == LabelType::TTF && _currLabelEffect == LabelEffect::OUTLINE) {
    TTFConfig config = _fontConfig;
    config.outlineSize = 0;
    setTTFConfig(config);
  }
  _currLabelEffect = LabelEffect::NORMAL;
  updateShaderProgram();
  _contentDirty = true;
  _shadowEnabled = false;
  if (_shadowNode) {
    Node::removeChild(_shadowNode, true);
    _shadowNode = nullptr;
  }
}

void Label::updateShaderProgram() {
  const char* name = nullptr;
  switch (_currLabelEffect) {
    case LabelEffect::NORMAL:
      name = _useDistanceField ? GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL
             : _useA8Shader    ? GLProgram::SHADER_NAME_LABEL_NORMAL
                               : GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR;
      break;
    case LabelEffect::OUTLINE:
      name = GLProgram::SHADER_NAME_LABEL_OUTLINE;
      break;
    case LabelEffect::GLOW:
      if (_useDistanceField) name = GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW;
      break;
    default:
      break;
  }
  if (name) {
    GLProgramState* state = GLProgramState::getOrCreateWithProgramName(name);
    if (state) setGLProgramState(state);
  }
  GLProgram* program = _glProgramState ? _glProgramState->getGLProgram() : nullptr;
  if (!program) return;
  if (_currLabelEffect == LabelEffect::OUTLINE || _currLabelEffect == LabelEffect::GLOW) {
    _uniformEffectColor = program->getUniformLocation("u_effectColor");
  }
  _uniformTextColor = program->getUniformLocation("u_textColor");
}

// --- content -----------------------------------------------------------------

void Label::updateFont() {
  if (_fontAtlas) {
    FontAtlasRegistry::releaseFontAtlas(_fontAtlas);
    _fontAtlas = nullptr;
    _layout.atlas = nullptr;
    syncPageBatches();
  }
  _contentDirty = true;
  _systemFontDirty = false;
}

void Label::updateContent() {
  RefHold hold(this);  // a letter's exit callback may release it
  // Written before the call-outs below, so that a change one of them makes
  // (a setString from a letter's exit callback) lays the text out again; the
  // layout's own removals of letter sprites do not mark it.
  _contentDirty = false;
  std::u16string utf16;
  if (utf8ToUtf16(_originalUTF8String, utf16)) _layout.text = utf16;
  _layout.computeStringNumLines();
  if (_fontAtlas) _layout.computeHorizontalKernings(_layout.text);
  if (_textSprite) {
    Node::removeChild(_textSprite, true);
    _textSprite = nullptr;
  }
  if (_shadowNode) {
    Node::removeChild(_shadowNode, true);
    _shadowNode = nullptr;
  }
  if (_fontAtlas) {
    alignText();
  } else {
    if (!_compatibleMode) {
      _fontDefinition.fontName = _systemFont;
      _fontDefinition.fontSize = static_cast<int>(_systemFontSize);
      _fontDefinition.alignment = _layout.hAlignment;
      _fontDefinition.vertAlignment = _vAlignment;
      _fontDefinition.dimensions = Size(0, 0);
      _fontDefinition.fontFillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
      _fontDefinition.shadow.shadowEnabled = false;
      const bool outline = _currLabelEffect == LabelEffect::OUTLINE && _outlineSize > 0;
      _fontDefinition.stroke.strokeEnabled = outline;
      _fontDefinition.stroke.strokeSize = outline ? static_cast<float>(_outlineSize) : 0;
      _fontDefinition.stroke.strokeColor = outline ? Color3B(_effectColor.r, _effectColor.g, _effectColor.b)
                                                   : _fontDefinition.stroke.strokeColor;
    }
    createSpriteWithFontDefinition();
  }
}

void Label::createSpriteWithFontDefinition() {
  _currentLabelType = LabelType::STRING_TEXTURE;
  auto* texture = new Texture2D();
  if (!texture->initWithString(_originalUTF8String.c_str(), _fontDefinition)) {
    texture->release();
    setContentSize(Size(0, 0));
    return;
  }
  _textSprite = Sprite::createWithTexture(texture);
  texture->release();
  if (!_textSprite) return;
  _textSprite->setAnchorPoint(Vec2(0, 0));
  setContentSize(_textSprite->getContentSize());
  if (_blendFuncDirty) _textSprite->setBlendFunc(_blendFunc);
  Node::addChild(_textSprite, 0, -1);
  _textSprite->updateDisplayedColor(_displayedColor);
  _textSprite->updateDisplayedOpacity(_displayedOpacity);
}

void Label::drawTextSprite(Renderer* renderer, uint32_t parentFlags) {
  if (_fontDefinition.fontFillColor != Color3B(_textColor.r, _textColor.g, _textColor.b) || _textColor.a != 255) {
    updateContent();
    if (!_textSprite) return;
  }
  if (_shadowEnabled && !_shadowNode) {
    _shadowNode = Sprite::createWithTexture(_textSprite->getTexture());
    if (_shadowNode) {
      if (_blendFuncDirty) _shadowNode->setBlendFunc(_blendFunc);
      _shadowNode->setAnchorPoint(Vec2(0, 0));
      applyShadowLook();
      Node::addChild(_shadowNode, 0, -1);
    }
  }
  if (_shadowNode) _shadowNode->visit(renderer, _modelViewTransform, parentFlags);
  _textSprite->visit(renderer, _modelViewTransform, parentFlags);
}

void Label::rebuildIfDirty() const {
  auto* self = const_cast<Label*>(this);
  RefHold hold(self);
  if (_systemFontDirty) self->updateFont();
  if (_contentDirty) self->updateContent();
}

void Label::alignText() {
  if (!_fontAtlas) return;
  RefHold hold(this);  // letter sprites' exit callbacks may release it
  ++_layoutRound;

  if (_layout.text.empty()) {
    // Nothing of the last text stays: its letters (getLetter would hand one
    // out), their sprites and every quad go; the pages keep following the font.
    syncPageBatches();
    _layout.letterCount = 0;
    dropLetterSprites();
    for (SpriteBatchNode* batch : _batchNodes) batch->getTextureAtlas()->removeAllQuads();
    return;
  }
  _fontAtlas->prepareLetterDefinitions(_layout.text);
  syncPageBatches();

  for (int page = static_cast<int>(_batchNodes.size()); page < _fontAtlas->getPageCount(); ++page) {
    SpriteBatchNode* batch = Page::create(this, _fontAtlas->getTexture(page));
    if (!batch) break;
    batch->setAnchorPoint(Vec2(0, 1));
    batch->setPosition(Vec2(0, 0));
    Node::addChild(batch, 0, -1);
    _batchNodes.push_back(batch);
  }

  _layout.contentScaleFactor = Director::getInstance()->getContentScaleFactor();
  _layout.scaleX = getScaleX();
  LabelTextLayout::layout(_layout);
  setContentSize(_layout.contentSize);

  // Removals while the pages' slots still match their quads; then every quad anew.
  FontAtlas* const atlas = _fontAtlas;
  dropLetterSprites();
  for (SpriteBatchNode* batch : _batchNodes) batch->getTextureAtlas()->removeAllQuads();
  // A dropped letter's exit callback may have changed or dropped the font:
  // this layout is of the old one, and the new font lays the text out anew.
  if (_fontAtlas != atlas || !_reusedLetter) {
    _layout.letterCount = 0;
    return;
  }
  updateQuads();
  if (!refreshLetterSprites()) return;
  updateColor();
}

void Label::syncPageBatches() {
  const size_t pages = _fontAtlas ? static_cast<size_t>(std::max(_fontAtlas->getPageCount(), 1)) : 1;
  while (_batchNodes.size() > pages) {
    SpriteBatchNode* batch = _batchNodes.back();
    _batchNodes.pop_back();
    forgetPage(batch);
    Node::removeChild(batch, true);
  }
  // Batches kept from another font would draw its pages.
  for (size_t page = 1; page < _batchNodes.size(); ++page) {
    Texture2D* texture = _fontAtlas->getTexture(static_cast<int>(page));
    if (_batchNodes[page]->getTexture() != texture) _batchNodes[page]->setTexture(texture);
  }
}

void Label::forgetPages() {
  for (size_t page = 1; page < _batchNodes.size(); ++page) forgetPage(_batchNodes[page]);
}

void Label::forgetPage(SpriteBatchNode* batch) {
  if (batch != this) static_cast<Page*>(batch)->_label = nullptr;
  // The reused letter keeps the atlas it last wrote into; not a removed one's.
  if (_reusedLetter && _reusedLetter->getBatchNode() == batch) {
    _reusedLetter->setBatchNode(nullptr);
    _reusedLetter->setBatchNode(this);
  }
}

void Label::updateQuads() {
  for (int i = 0; i < _layout.letterCount; ++i) {
    LetterInfo& letter = _layout.letters[i];
    if (!letter.def.validDefinition) continue;
    const int page = letter.def.textureID;
    if (page < 0 || page >= static_cast<int>(_batchNodes.size())) continue;
    SpriteBatchNode* batch = _batchNodes[page];
    _reusedRect = Rect(letter.def.U, letter.def.V, letter.def.width, letter.def.height);
    _reusedLetter->setBatchNode(batch);
    _reusedLetter->setTextureRect(_reusedRect, false, _reusedRect.size);
    _reusedLetter->setPosition(letter.position);
    letter.atlasIndex = static_cast<int>(batch->getTextureAtlas()->getTotalQuads());
    batch->insertQuadFromSprite(_reusedLetter, letter.atlasIndex);
  }
}

void Label::dropLetterSprites() {
  // A sprite whose letter went away (or moved to another page) goes, with the
  // sprites below it and their quads. These removals leave the label clean:
  // every slot is written anew after them.
  const bool wasDropping = _droppingLetters;
  _droppingLetters = true;
  for (size_t page = 0; page < _batchNodes.size(); ++page) {
    SpriteBatchNode* batch = _batchNodes[page];
    // Held, with the page: a dropped sprite's exit callback may remove
    // another, or the page.
    RefHold holdBatch(batch);
    Vector<Sprite*> dropped;
    for (Node* child : batch->getChildren()) {
      if (!isLetterSprite(batch, child)) continue;
      const int index = child->getTag();
      const bool keep = index < _layout.letterCount && _layout.letters[index].def.validDefinition &&
                        _layout.letters[index].def.textureID == static_cast<int>(page);
      if (!keep) dropped.pushBack(static_cast<Sprite*>(child));
    }
    for (Sprite* sprite : dropped) batch->removeChild(sprite, true);
  }
  _droppingLetters = wasDropping;
}

bool Label::refreshLetterSprites() {
  // The kept letter sprites take their letter's place again; the sprites below
  // them get slots after every letter's, in the order they had. Every slot is
  // written before the first call-out: the sprites below letters are a game's,
  // and their dirty and transform hooks may take sprites or pages out (a letter
  // taken out then gives up its own quad), add sprites, or change the text or
  // the font. Pages and sprites are walked as held copies, skipping leavers,
  // and a change that calls for another layout ends this one.
  FontAtlas* const atlas = _fontAtlas;
  const unsigned round = _layoutRound;
  const auto isKeptLetter = [this](SpriteBatchNode* batch, Sprite* sprite) {
    return isLetterSprite(batch, sprite) && sprite->getTag() < _layout.letterCount;
  };
  const Vector<SpriteBatchNode*> pages(heldPages());
  std::vector<Vector<Sprite*>> spritesOfPage(pages.size());
  for (size_t page = 0; page < pages.size(); ++page) {
    SpriteBatchNode* batch = pages.at(page);
    for (Sprite* sprite : batch->getDescendants()) {
      spritesOfPage[page].pushBack(sprite);
      sprite->setAtlasIndex(isKeptLetter(batch, sprite) ? _layout.letters[sprite->getTag()].atlasIndex
                                                        : Sprite::INDEX_NOT_INITIALIZED);
    }
  }
  const bool dirtyBefore = _contentDirty;
  const auto overtaken = [&] {
    return (_contentDirty && !dirtyBefore) || _layoutRound != round || _fontAtlas != atlas;
  };
  for (size_t page = 0; page < pages.size(); ++page) {
    SpriteBatchNode* batch = pages.at(page);
    for (Sprite* sprite : spritesOfPage[page]) {
      if (overtaken()) return false;
      if (!isPage(batch) || !isDescendantOf(batch, sprite)) continue;
      if (!isKeptLetter(batch, sprite)) {
        batch->insertQuadFromSprite(sprite, batch->getTextureAtlas()->getTotalQuads());
        sprite->setDirty(true);  // its letter may have moved
        continue;
      }
      const LetterInfo& letter = _layout.letters[sprite->getTag()];
      sprite->setTexture(_fontAtlas->getTexture(letter.def.textureID));
      sprite->setTextureRect(Rect(letter.def.U, letter.def.V, letter.def.width, letter.def.height));
      sprite->setPosition(Vec2(letter.position.x + letter.def.width / 2, letter.position.y - letter.def.height / 2));
      sprite->setDirty(true);
    }
  }
  return !overtaken();
}

Sprite* Label::getLetter(int index) {
  RefHold hold(this);  // a letter's exit callback may release it
  if (_systemFontDirty || _currentLabelType == LabelType::STRING_TEXTURE) return nullptr;
  if (_contentDirty) updateContent();
  if (_textSprite || index < 0 || index >= _layout.letterCount) return nullptr;
  const LetterInfo& letter = _layout.letters[index];
  if (!letter.def.validDefinition) return nullptr;
  const int page = letter.def.textureID;
  if (page < 0 || page >= static_cast<int>(_batchNodes.size())) return nullptr;
  SpriteBatchNode* batch = _batchNodes[page];
  if (auto* existing = dynamic_cast<Sprite*>(batch->getChildByTag(index))) return existing;

  Sprite* sprite = Sprite::createWithTexture(_fontAtlas->getTexture(page),
                                             Rect(letter.def.U, letter.def.V, letter.def.width, letter.def.height),
                                             false);
  if (!sprite) return nullptr;
  sprite->setBatchNode(batch);
  sprite->setPosition(Vec2(letter.position.x + letter.def.width / 2, letter.position.y - letter.def.height / 2));
  sprite->setOpacity(_realOpacity);
  batch->addSpriteWithoutQuad(sprite, letter.atlasIndex, index);
  return sprite;
}

std::string Label::description() const {
  std::string text;
  utf16ToUtf8(_layout.text, text);
  return formatText("<Label | Tag = %d, Label = '%s'>", getTag(), text.c_str());
}

// --- scale under a distance field ------------------------------------------------

void Label::setScaleX(float scaleX) { SpriteBatchNode::setScaleX(_useDistanceField ? scaleX * _fontScale : scaleX); }
void Label::setScaleY(float scaleY) { SpriteBatchNode::setScaleY(_useDistanceField ? scaleY * _fontScale : scaleY); }
void Label::setScale(float scale) {
  SpriteBatchNode::setScale(_useDistanceField ? scale * _fontScale : scale);
}
void Label::setScale(float scaleX, float scaleY) {
  SpriteBatchNode::setScale(_useDistanceField ? scaleX * _fontScale : scaleX,
                            _useDistanceField ? scaleY * _fontScale : scaleY);
}
float Label::getScaleX() const {
  return _useDistanceField ? SpriteBatchNode::getScaleX() / _fontScale : SpriteBatchNode::getScaleX();
}
float Label::getScaleY() const {
  return _useDistanceField ? SpriteBatchNode::getScaleY() / _fontScale : SpriteBatchNode::getScaleY();
}

const Size& Label::getContentSize() const {
  RefHold hold(const_cast<Label*>(this));  // a letter's exit callback may release it
  rebuildIfDirty();
  return SpriteBatchNode::getContentSize();
}

Rect Label::getBoundingBox() const {
  RefHold hold(const_cast<Label*>(this));  // a letter's exit callback may release it
  rebuildIfDirty();
  return SpriteBatchNode::getBoundingBox();
}

void Label::addChild(Node*, int, int) {}
void Label::addChild(Node*, int, const std::string&) {}

void Label::removeChild(Node* child, bool cleanup) {
  if (!child || child->getParent() != this) return;
  if (child == _textSprite) _textSprite = nullptr;
  if (child == _shadowNode) _shadowNode = nullptr;
  // The caller's now; the letters after it lost a slot, so the text is laid
  // out again (the layout's own drops rebuild every slot anyway).
  if (isLetterSprite(this, child) && !_droppingLetters) _contentDirty = true;
  auto page = std::find(_batchNodes.begin() + 1, _batchNodes.end(), child);
  if (page != _batchNodes.end()) {
    SpriteBatchNode* batch = *page;
    _batchNodes.erase(page);
    forgetPage(batch);
    // The pages after it moved up a place: the next layout gives each its texture again.
    _contentDirty = true;
  }
  SpriteBatchNode::removeChild(child, cleanup);
}

void Label::removeAllChildrenWithCleanup(bool cleanup) {
  RefHold hold(this);  // the removal's callbacks may release it
  forgetPages();
  SpriteBatchNode::removeAllChildrenWithCleanup(cleanup);
  _batchNodes.assign(1, this);
  _textSprite = nullptr;
  _shadowNode = nullptr;
  // The letters' quads went with the children.
  _contentDirty = true;
}

// --- drawing -----------------------------------------------------------------

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
  if (!_visible || _originalUTF8String.empty()) return;
  RefHold hold(this);  // a letter's exit callback may release it
  rebuildIfDirty();
  const uint32_t flags = processParentFlags(parentTransform, parentFlags);

  if (_shadowEnabled && _shadowBlurRadius <= 0 && (_shadowDirty || (flags & FLAGS_DIRTY_MASK))) {
    const Vec2 position = _position;
    _position = Vec2(position.x + _shadowOffset.width, position.y + _shadowOffset.height);
    markTransformDirty();
    _shadowTransform = transform(parentTransform);
    _position = position;
    markTransformDirty();
    _shadowDirty = false;
  }

  Director* director = Director::getInstance();
  director->pushModelViewMatrix(_modelViewTransform);
  if (_textSprite) {
    drawTextSprite(renderer, flags);
  } else {
    draw(renderer, _modelViewTransform, flags);
  }
  director->popModelViewMatrix();
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
  if (!renderer) return;
  if (flags & FLAGS_TRANSFORM_DIRTY) _insideBounds = renderer->checkVisibility(transform, _contentSize);
  if (!_insideBounds) return;
  _customCommand.init(_globalZOrder);
  _drawTransform = transform;
  _drawTransformUpdated = flags != 0;
  // Made on the first draw only: a capturing function would allocate every frame.
  if (!_customCommand.func) _customCommand.func = [this] { onDraw(_drawTransform, _drawTransformUpdated); };
  renderer->addCommand(&_customCommand, this);
}

void Label::onDraw(const Mat4& transform, bool) {
  if (_batchNodes.size() == 1 && (!_textureAtlas || _textureAtlas->getTotalQuads() == 0)) return;
  GLProgram* program = _glProgramState ? _glProgramState->getGLProgram() : nullptr;
  if (!program) return;
  program->use();
  GLStateTracker::blendFunc(_blendFunc.src, _blendFunc.dst);
  if (_currentLabelType == LabelType::TTF) {
    program->setUniform4f(_uniformTextColor, _textColorF.r, _textColorF.g, _textColorF.b, _textColorF.a);
  }
  if (_currLabelEffect == LabelEffect::OUTLINE || _currLabelEffect == LabelEffect::GLOW) {
    program->setUniform4f(_uniformEffectColor, _effectColorF.r, _effectColorF.g, _effectColorF.b, _effectColorF.a);
  }
  if (_shadowEnabled && _shadowBlurRadius <= 0) drawShadowWithoutBlur();

  program->setBuiltinUniforms(transform);
  updateLetterTransforms(true);
  drawPages();
}

// A letter's transform hook runs the hooks of the sprites under it (a
// game's), which may take letters or pages out of the label: each list is
// walked as a held copy, passing over what left it.
void Label::updateLetterTransforms(bool taggedOnly) {
  forEachHeldChild(_children, ChildList::ORDINARY, [taggedOnly](Node* child) {
    if (!taggedOnly || child->getTag() >= 0) child->updateTransform();
  });
  const Vector<SpriteBatchNode*> pages(heldPages());
  for (SpriteBatchNode* page : pages) {
    if (page == this || !isPage(page)) continue;
    const Vector<Node*> letters = page->getChildren();
    for (Node* child : letters) {
      if (child->getParent() == page && isPage(page) && child->getTag() >= 0) child->updateTransform();
    }
  }
}

void Label::drawPages() {
  const Vector<SpriteBatchNode*> pages(heldPages());
  for (SpriteBatchNode* page : pages) {
    if (isPage(page)) page->getTextureAtlas()->drawQuads();
  }
}

Vector<SpriteBatchNode*> Label::heldPages() const {
  Vector<SpriteBatchNode*> pages;
  for (SpriteBatchNode* page : _batchNodes) pages.pushBack(page);
  return pages;
}

bool Label::isPage(const SpriteBatchNode* batch) const {
  return std::find(_batchNodes.begin(), _batchNodes.end(), batch) != _batchNodes.end();
}

void Label::drawShadowWithoutBlur() {
  GLProgram* program = _glProgramState->getGLProgram();
  const Color3B savedColor = _realColor;
  const uint8_t savedOpacity = _displayedOpacity;
  _displayedOpacity = static_cast<uint8_t>(_shadowOpacity * _displayedOpacity);
  setColor(_shadowColor);
  program->setBuiltinUniforms(_shadowTransform);
  updateLetterTransforms(false);
  drawPages();
  _displayedOpacity = savedOpacity;
  setColor(savedColor);
}

// --- colour ------------------------------------------------------------------

void Label::updateColor() {
  if (!_textureAtlas) return;
  Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
  if (_isOpacityModifyRGB) {
    color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255.0f);
    color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255.0f);
    color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255.0f);
  }
  for (SpriteBatchNode* batch : _batchNodes) {
    TextureAtlas* atlas = batch->getTextureAtlas();
    if (!atlas) continue;
    PosColorTexQuad* quads = atlas->getQuads();
    for (ssize_t i = 0; i < atlas->getTotalQuads(); ++i) {
      quads[i].bl.colors = color;
      quads[i].br.colors = color;
      quads[i].tl.colors = color;
      quads[i].tr.colors = color;
      atlas->updateQuad(&quads[i], i);
    }
  }
}

// The text and shadow nodes run colour hooks that may let the label go or
// replace them: the label is held and each is read after the other's.
void Label::updateDisplayedColor(const Color3B& parentColor) {
  RefHold hold(this);
  _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
  _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
  _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
  updateColor();
  if (_textSprite) _textSprite->updateDisplayedColor(_displayedColor);
  if (_shadowNode) _shadowNode->updateDisplayedColor(_displayedColor);
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity) {
  RefHold hold(this);
  _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
  updateColor();
  if (_textSprite) _textSprite->updateDisplayedOpacity(_displayedOpacity);
  if (_shadowNode) _shadowNode->updateDisplayedOpacity(_displayedOpacity);
}

void Label::setOpacityModifyRGB(bool modify) {
  _isOpacityModifyRGB = modify;
  for (Node* child : _children) child->setOpacityModifyRGB(modify);
  if (_reusedLetter) _reusedLetter->setOpacityModifyRGB(true);
}

void Label::setBlendFunc(const BlendFunc& blendFunc) {
  _blendFunc = blendFunc;
  _blendFuncDirty = true;
  if (_textSprite) _textSprite->setBlendFunc(blendFunc);
  if (_shadowNode) _shadowNode->setBlendFunc(blendFunc);
}

}  // namespace vane
