#include "game/LaunchLayer.h"

#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/GameFlow.h"
#include "game/GameServiceClient.h"
#include "game/ScreenResources.h"
#include "game/SoundPlayer.h"
#include "game/UserDataStore.h"

LaunchLayer* LaunchLayer::create() {
  LaunchLayer* layer = new (std::nothrow) LaunchLayer();
  if (layer && layer->init()) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

vane::Scene* LaunchLayer::createScene() {
  vane::Scene* scene = vane::Scene::create();
  LaunchLayer* layer = LaunchLayer::create();
  if (scene && layer) scene->addChild(layer, 0, kSceneTag);
  return scene;
}

LaunchLayer::LaunchLayer() : _resources(new ScreenResources({}, {kBrandImage})) {}

// Loads still in flight were unbound when the layer left the stage.
LaunchLayer::~LaunchLayer() = default;

bool LaunchLayer::init() {
  if (!vane::LayerColor::initWithColor(vane::Color4B(91, 171, 230, 255))) return false;
  _stage = Stage::Loading;
  return true;
}

void LaunchLayer::onEnter() {
  vane::LayerColor::onEnter();
  vane::EventDispatcher* dispatcher = getEventDispatcher();
  for (const char* name : {kConnectedEvent, kConnectionFailedEvent}) {
    auto* listener = vane::EventListenerCustom::create(name, [this](vane::EventCustom*) { leave(); });
    dispatcher->addEventListenerWithSceneGraphPriority(listener, this);
  }
  // A picture that fails to load is logged; the splash goes on without it.
  _resources->load([this] { showBrand(); });
}

void LaunchLayer::onExit() {
  vane::LayerColor::onExit();
  _resources->unload();
  getEventDispatcher()->removeEventListenersForTarget(this);
}

void LaunchLayer::showBrand() {
  _stage = Stage::Brand;
  vane::Director* director = vane::Director::getInstance();
  const vane::Size visible = director->getVisibleSize();
  const vane::Vec2 origin = director->getVisibleOrigin();
  vane::CallFunc* shown = vane::CallFunc::create([this] { onBrandShown(); });
  vane::Sprite* brand = director->getTextureCache()->getTextureForKey(kBrandImage) ? vane::Sprite::create(kBrandImage)
                                                                                   : nullptr;
  if (!brand) {
    // Without the brand the splash keeps its timing: the wait stands in for the drop.
    vane::log("launch screen: no brand picture; the splash goes on without it");
    runAction(vane::Sequence::create(vane::DelayTime::create(kBrandDelay + kBrandDuration), shown, nullptr));
    return;
  }
  brand->setOpacity(0);
  addChild(brand, 0, kBrandTag);
  brand->setPosition(visible.width / 2, brandLandingY(origin.y, visible.height) + kBrandDrop);
  brand->runAction(vane::Sequence::create(
      vane::DelayTime::create(kBrandDelay),
      vane::Spawn::create(vane::FadeIn::create(kBrandDuration),
                          vane::EaseBounceOut::create(vane::MoveBy::create(kBrandDuration, vane::Vec2(0, -kBrandDrop))),
                          nullptr),
      shown, nullptr));
}

void LaunchLayer::onBrandShown() {
  SoundPlayer::getInstance()->preload();
  // Out of the action callback: the sound set-up and the sign-in run at the
  // end of this scheduler update. The layer is kept alive until then.
  retain();
  vane::Director::getInstance()->getScheduler()->performFunctionInMainThread([this] {
    setUpSoundAndSignIn();
    release();
  });
}

void LaunchLayer::setUpSoundAndSignIn() {
  if (_stage != Stage::Brand) return;
  _stage = Stage::WaitingForSignIn;
  SoundPlayer* sound = SoundPlayer::getInstance();
  UserDataStore* store = UserDataStore::getInstance();
  // The music always plays; switched off it plays at volume 0, so switching
  // it on later only raises the volume.
  if (store->isMusicOn()) {
    sound->turnMusicOn();
  } else {
    sound->turnMusicOff();
  }
  sound->playMusic();
  if (store->isEffectOn()) {
    sound->turnEffectOn();
  } else {
    sound->turnEffectOff();
  }
  // An unavailable service or a player already signed in answers at once,
  // from inside this call; leave() then acts on the first answer only.
  GameServiceClient::getInstance()->authenticate();
  runAction(vane::Sequence::create(vane::DelayTime::create(kSignInWait), vane::CallFunc::create([this] { leave(); }),
                                   nullptr));
}

void LaunchLayer::leave() {
  // The answer, the failure and the wait may all come; the first one leaves.
  if (_stage == Stage::Leaving) return;
  _stage = Stage::Leaving;
  GameFlow::getInstance()->changeScene(kSceneStart);
}
