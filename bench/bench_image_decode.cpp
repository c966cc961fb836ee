// Decoding the same PNG and JPEG through vane::Image and directly through
// libpng/libjpeg in the same run (the engine should add little: ratio at most
// 1.10), and asynchronous loads per second through the texture cache. The
// ratio that counts comes from interleaved pairs: engine and library decode
// one after the other, many times, and the median of the pair ratios is
// reported, so load that drifts on a shared machine hits both sides alike.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/HeadlessGL.h"
#include "engine/gl/GLExtensions.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/TextureCache.h"

namespace {

using Bytes = std::vector<unsigned char>;
// Both test pictures are 512x512. Raw data is 1 MiB as RGBA for the PNG and 768 KiB as RGB for the
// JPEG.
constexpr int kSide = 512;

// libpng write callback: appends each chunk to the Bytes given as the I/O pointer, so the whole
// file is built in memory.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A picture with gradients and noise, so neither codec has it too easy.
Bytes picture(int channels) {
  // Red is a gradient plus noise from the top four seed bits (0..15), truncated to a byte. At x =
  // 511 that is 255 + up to 15, which wraps. Alpha, when present, runs 128..255 across x.
  Bytes p(static_cast<size_t>(kSide) * kSide * channels);
  unsigned seed = 12345;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1103515245u + 12345u;
      unsigned char* q = &p[(static_cast<size_t>(y) * kSide + x) * channels];
      q[0] = static_cast<unsigned char>(x / 2 + (seed >> 28));
      q[1] = static_cast<unsigned char>(y / 2);
      q[2] = static_cast<unsigned char>((x + y) / 4);
      if (channels == 4) q[3] = static_cast<unsigned char>(128 + (x % 128));
    }
  }
  return p;
}

const Bytes& pngFile() {
  // Encoded once, on the first call, and shared, so the engine and library paths decode identical
  // bytes. The format is 8-bit RGBA, not interlaced.
  static const Bytes file = [] {
    Bytes out, pixels = picture(4);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, pngWrite, nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) png_write_row(png, &pixels[static_cast<size_t>(y) * kSide * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return file;
}

const Bytes& jpegFile() {
  static const Bytes file = [] {
    Bytes pixels = picture(3);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = cinfo.image_height = kSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = &pixels[static_cast<size_t>(cinfo.next_scanline) * kSide * 3];
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // jpeg_mem_dest allocated `mem`. It is copied out here and freed with std::free after the
    // compressor is destroyed.
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
  }();
  return file;
}

// Read cursor for pngRead. Each request copies `length` bytes from `offset` and then advances it.
struct Source {
  const Bytes* bytes;
  size_t offset;
};
void pngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  std::memcpy(out, s->bytes->data() + s->offset, length);
  s->offset += length;
}

// The plain library path: the same RGBA output into one block.
void libpngDecode(const Bytes& file, Bytes& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Source source{&file, 0};
  png_set_read_fn(png, &source, pngRead);
  png_read_info(png, info);
  // No transforms are requested, so the output is the file's own 8-bit RGBA: 512 * 4 = 2048 bytes
  // a row, 1,048,576 in all. `out` is reused, so after the first call resize does not reallocate.
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const int height = static_cast<int>(png_get_image_height(png, info));
  out.resize(rowBytes * height);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) rows[y] = &out[y * rowBytes];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void libjpegDecode(const Bytes& file, Bytes& out) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  // RGB output is requested after the header is read and before decompression starts, giving 512 *
  // 3 = 1536 bytes a row.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
  out.resize(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &out[cinfo.output_scanline * rowBytes];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

void engineDecode(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    // A fresh Image per iteration, so the engine's own allocation and release are part of its
    // time.
    auto* image = new vane::Image();
    if (!image->initWithImageData(file.data(), static_cast<ssize_t>(file.size()))) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image->getData());
    image->release();
  }
}

void BM_PngEngine(benchmark::State& state) { engineDecode(state, pngFile()); }
void BM_PngLibpng(benchmark::State& state) {
  Bytes out;
  for (auto _ : state) {
    libpngDecode(pngFile(), out);
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_JpegEngine(benchmark::State& state) { engineDecode(state, jpegFile()); }
void BM_JpegLibjpeg(benchmark::State& state) {
  Bytes out;
  for (auto _ : state) {
    libjpegDecode(jpegFile(), out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PngEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpeg)->Unit(benchmark::kMillisecond);

// Eight distinct files requested together and delivered one per frame.
void BM_TextureCacheAsyncLoads(benchmark::State& state) {
  // Created on the first run and kept for the process. If it cannot be made, the run is skipped.
  static vane::host::HeadlessGL gl;
  std::string error;
  if (!gl.valid() && !gl.create(64, 64, &error)) {
    state.SkipWithError(("no GL context: " + error).c_str());
    return;
  }
  char dir[] = "/tmp/vane-bench-XXXXXX";
  if (!mkdtemp(dir)) return;
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i) {
    files.push_back(std::string(dir) + "/image" + std::to_string(i) + ".png");
    FILE* f = std::fopen(files.back().c_str(), "wb");
    std::fwrite(pngFile().data(), 1, pngFile().size(), f);
    std::fclose(f);
  }
  auto* scheduler = new vane::Scheduler();
  auto* cache = new vane::TextureCache(scheduler);
  int64_t loads = 0;
  for (auto _ : state) {
    int delivered = 0;
    // All eight requests go out at once. `delivered` is captured by reference and counts callbacks
    // as scheduler updates hand textures back.
    for (const std::string& file : files) cache->addImageAsync(file, [&](vane::Texture2D*) { ++delivered; });
    while (delivered < static_cast<int>(files.size())) {
      // Each update stands in for a frame. The thread yields between frames while loads are still
      // outstanding instead of spinning.
      scheduler->update(1.0f / 60);
      if (delivered < static_cast<int>(files.size())) std::this_thread::yield();
    }
    loads += delivered;
    // Dropping every texture and clearing the pool makes the next iteration load all eight files
    // again instead of finding them cached.
    cache->removeAllTextures();
    vane::ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  }
  state.counters["loads/s"] = benchmark::Counter(static_cast<double>(loads), benchmark::Counter::kIsRate);
  // Waits for the loader to quit before the cache and scheduler are released.
  cache->waitForQuit();
  cache->release();
  scheduler->release();
  for (const std::string& file : files) std::remove(file.c_str());
  rmdir(dir);
}
BENCHMARK(BM_TextureCacheAsyncLoads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Engine and library decodes of one file, alternating which goes first, each
// timed on this thread's CPU clock; the iteration time is the pair's sum and
// the ratios are kept for the summary.
std::map<std::string, std::vector<double>> g_pairRatios;

// Alternating which decoder goes first keeps either side from always getting the warmer caches.
// Each pair is timed on this thread's CPU clock, and the iteration's manual time is the pair's
// sum.
void interleaved(benchmark::State& state, const char* what, const Bytes& file,
                 void (*library)(const Bytes&, Bytes&)) {
  Bytes out;
  bool engineFirst = true;
  auto engineOnce = [&] {
    const double start = vane::bench::threadSeconds();
    auto* image = new vane::Image();
    if (!image->initWithImageData(file.data(), static_cast<ssize_t>(file.size()))) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image->getData());
    image->release();
    return vane::bench::threadSeconds() - start;
  };
  auto libraryOnce = [&] {
    const double start = vane::bench::threadSeconds();
    library(file, out);
    benchmark::DoNotOptimize(out.data());
    return vane::bench::threadSeconds() - start;
  };
  // std::map references stay valid as other keys are added. Ratios from every call of this run go
  // into the same vector.
  std::vector<double>& ratios = g_pairRatios[what];
  for (auto _ : state) {
    double engine = 0, lib = 0;
    if (engineFirst) {
      engine = engineOnce();
      lib = libraryOnce();
    } else {
      lib = libraryOnce();
      engine = engineOnce();
    }
    engineFirst = !engineFirst;
    // Pairs with zero library time are dropped. As an example, 2.2 ms engine against 2.0 ms
    // library adds 1.10.
    if (lib > 0) ratios.push_back(engine / lib);
    state.SetIterationTime(engine + lib);
  }
  state.counters["median_ratio"] = vane::bench::median(ratios);
}
void BM_PngPairs(benchmark::State& state) { interleaved(state, "PNG", pngFile(), libpngDecode); }
void BM_JpegPairs(benchmark::State& state) { interleaved(state, "JPEG", jpegFile(), libjpegDecode); }
BENCHMARK(BM_PngPairs)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegPairs)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

// Prints engine/library ratios after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time for each run name is recorded before printing, for the ratios printed in Finalize.
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Printed once, after every run. The names have no "/" suffix because these runs take no
    // arguments.
    ratio("PNG", "BM_PngEngine", "BM_PngLibpng");
    ratio("JPEG", "BM_JpegEngine", "BM_JpegLibjpeg");
    std::vector<std::pair<std::string, double>> values;
    // A format with no pairs (filtered out) is skipped. The summary line is printed only when at
    // least one ratio exists.
    for (const char* what : {"PNG", "JPEG"}) {
      const std::vector<double>& r = g_pairRatios[what];
      if (r.empty()) continue;
      const double med = vane::bench::median(r);
      std::printf("%s decode engine/library, median of %zu interleaved pairs: %.3f (quartiles %.3f .. %.3f;"
                  " target <= 1.10)\n",
                  what, r.size(), med, vane::bench::quantile(r, 0.25), vane::bench::quantile(r, 0.75));
      values.push_back({std::string(what == std::string("PNG") ? "png" : "jpeg") + "_ratio", med});
    }
    if (!values.empty()) vane::bench::summary("image_decode", values);
  }

 private:
  void ratio(const char* what, const std::string& engine, const std::string& library) {
    // Skipped if either run is missing or the library time is not positive.
    if (!times_.count(engine) || !times_.count(library) || times_[library] <= 0) return;
    std::printf("%s decode engine/library: %.3f (target <= 1.10)\n", what, times_[engine] / times_[library]);
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The ratio reporter prints the normal console output and adds the ratio lines and the summary
  // at the end.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
