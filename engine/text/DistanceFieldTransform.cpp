/*
 * Turns a coverage image (per pixel, 0 empty to 1 full) into each pixel's distance to the shape's
 * edge, with sub-pixel precision at partly covered pixels. transform takes unit gradients, seeds
 * the distances with edgeDistance, then sweeps down and up the grid until a round changes nothing.
 * In each sweep, a pixel adopts a neighbour's closest edge pixel through Field::offer.
 */
#include "engine/text/DistanceFieldTransform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vane {

namespace {

constexpr double kSqrt2 = 1.4142136;
constexpr double kFar = 1000000.0;
// The smallest gain a proposal must bring, so near-equal proposals do not keep marking a round as
// changed.
constexpr double kEpsilon = 0.001;

struct Field {
  const std::vector<double>& image;
  const std::vector<double>& gx;
  const std::vector<double>& gy;
  int width;
  std::vector<double> dist;
  // Pixel x minus the x of its closest edge pixel (dy likewise in rows); both start at 0, with
  // each pixel its own closest.
  std::vector<int> dx;
  std::vector<int> dy;

  // The candidate of neighbour c for the pixel whose offset would become
  // (nx, ny): the distance to c's nearest edge pixel seen from here.
  double candidate(int c, int nx, int ny) const {
    const int closest = c - dx[c] - dy[c] * width;
    double a = std::clamp(image[closest], 0.0, 1.0);
    // An empty closest pixel means c has not been reached by any edge yet.
    if (a == 0.0) return kFar;
    const double length = std::sqrt(static_cast<double>(nx) * nx + static_cast<double>(ny) * ny);
    // Measured along the offset direction; at offset 0, which has no direction, along the pixel's
    // gradient instead.
    const double edge = length == 0.0 ? DistanceFieldTransform::edgeDistance(gx[closest], gy[closest], a)
                                      : DistanceFieldTransform::edgeDistance(nx, ny, a);
    return length + edge;
  }

  // Takes neighbour c's proposal when it is shorter by more than epsilon.
  bool offer(int i, int c, int stepX, int stepY, double& current) {
    // Example: c is an edge pixel left of i with offset 0 and step (1, 0): nx = 1, and with
    // coverage 0.5 the candidate is 1 + (0.5 - 0.5) = 1.
    const int nx = dx[c] + stepX;
    const int ny = dy[c] + stepY;
    const double d = candidate(c, nx, ny);
    if (d >= current - kEpsilon) return false;
    dx[i] = nx;
    dy[i] = ny;
    dist[i] = d;
    current = d;
    return true;
  }
};

}  // namespace

void DistanceFieldTransform::computeGradient(const std::vector<double>& img, int w, int h, std::vector<double>& gx,
                                             std::vector<double>& gy) {
  gx.assign(static_cast<size_t>(w) * h, 0.0);
  gy.assign(static_cast<size_t>(w) * h, 0.0);
  // Border pixels and pixels that are not partly covered keep a zero gradient, since the 3x3
  // kernel needs all eight neighbours.
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      const int k = y * w + x;
      if (!(img[k] > 0.0 && img[k] < 1.0)) continue;
      double sx = -img[k - w - 1] - kSqrt2 * img[k - 1] - img[k + w - 1] + img[k - w + 1] + kSqrt2 * img[k + 1] +
                  img[k + w + 1];
      double sy = -img[k - w - 1] - kSqrt2 * img[k - w] - img[k - w + 1] + img[k + w - 1] + kSqrt2 * img[k + w] +
                  img[k + w + 1];
      const double length = sx * sx + sy * sy;
      if (length > 0.0) {
        const double root = std::sqrt(length);
        sx /= root;
        sy /= root;
      }
      gx[k] = sx;
      gy[k] = sy;
    }
  }
}

double DistanceFieldTransform::edgeDistance(double gx, double gy, double a) {
  // An axis-aligned edge, where distance is linear in coverage: a = 0.25 gives 0.25, and a = 0.75
  // gives -0.25.
  if (gx == 0.0 || gy == 0.0) return 0.5 - a;
  const double length = std::sqrt(gx * gx + gy * gy);
  if (length > 0.0) {
    gx /= length;
    gy /= length;
  }
  double g1 = std::fabs(gx);
  double g2 = std::fabs(gy);
  if (g1 > g2) std::swap(g1, g2);
  // The coverage at which the edge line passes the pixel's corner; below a1 the covered part is a
  // corner triangle. A diagonal gradient gives g1 = g2 ≈ 0.7071 and a1 = 0.5, so a = 0.25 yields
  // 0.7071 - 0.5 ≈ 0.2071.
  const double a1 = 0.5 * g1 / g2;
  if (a < a1) return 0.5 * (g1 + g2) - std::sqrt(2.0 * g1 * g2 * a);
  if (a < 1.0 - a1) return (0.5 - a) * g2;
  return -0.5 * (g1 + g2) + std::sqrt(2.0 * g1 * g2 * (1.0 - a));
}

std::vector<double> DistanceFieldTransform::transform(const std::vector<double>& img, int w, int h) {
  std::vector<double> gx, gy;
  computeGradient(img, w, h, gx, gy);
  const size_t n = static_cast<size_t>(w) * h;
  Field f{img, gx, gy, w, std::vector<double>(n), std::vector<int>(n, 0), std::vector<int>(n, 0)};
  for (size_t i = 0; i < n; ++i) {
    if (img[i] <= 0.0) f.dist[i] = kFar;
    else if (img[i] < 1.0) f.dist[i] = edgeDistance(gx[i], gy[i], img[i]);
    else f.dist[i] = 0.0;
  }
  if (w < 1 || h < 1) return f.dist;

  // Neighbour steps: the proposal of the neighbour at (-sx, -sy) relative to
  // the pixel extends its offset by (sx, sy).
  bool changed = true;
  while (changed) {
    changed = false;
    // Down the rows.
    for (int y = 1; y < h; ++y) {
      const int row = y * w;
      for (int x = 0; x < w; ++x) {
        const int i = row + x;
        double d = f.dist[i];
        // Pixels at or inside the edge (distance 0 or less) keep their own value and only pass it
        // on.
        if (d <= 0.0) continue;
        if (x > 0) changed |= f.offer(i, i - 1, 1, 0, d);
        if (x > 0) changed |= f.offer(i, i - w - 1, 1, 1, d);
        changed |= f.offer(i, i - w, 0, 1, d);
        if (x < w - 1) changed |= f.offer(i, i - w + 1, -1, 1, d);
      }
      for (int x = w - 2; x >= 0; --x) {
        const int i = row + x;
        double d = f.dist[i];
        if (d <= 0.0) continue;
        changed |= f.offer(i, i + 1, -1, 0, d);
      }
    }
    // Up the rows.
    for (int y = h - 2; y >= 0; --y) {
      const int row = y * w;
      for (int x = w - 1; x >= 0; --x) {
        const int i = row + x;
        double d = f.dist[i];
        if (d <= 0.0) continue;
        if (x < w - 1) changed |= f.offer(i, i + 1, -1, 0, d);
        if (x < w - 1) changed |= f.offer(i, i + w + 1, -1, -1, d);
        changed |= f.offer(i, i + w, 0, -1, d);
        if (x > 0) changed |= f.offer(i, i + w - 1, 1, -1, d);
      }
      for (int x = 1; x < w; ++x) {
        const int i = row + x;
        double d = f.dist[i];
        if (d <= 0.0) continue;
        changed |= f.offer(i, i - 1, 1, 0, d);
      }
    }
  }
  return f.dist;
}

}  // namespace vane
