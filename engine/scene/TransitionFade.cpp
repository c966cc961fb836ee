/*
 * Fades a solid colour in over the outgoing scene, swaps the scenes under it at half time, fades
 * it out over the incoming one, then hands over through TransitionScene::finish.
 */
#include "engine/scene/TransitionFade.h"

#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/LayerColor.h"

namespace vane {

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
  auto* transition = new TransitionFade();
  if (!transition->initWithDuration(duration, scene)) {
    delete transition;
    return nullptr;
  }
  transition->_color = Color4B(color.r, color.g, color.b, 0);
  transition->autorelease();
  return transition;
}

TransitionFade* TransitionFade::create(float duration, Scene* scene) {
  return create(duration, scene, Color3B::BLACK);
}

void TransitionFade::onEnter() {
  TransitionScene::onEnter();
  LayerColor* layer = LayerColor::create(_color);
  if (!layer) return;
  // Hidden until hideOutShowIn runs, so only the outgoing scene shows under the fade-in.
  _inScene->setVisible(false);
  addChild(layer, 2, kFadeLayerTag);
  Node* fader = getChildByTag(kFadeLayerTag);
  // Each half takes _duration / 2: with 1 second, the scenes swap at 0.5 s and finish runs at 1 s.
  fader->runAction(Sequence::create(FadeIn::create(_duration / 2), CallFunc::create([this] { hideOutShowIn(); }),
                                    FadeOut::create(_duration / 2), CallFunc::create([this] { finish(); }),
                                    nullptr));
}

void TransitionFade::onExit() {
  TransitionScene::onExit();
  // With cleanup: a transition cut short still has the fade running, and
  // its steps call back into this transition.
  removeChildByTag(kFadeLayerTag, true);
}

}  // namespace vane
