#pragma once
// The anti-aliased Euclidean distance transform of Gustavson and Strand
// (eight-neighbour sweeps), over coverage images of doubles in 0..1. It turns
// glyph coverage into distances to the glyph's edge in pixels.
#include <vector>

namespace vane {

class DistanceFieldTransform {
 public:
  // Distances for every pixel of a w x h coverage image: 0 inside the shape,
  // growing outwards. Pixels outside every edge's reach keep 1000000.
  static std::vector<double> transform(const std::vector<double>& coverage, int width, int height);

  // The gradient estimate of every inner pixel whose coverage lies strictly
  // between 0 and 1; zero elsewhere.
  static void computeGradient(const std::vector<double>& coverage, int width, int height, std::vector<double>& gx,
                              std::vector<double>& gy);
  // Distance from a pixel's centre to the edge through it, from its coverage
  // and the edge's direction.
  static double edgeDistance(double gx, double gy, double coverage);
};

}  // namespace vane
