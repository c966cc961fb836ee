/*
 * Tests the engine's configuration store, a single instance that getInstance creates and
 * destroyInstance removes. It checks the engine keys the store holds from creation, the caller's
 * default returned for an absent key, and the gl.supports_* flags that gatherExtensionSupport
 * derives from an extension list. The fixture destroys the store before and after each test, so no
 * gathered state carries over. hasExtensionToken is also tested on its own. A GPU fixture compares
 * gatherGPUInfo with the driver's glGet answers on a headless context.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/Configuration.h"
#include "engine/gl/GLExtensions.h"
#include "support/GLTestContext.h"

namespace vane {
namespace {

// Each test starts from a fresh store and leaves none behind.
class ConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops any store an earlier test or suite left, so the getInstance on the next line builds a
    // new one with only its initial keys.
    Configuration::destroyInstance();
    config = Configuration::getInstance();
  }
  // After this, `config` points at a destroyed store; nothing runs after TearDown to use it.
  void TearDown() override { Configuration::destroyInstance(); }
  Configuration* config = nullptr;
};

// Each case is a key present straight after creation, with no gathering. Booleans read back
// through asString as "true" or "false".
TEST_F(ConfigurationTest, InitWritesTheEngineKeys) {
  struct Case {
    const char* key;
    DataValue::Type type;
    std::string text;
  };
  const Case cases[] = {
      {"vane.version", DataValue::Type::STRING, "vane 1.0"},
      {"vane.compiled_with_profiler", DataValue::Type::BOOLEAN, "false"},
      {"vane.compiled_with_gl_state_cache", DataValue::Type::BOOLEAN, "true"},
      {"vane.build_type", DataValue::Type::STRING, "RELEASE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const DataValue& v = config->getValue(c.key);
    EXPECT_EQ(v.getType(), c.type);
    EXPECT_EQ(v.asString(), c.text);
  }
  // A second getInstance with no destroyInstance in between returns the very store SetUp got.
  EXPECT_EQ(Configuration::getInstance(), config);
}

TEST_F(ConfigurationTest, AbsentKeysAnswerTheCallersDefault) {
  const DataValue fps(Configuration::DEFAULT_FPS);
  // For an absent key, getValue hands back a reference to the caller's own default, not a copy, so
  // comparing addresses checks this. With no default given, it refers to the shared
  // DataValue::Null.
  EXPECT_EQ(&config->getValue(Configuration::KEY_FPS, fps), &fps);
  EXPECT_EQ(&config->getValue("no.such.key"), &DataValue::Null);

  // Nothing fills the director's keys, so every read gives its default.
  EXPECT_EQ(config->getValue(Configuration::KEY_FPS, DataValue(Configuration::DEFAULT_FPS)).asInt(), 60);
  EXPECT_FALSE(config->getValue(Configuration::KEY_DISPLAY_FPS, DataValue(Configuration::DEFAULT_DISPLAY_FPS)).asBool());
  EXPECT_EQ(config->getValue(Configuration::KEY_GL_PROJECTION, DataValue(Configuration::DEFAULT_GL_PROJECTION)).asString(), "3d");
  EXPECT_EQ(config->getValue(Configuration::KEY_PIXEL_FORMAT_FOR_PNG,
                             DataValue(Configuration::DEFAULT_PIXEL_FORMAT_FOR_PNG)).asString(),
            "rgba8888");
  EXPECT_FALSE(config->getValue(Configuration::KEY_PVRV2_HAS_ALPHA_PREMULTIPLIED,
                                DataValue(Configuration::DEFAULT_PVRV2_HAS_ALPHA_PREMULTIPLIED)).asBool());
}

TEST_F(ConfigurationTest, NothingIsSupportedBeforeGathering) {
  // Until an extension list or the GPU info is gathered, every getter reads zero or false.
  EXPECT_EQ(config->getMaxTextureSize(), 0);
  EXPECT_FALSE(config->supportsNPOT());
  EXPECT_FALSE(config->supportsPVRTC());
  EXPECT_FALSE(config->supportsETC());
  EXPECT_FALSE(config->supportsS3TC());
  EXPECT_FALSE(config->supportsATITC());
  EXPECT_FALSE(config->supportsBGRA8888());
  EXPECT_FALSE(config->supportsDiscardFramebuffer());
  EXPECT_FALSE(config->supportsShareableVAO());
  // With no list stored, even a prefix that every extension shares, or an empty name, finds
  // nothing.
  EXPECT_FALSE(config->checkForGLExtension("GL_"));
  EXPECT_FALSE(config->checkForGLExtension(""));
}

TEST_F(ConfigurationTest, InfoDescribesTheDictionary) {
  const std::string info = config->getInfo();
  EXPECT_EQ(info.rfind("\n{\n", 0), 0u);
  EXPECT_NE(info.find("\n\tvane.build_type: RELEASE\n"), std::string::npos);
  EXPECT_NE(info.find("\n\tvane.compiled_with_gl_state_cache: true\n"), std::string::npos);
  EXPECT_EQ(info.substr(info.size() - 2), "}\n");
}

struct ExtensionCase {
  const char* label;
  const char* list;
  // A null key stands for lists that must set no flag.
  const char* key;  // the one gl.supports_* key expected true; null for none
};

bool flagFor(const Configuration& c, const std::string& key) {
  // Any key not named in these checks falls through to the last line. That includes
  // gl.supports_vertex_array_object, which is read through supportsShareableVAO.
  if (key == "gl.supports_ETC1") return c.getValue(key).asBool();  // no getter: ETC is never used
  if (key == "gl.supports_S3TC") return c.supportsS3TC();
  if (key == "gl.supports_ATITC") return c.supportsATITC();
  if (key == "gl.supports_PVRTC") return c.supportsPVRTC();
  if (key == "gl.supports_BGRA8888") return c.supportsBGRA8888();
  if (key == "gl.supports_discard_framebuffer") return c.supportsDiscardFramebuffer();
  return c.supportsShareableVAO();
}

TEST_F(ConfigurationTest, ExtensionsNamedInFullMatchWholeEntriesOnly) {
  const char* const keys[] = {"gl.supports_ETC1", "gl.supports_S3TC", "gl.supports_ATITC",
                              "gl.supports_PVRTC", "gl.supports_BGRA8888",
                              "gl.supports_discard_framebuffer", "gl.supports_vertex_array_object"};
  // Every flag but the VAO one matches only whole entries. A longer name, a misspelling or another
  // vendor's prefix gives false. The VAO case "GL_ZZ_vendor_vertex_array_object_v2" is expected to
  // set its flag.
  const ExtensionCase cases[] = {
      {"empty list", "", nullptr},
      {"ETC1", "GL_OES_a GL_OES_compressed_ETC1_RGB8_texture", "gl.supports_ETC1"},
      {"S3TC", "GL_EXT_texture_compression_s3tc GL_OES_b", "gl.supports_S3TC"},
      {"longer S3TC name", "GL_EXT_texture_compression_s3tc_srgb", nullptr},
      {"ATITC", "GL_AMD_compressed_ATC_texture", "gl.supports_ATITC"},
      {"PVRTC", "GL_IMG_texture_compression_pvrtc", "gl.supports_PVRTC"},
      {"PVRTC 2 only", "GL_IMG_texture_compression_pvrtc2", nullptr},
      {"BGRA on phones", "GL_IMG_texture_format_BGRA8888", "gl.supports_BGRA8888"},
      {"BGRA on Mesa", "GL_OES_x GL_EXT_texture_format_BGRA8888 GL_OES_y", "gl.supports_BGRA8888"},
      {"BGRA misspelt", "GL_IMG_texture_format_BGRA888", nullptr},
      {"BGRA of another vendor", "GL_APPLE_texture_format_BGRA8888", nullptr},
      {"discard", "GL_EXT_discard_framebuffer", "gl.supports_discard_framebuffer"},
      {"discard inside a longer name", "GL_XX_GL_EXT_discard_framebuffer", nullptr},
      {"standard VAO", "GL_OES_vertex_array_object", "gl.supports_vertex_array_object"},
      {"VAO inside a vendor name", "GL_ZZ_vendor_vertex_array_object_v2", "gl.supports_vertex_array_object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case regathers into the same store, and each expects exactly one flag or none. So each
    // gather must reset the flags the previous case set, not add to them.
    config->gatherExtensionSupport(c.list);
    // NPOT reads true whatever the list, even an empty one.
    EXPECT_TRUE(config->supportsNPOT());
    EXPECT_TRUE(config->getValue("gl.supports_NPOT").asBool());
    // supportsETC stays false even in the ETC1 case, where the gl.supports_ETC1 key reads true.
    EXPECT_FALSE(config->supportsETC());
    for (const char* key : keys) {
      SCOPED_TRACE(key);
      // For example, the "S3TC" case expects true only for gl.supports_S3TC and false for the
      // other six keys. A null case key expects all seven false.
      const bool expected = c.key && std::string(c.key) == key;
      EXPECT_EQ(config->getValue(key).getType(), DataValue::Type::BOOLEAN);
      EXPECT_EQ(config->getValue(key).asBool(), expected);
      EXPECT_EQ(flagFor(*config, key), expected);
    }
  }
}

TEST_F(ConfigurationTest, CheckForGLExtensionIsATextSearch) {
  config->gatherExtensionSupport("GL_QCOM_tiled_rendering GL_OES_depth24");
  // Unlike the flags, this is a plain substring search: "GL_QCOM" and "tiled" match inside
  // "GL_QCOM_tiled_rendering".
  EXPECT_TRUE(config->checkForGLExtension("GL_QCOM"));
  EXPECT_TRUE(config->checkForGLExtension("GL_OES_depth24"));
  EXPECT_TRUE(config->checkForGLExtension("tiled"));
  EXPECT_FALSE(config->checkForGLExtension("GL_OES_depth32"));
  // A null list replaces the stored one. After it, the search and the VAO flag both read false.
  config->gatherExtensionSupport(nullptr);
  EXPECT_FALSE(config->checkForGLExtension("GL_QCOM"));
  EXPECT_FALSE(config->supportsShareableVAO());
}

TEST(ConfigurationTokens, WholeEntries) {
  struct Case {
    const char* list;
    const char* name;
    bool expected;
  };
  // Entries are split by spaces or tabs, and a trailing separator is allowed. In "GL_A_long GL_A",
  // the hit at offset 0 is followed by '_', so the search goes on and finds the whole entry at
  // offset 10. A null or empty list, or an empty name, gives false.
  const Case cases[] = {
      {"GL_A", "GL_A", true},
      {"GL_A GL_B", "GL_B", true},
      {"GL_B GL_A ", "GL_A", true},
      {"GL_A_long GL_A", "GL_A", true},  // first hit is a longer name, second is whole
      {"GL_A_long", "GL_A", false},
      {"XGL_A", "GL_A", false},
      {"GL_A\tGL_B", "GL_A", true},
      {"", "GL_A", false},
      {nullptr, "GL_A", false},
      {"GL_A", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list ? c.list : "(null)") + " / " + c.name);
    EXPECT_EQ(Configuration::hasExtensionToken(c.list, c.name), c.expected);
  }
}

// The driver's real answers, on the headless context.
class ConfigurationGPUTest : public test::GLTest {
 protected:
  void SetUp() override {
    // The base SetUp has made the GL context current before the store is dropped.
    test::GLTest::SetUp();
    Configuration::destroyInstance();
  }
  void TearDown() override { Configuration::destroyInstance(); }
};

TEST_F(ConfigurationGPUTest, GathersTheDriversLimitsAndExtensions) {
  // Drains errors left by earlier GL calls, so the check after gatherGPUInfo sees only errors it
  // raised.
  while (glGetError() != GL_NO_ERROR) {
  }
  Configuration* config = Configuration::getInstance();
  config->gatherGPUInfo();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  EXPECT_EQ(config->getValue("gl.vendor").asString(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
  EXPECT_EQ(config->getValue("gl.renderer").asString(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  EXPECT_EQ(config->getValue("gl.version").asString(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));

  GLint maxSize = 0, units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  EXPECT_GT(maxSize, 0);
  EXPECT_EQ(config->getMaxTextureSize(), maxSize);
  EXPECT_EQ(config->getValue("gl.max_texture_size").asInt(), maxSize);
  EXPECT_EQ(config->getMaxTextureUnits(), units);
  EXPECT_EQ(config->getValue("gl.max_texture_units").asInt(), units);
  // The samples key must exist as an integer whatever its value on this driver.
  EXPECT_EQ(config->getValue("gl.max_samples_allowed").getType(), DataValue::Type::INTEGER);
  GLint samples = 0;
  glGetIntegerv(0x8D57, &samples);
  EXPECT_EQ(config->getMaxSamplesAllowed(), samples);
  EXPECT_EQ(config->getValue("gl.max_samples_allowed").asInt(), samples);

  // Mesa offers BGRA8888 under the EXT name and vertex-array objects.
  EXPECT_TRUE(config->supportsBGRA8888()) << extensions;
  EXPECT_TRUE(config->supportsShareableVAO()) << extensions;
  EXPECT_TRUE(config->supportsNPOT());
  // Whether S3TC and discard are offered varies by driver. They are checked against a whole-entry
  // search of the driver's own list rather than a fixed answer.
  EXPECT_EQ(config->supportsS3TC(),
            Configuration::hasExtensionToken(extensions.c_str(), "GL_EXT_texture_compression_s3tc"));
  EXPECT_EQ(config->supportsDiscardFramebuffer(),
            Configuration::hasExtensionToken(extensions.c_str(), "GL_EXT_discard_framebuffer"));
  EXPECT_TRUE(config->checkForGLExtension("GL_OES_vertex_array_object"));
  EXPECT_FALSE(config->checkForGLExtension("GL_NO_SUCH_extension"));
  // getInfo prints gathered keys in the same tab-indented "key: value" lines as the engine keys.
  EXPECT_NE(config->getInfo().find("\n\tgl.renderer: " + config->getValue("gl.renderer").asString() + "\n"),
            std::string::npos);

  // A fresh store forgets what the old one gathered.
  Configuration::destroyInstance();
  // The new instance starts with no limits and no stored extension list.
  EXPECT_EQ(Configuration::getInstance()->getMaxTextureSize(), 0);
  EXPECT_FALSE(Configuration::getInstance()->checkForGLExtension("GL_OES_vertex_array_object"));
}

}  // namespace
}  // namespace vane
