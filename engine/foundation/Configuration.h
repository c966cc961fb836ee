#pragma once
// What the GL driver supports (texture limits, compressed formats,
// extensions) and the engine's settings dictionary. The director reads its
// keys at start and gathers the GPU information once a GL view exists;
// textures, images and the renderer ask about formats and extensions.
#include <string>

#include "engine/foundation/DataValue.h"
#include "engine/foundation/Ref.h"

namespace vane {

class Configuration : public Ref {
 public:
  // Engine keys the director reads at start. Nothing fills them in this
  // system, so the defaults below apply.
  static constexpr const char* KEY_FPS = "vane.fps";
  static constexpr const char* KEY_DISPLAY_FPS = "vane.display_fps";
  static constexpr const char* KEY_GL_PROJECTION = "vane.gl.projection";
  static constexpr const char* KEY_PIXEL_FORMAT_FOR_PNG = "vane.texture.pixel_format_for_png";
  static constexpr const char* KEY_PVRV2_HAS_ALPHA_PREMULTIPLIED = "vane.texture.pvrv2_has_alpha_premultiplied";
  static constexpr int DEFAULT_FPS = 60;
  static constexpr bool DEFAULT_DISPLAY_FPS = false;
  static constexpr const char* DEFAULT_GL_PROJECTION = "3d";
  static constexpr const char* DEFAULT_PIXEL_FORMAT_FOR_PNG = "rgba8888";
  static constexpr bool DEFAULT_PVRV2_HAS_ALPHA_PREMULTIPLIED = false;

  // Creates the store on first use and writes the engine's own keys.
  static Configuration* getInstance();
  static void destroyInstance();

  bool init();

  // Queries the driver (a GL context must be current) and records its limits
  // and extensions, as fields and as "gl.*" keys.
  void gatherGPUInfo();
  // Records the extension-derived flags and keys for the given extension
  // list; gatherGPUInfo passes the driver's. A null list counts as unread.
  void gatherExtensionSupport(const char* extensions);

  // Text search: true when the extension list has been read and contains
  // `name` anywhere (callers may ask for a prefix such as a vendor's).
  bool checkForGLExtension(const std::string& name) const;
  // True when `name` is one whole, space-separated entry of `extensions`.
  static bool hasExtensionToken(const char* extensions, const char* name);

  int getMaxTextureSize() const { return _maxTextureSize; }
  int getMaxSamplesAllowed() const { return _maxSamplesAllowed; }
  int getMaxTextureUnits() const { return _maxTextureUnits; }
  bool supportsNPOT() const { return _supportsNPOT; }
  bool supportsPVRTC() const { return _supportsPVRTC; }
  // ETC1 images are always decoded in software, whatever the driver offers.
  bool supportsETC() const { return false; }
  bool supportsS3TC() const { return _supportsS3TC; }
  bool supportsATITC() const { return _supportsATITC; }
  bool supportsBGRA8888() const { return _supportsBGRA8888; }
  bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
  bool supportsShareableVAO() const { return _supportsShareableVAO; }

  // The stored value for `key`, or `defaultValue` itself when absent.
  const DataValue& getValue(const std::string& key, const DataValue& defaultValue = DataValue::Null) const;

  // The whole dictionary, described as one map value.
  std::string getInfo() const;

 private:
  Configuration();
  ~Configuration() override;

  static Configuration* s_sharedConfiguration;

  int _maxTextureSize = 0;
  bool _supportsPVRTC = false;
  bool _supportsETC1 = false;
  bool _supportsS3TC = false;
  bool _supportsATITC = false;
  bool _supportsNPOT = false;
  bool _supportsBGRA8888 = false;
  bool _supportsDiscardFramebuffer = false;
  bool _supportsShareableVAO = false;
  int _maxSamplesAllowed = 0;
  int _maxTextureUnits = 0;
  // A copy of the driver's list: the driver's own string dies with its
  // context, and the engine may outlive a context.
  bool _glExtensionsRead = false;
  std::string _glExtensions;
  ValueMap _valueDict;
};

}  // namespace vane
