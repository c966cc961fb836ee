#pragma once
// Editor animation data by name, and which data and sprite sheets each
// editor configuration file brought in, so that a screen can drop all a
// file brought when it leaves. Nothing reads editor files in this system;
// the screens only ask the manager to forget their files.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/Map.h"
#include "engine/foundation/Ref.h"
#include "engine/widgets/BaseData.h"

namespace editordata {

// What one configuration file brought in.
struct RelativeData {
  std::vector<std::string> plistFiles;
  std::vector<std::string> armatures;
  std::vector<std::string> animations;
  std::vector<std::string> textures;
};

class ArmatureDataManager : public vane::Ref {
 public:
  // Made on first use; null when its init fails.
  static ArmatureDataManager* getInstance();
  // The manager if it exists; never makes it.
  static ArmatureDataManager* peekInstance() { return s_instance; }
  static void destroyInstance();

  // Empties the three data maps.
  virtual bool init();
  // Drops every entry and sprite sheet the file brought in, and the record
  // of the file itself.
  virtual void removeArmatureFileInfo(const std::string& configFilePath);

  // Each records the name under the configuration file it came from.
  void addArmatureData(const std::string& name, ArmatureData* data, const std::string& configFilePath = "");
  void addAnimationData(const std::string& name, AnimationData* data, const std::string& configFilePath = "");
  void addTextureData(const std::string& name, TextureData* data, const std::string& configFilePath = "");
  void addSpriteFrameFile(const std::string& plistPath, const std::string& configFilePath);

  ArmatureData* getArmatureData(const std::string& name) const;
  AnimationData* getAnimationData(const std::string& name) const;
  TextureData* getTextureData(const std::string& name) const;
  const vane::Map<std::string, ArmatureData*>& getArmatureDatas() const { return _armatureDatas; }
  const vane::Map<std::string, AnimationData*>& getAnimationDatas() const { return _animationDatas; }
  const vane::Map<std::string, TextureData*>& getTextureDatas() const { return _textureDatas; }
  // The record of a configuration file, or null when it brought nothing.
  const RelativeData* getRelativeData(const std::string& configFilePath) const;
  size_t getRelativeDataCount() const { return _relativeDatas.size(); }

 protected:
  ArmatureDataManager() = default;
  ~ArmatureDataManager() override;

 private:
  vane::Map<std::string, ArmatureData*> _armatureDatas;
  vane::Map<std::string, AnimationData*> _animationDatas;
  vane::Map<std::string, TextureData*> _textureDatas;
  std::unordered_map<std::string, RelativeData> _relativeDatas;

  static ArmatureDataManager* s_instance;
};

}  // namespace editordata
