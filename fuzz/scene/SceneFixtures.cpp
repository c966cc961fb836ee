// Writing the fixtures every input finds: PNG files and bitmap fonts in the run's folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "engine/platform/host/ImageEncoder.h"

namespace vane {
namespace fuzzscene {

Fixtures* g_fix = nullptr;

std::string writeFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

std::string writePng(const std::string& path, int size, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < size * size; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  std::string error;
  if (!host::ImageEncoder::writePng(path, size, size, rgba.data(), &error)) {
    std::fprintf(stderr, "fuzz_scene: %s\n", error.c_str());
    std::abort();
  }
  return path;
}

// A bitmap font of A, B, C, D and space; with two pages, B and D are on the second.
std::string writeFont(const std::string& dir, const std::string& name, bool twoPages) {
  std::string text = "info face=\"fz\" size=16\ncommon lineHeight=16 base=12 scaleW=32 scaleH=32 pages=";
  text += twoPages ? "2\n" : "1\n";
  text += "page id=0 file=\"" + name + "0.png\"\n";
  writePng(dir + "/" + name + "0.png", 32, 255, 255, 255);
  if (twoPages) {
    text += "page id=1 file=\"" + name + "1.png\"\n";
    writePng(dir + "/" + name + "1.png", 32, 200, 200, 200);
  }
  const char letters[] = "ABCD";
  for (int i = 0; i < 4; ++i) {
    const int page = twoPages ? i % 2 : 0;
    text += "char id=" + std::to_string(int(letters[i])) + " x=" + std::to_string((i % 2) * 16) +
            " y=" + std::to_string((i / 2) * 16) + " width=10 height=12 xoffset=0 yoffset=0 xadvance=11 page=" +
            std::to_string(page) + " chnl=0\n";
  }
  text += "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=0\n";
  return writeFile(dir + "/" + name + ".fnt", text);
}

}  // namespace fuzzscene
}  // namespace vane
