/*
 * Keeps editor animation data by name in three maps. For each configuration file, it also keeps
 * the names and sprite sheet files recorded under that file, so removeArmatureFileInfo can drop
 * them together. The manager is a lazily made singleton: destroyInstance releases it, and once it
 * is destroyed the destructor clears the static pointer so that a later getInstance makes a new
 * one.
 */
#include "engine/widgets/ArmatureDataManager.h"

#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/DataReaderHelper.h"

namespace editordata {

ArmatureDataManager* ArmatureDataManager::s_instance = nullptr;

namespace {

void removeSpriteFrameFiles(const std::vector<std::string>& plists) {
  for (const std::string& plist : plists) vane::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(plist);
}

}  // namespace

ArmatureDataManager* ArmatureDataManager::getInstance() {
  if (!s_instance) {
    s_instance = new ArmatureDataManager();
    // A manager whose init fails is deleted and not kept, so the next call tries again.
    if (!s_instance->init()) {
      delete s_instance;
      s_instance = nullptr;
    }
  }
  return s_instance;
}

void ArmatureDataManager::destroyInstance() {
  if (s_instance) s_instance->release();
}

ArmatureDataManager::~ArmatureDataManager() {
  // The pointer is compared with this, so destroying any other manager leaves the singleton
  // pointer as it is.
  if (s_instance == this) s_instance = nullptr;
}

bool ArmatureDataManager::init() {
  _armatureDatas.clear();
  _animationDatas.clear();
  _textureDatas.clear();
  return true;
}

void ArmatureDataManager::removeArmatureFileInfo(const std::string& configFilePath) {
  auto it = _relativeDatas.find(configFilePath);
  if (it != _relativeDatas.end()) {
    // A copy: the record goes below, and the cache calls may run code of
    // their own.
    const RelativeData data = it->second;
    for (const std::string& name : data.armatures) _armatureDatas.erase(name);
    for (const std::string& name : data.animations) _animationDatas.erase(name);
    for (const std::string& name : data.textures) _textureDatas.erase(name);
    // Sprite frames are removed from the shared cache by the file names recorded for this
    // configuration file.
    removeSpriteFrameFiles(data.plistFiles);
    _relativeDatas.erase(configFilePath);
  }
  // This runs even when the file has no record, so the reader helper forgets every path passed
  // here.
  DataReaderHelper::getInstance()->removeConfigFile(configFilePath);
}

void ArmatureDataManager::addArmatureData(const std::string& name, ArmatureData* data,
                                          const std::string& configFilePath) {
  // A null entry is ignored and nothing is recorded for it.
  if (!data) return;
  _armatureDatas.insert(name, data);
  // With an empty path, the name is recorded under no file, so removeArmatureFileInfo never drops
  // it.
  if (!configFilePath.empty()) _relativeDatas[configFilePath].armatures.push_back(name);
}

void ArmatureDataManager::addAnimationData(const std::string& name, AnimationData* data,
                                           const std::string& configFilePath) {
  if (!data) return;
  _animationDatas.insert(name, data);
  if (!configFilePath.empty()) _relativeDatas[configFilePath].animations.push_back(name);
}

void ArmatureDataManager::addTextureData(const std::string& name, TextureData* data,
                                         const std::string& configFilePath) {
  if (!data) return;
  _textureDatas.insert(name, data);
  if (!configFilePath.empty()) _relativeDatas[configFilePath].textures.push_back(name);
}

void ArmatureDataManager::addSpriteFrameFile(const std::string& plistPath, const std::string& configFilePath) {
  // Unlike the data adders, this records under the path even when it is empty.
  _relativeDatas[configFilePath].plistFiles.push_back(plistPath);
}

ArmatureData* ArmatureDataManager::getArmatureData(const std::string& name) const { return _armatureDatas.at(name); }
AnimationData* ArmatureDataManager::getAnimationData(const std::string& name) const {
  return _animationDatas.at(name);
}
TextureData* ArmatureDataManager::getTextureData(const std::string& name) const { return _textureDatas.at(name); }

// The pointer refers into the map, and it becomes invalid when removeArmatureFileInfo erases that
// file's record.
const RelativeData* ArmatureDataManager::getRelativeData(const std::string& configFilePath) const {
  auto it = _relativeDatas.find(configFilePath);
  return it == _relativeDatas.end() ? nullptr : &it->second;
}

}  // namespace editordata
