/*
 * Tests three pieces of the editor data: the object factory's name registry, BaseData's subtract
 * between two keyframe records, and ArmatureDataManager's bookkeeping of what each config file
 * brought in. Factory entries come from static TypeEntry objects built before main, so the factory
 * test sees them already in place. The manager tests run under a GL context. Their teardown
 * destroys the manager, purges the reader's file list and drops the sprite frame cache, so every
 * test starts with empty singletons.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/rendering/Texture2D.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/ArmatureDataManager.h"
#include "engine/widgets/BaseData.h"
#include "engine/widgets/DataReaderHelper.h"
#include "engine/widgets/ObjectFactory.h"
#include "support/GLTestContext.h"
#include "support/ScratchDir.h"

namespace {

using editordata::AnimationData;
using editordata::ArmatureData;
using editordata::ArmatureDataManager;
using editordata::BaseData;
using editordata::DataReaderHelper;
using editordata::TextureData;
using vane::ObjectFactory;
using vane::Ref;

// Each creator stamps its own number into `which`, so a test can tell which registration built an
// object.
class Made : public Ref {
 public:
  explicit Made(int which) : which(which) {}
  int which;
};

// Registered before main, as a class would register itself.
const ObjectFactory::TypeEntry kFirst("EditorDataTestWidget", [] { return static_cast<Ref*>(new Made(1)); });
// Same name as kFirst. The test below expects the first creator (which == 1) to be the one kept.
const ObjectFactory::TypeEntry kSecond("EditorDataTestWidget", [] { return static_cast<Ref*>(new Made(2)); });

TEST(ObjectFactory, FirstRegistrationOfANameStays) {
  ObjectFactory* factory = ObjectFactory::getInstance();
  ASSERT_TRUE(factory->isRegistered("EditorDataTestWidget"));
  Ref* made = factory->createObject("EditorDataTestWidget");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<Made*>(made)->which, 1);
  made->release();
  EXPECT_EQ(factory->createObject("NoSuchClass"), nullptr);
  // Registering a new name while running grows the registry by exactly one.
  const size_t before = factory->size();
  ObjectFactory::TypeEntry late("EditorDataTestLate", [] { return static_cast<Ref*>(new Made(3)); });
  EXPECT_EQ(factory->size(), before + 1);
}

struct SubtractCase {
  const char* name;
  float fromSkewX, toSkewX, toTweenRotate;
  bool limit;
  float expectedSkewX, expectedSkewY;
};

// Worked limits: from 3 to -3 the raw difference is -6, below -pi, so one turn is added (about
// 0.283). From -3 to 3 gives 6, so one turn is taken off. A tweenRotate of 1 then adds 2pi to
// skewX and -2pi to skewY, after any wrapping.
TEST(BaseData, SubtractTakesDifferencesAndKeepsSkewsWithinATurn) {
  const double pi = 3.141592653589793;
  const SubtractCase cases[] = {
      {"plain difference", 0.5f, 2.0f, 0, true, 1.5f, 0},
      {"limited from 3 to -3", 3.0f, -3.0f, 0, true, -6.0f + 6.2831855f, 0},
      {"limited from -3 to 3", -3.0f, 3.0f, 0, true, 6.0f - 6.2831855f, 0},
      {"not limited", 3.0f, -3.0f, 0, false, -6.0f, 0},
      {"one tween turn", 0.0f, 0.25f, 1, true, static_cast<float>(2 * pi + 0.25), static_cast<float>(-2 * pi)},
      {"turn after the limit", 3.0f, -3.0f, 1, true, static_cast<float>(2 * pi + (-6.0f + 6.2831855f)),
       static_cast<float>(-2 * pi)},
  };
  for (const SubtractCase& tc : cases) {
    BaseData from, to, diff;
    from.skewX = tc.fromSkewX;
    to.skewX = tc.toSkewX;
    to.tweenRotate = tc.toTweenRotate;
    // x goes 1 to 4, giving a difference of 3. The expected scaleX difference of 2 means from
    // keeps a default scaleX of 1. The zOrder preset shows subtract leaves it untouched.
    from.x = 1;
    to.x = 4;
    to.scaleX = 3;
    diff.zOrder = 7;
    diff.subtract(&from, &to, tc.limit);
    EXPECT_NEAR(diff.skewX, tc.expectedSkewX, 1e-5) << tc.name;
    EXPECT_NEAR(diff.skewY, tc.expectedSkewY, 1e-5) << tc.name;
    EXPECT_FLOAT_EQ(diff.x, 3) << tc.name;
    EXPECT_FLOAT_EQ(diff.scaleX, 2) << tc.name;
    EXPECT_EQ(diff.zOrder, 7) << "the z order is left alone";
  }
}

// With no record flagged, the diff stays unflagged and its colour stays all zero.
TEST(BaseData, ColoursTakePartWhenAnyRecordUsesThem) {
  BaseData from, to, diff;
  diff.subtract(&from, &to, false);
  EXPECT_FALSE(diff.isUseColorInfo);
  EXPECT_EQ(diff.getColor(), vane::Color4B(0, 0, 0, 0));

  to.setColor(vane::Color4B(255, 100, 50, 200));
  from.setColor(vane::Color4B(55, 50, 50, 100));
  // Each record in turn carries the flag. The diff is to minus from per channel: 255-55=200,
  // 100-50=50, 50-50=0, 200-100=100, whichever record is flagged.
  for (BaseData* user : {&from, &to, &diff}) {
    BaseData a, b, d;
    a.copy(&from);
    b.copy(&to);
    user->isUseColorInfo = true;
    if (user == &from) a.isUseColorInfo = true;
    if (user == &to) b.isUseColorInfo = true;
    if (user == &diff) d.isUseColorInfo = true;
    d.subtract(&a, &b, false);
    EXPECT_TRUE(d.isUseColorInfo);
    EXPECT_EQ(d.r, 200);
    EXPECT_EQ(d.g, 50);
    EXPECT_EQ(d.b, 0);
    EXPECT_EQ(d.a, 100);
    // Clears the flag again so the next pass starts with only its own record flagged.
    user->isUseColorInfo = false;
  }
}

// Hands each test a fresh manager singleton on top of the GL test context.
class ArmatureDataManagerTest : public vane::test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    manager = ArmatureDataManager::getInstance();
    ASSERT_NE(manager, nullptr);
  }
  // Destroys every singleton the tests touch, so data, file lists and sprite frames never carry
  // over into the next test.
  void TearDown() override {
    ArmatureDataManager::destroyInstance();
    DataReaderHelper::purge();
    vane::SpriteFrameCache::destroyInstance();
  }
  ArmatureDataManager* manager = nullptr;
};

// Describes one 4x4 frame named dot_nor.png. The test pairs it with a 4x4 all-white texture it
// builds itself.
const char* kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>frames</key><dict>
<key>dot_nor.png</key><dict>
<key>frame</key><string>{{0,0},{4,4}}</string><key>offset</key><string>{0,0}</string>
<key>rotated</key><false/><key>sourceSize</key><string>{4,4}</string>
</dict></dict>
<key>metadata</key><dict><key>format</key><integer>2</integer></dict>
</dict></plist>
)";

// Everything added under "hero.json", including its sprite sheet, goes when that file is removed.
// Data added under "other.json" stays.
TEST_F(ArmatureDataManagerTest, ForgettingAFileDropsWhatItBroughtAndItsRecord) {
  vane::test::ScratchDir dir;
  const std::string sheet = dir.write("sheet.plist", kSheet);
  std::vector<uint8_t> pixels(4 * 4 * 4, 255);
  auto* texture = new vane::Texture2D();
  ASSERT_TRUE(texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()),
                                    vane::Texture2D::PixelFormat::RGBA8888, 4, 4, vane::Size(4, 4)));
  vane::SpriteFrameCache* cache = vane::SpriteFrameCache::getInstance();
  cache->addSpriteFramesWithFile(sheet, texture);
  texture->release();
  ASSERT_NE(cache->getSpriteFrameByName("dot_nor.png"), nullptr);

  auto* armature = new ArmatureData("hero");
  auto* kept = new ArmatureData("other");
  auto* animation = new AnimationData("walk");
  auto* textureData = new TextureData("hero_png");
  manager->addArmatureData("hero", armature, "hero.json");
  manager->addArmatureData("other", kept, "other.json");
  manager->addAnimationData("walk", animation, "hero.json");
  manager->addTextureData("hero_png", textureData, "hero.json");
  manager->addSpriteFrameFile(sheet, "hero.json");
  // Two references: the test's own and the one the manager takes when it stores the data.
  EXPECT_EQ(armature->getReferenceCount(), 2u);
  DataReaderHelper::addConfigFile("hero.json");

  manager->removeArmatureFileInfo("hero.json");
  EXPECT_EQ(manager->getArmatureData("hero"), nullptr);
  EXPECT_EQ(manager->getAnimationData("walk"), nullptr);
  EXPECT_EQ(manager->getTextureData("hero_png"), nullptr);
  EXPECT_EQ(manager->getArmatureData("other"), kept) << "another file's data stays";
  EXPECT_EQ(armature->getReferenceCount(), 1u) << "released by the manager";
  EXPECT_EQ(cache->getSpriteFrameByName("dot_nor.png"), nullptr) << "the file's sprite sheet went too";
  EXPECT_EQ(manager->getRelativeData("hero.json"), nullptr);
  EXPECT_TRUE(DataReaderHelper::getConfigFileList().empty());
  // Drops the test's own references, the last ones for the data the manager already released.
  for (Ref* r : std::initializer_list<Ref*>{armature, kept, animation, textureData}) r->release();
}

// Removing a file that was never loaded must not create an empty record for it.
TEST_F(ArmatureDataManagerTest, ForgettingAnUnknownFileChangesNothingAndLeavesNoRecord) {
  auto* armature = new ArmatureData("hero");
  manager->addArmatureData("hero", armature, "hero.json");
  const size_t records = manager->getRelativeDataCount();
  manager->removeArmatureFileInfo("never-loaded.json");
  EXPECT_EQ(manager->getRelativeDataCount(), records);
  EXPECT_EQ(manager->getRelativeData("never-loaded.json"), nullptr);
  EXPECT_EQ(manager->getArmatureData("hero"), armature);
  EXPECT_EQ(manager->getArmatureDatas().size(), 1u);
  armature->release();
}

TEST_F(ArmatureDataManagerTest, InitEmptiesTheDataAndTheReaderKeepsItsFileList) {
  auto* armature = new ArmatureData("hero");
  manager->addArmatureData("hero", armature);
  EXPECT_TRUE(manager->init());
  EXPECT_TRUE(manager->getArmatureDatas().empty());
  // init releases the data it held, leaving only the test's reference.
  EXPECT_EQ(armature->getReferenceCount(), 1u);
  armature->release();

  DataReaderHelper::addConfigFile("a.json");
  DataReaderHelper::addConfigFile("b.json");
  // Removing a name that is not in the list leaves the two entries in place.
  DataReaderHelper::getInstance()->removeConfigFile("c.json");
  EXPECT_EQ(DataReaderHelper::getConfigFileList().size(), 2u);
  DataReaderHelper::getInstance()->removeConfigFile("a.json");
  EXPECT_EQ(DataReaderHelper::getConfigFileList(), std::vector<std::string>{"b.json"});
  DataReaderHelper::getInstance()->removeConfigFile("b.json");
}

}  // namespace
