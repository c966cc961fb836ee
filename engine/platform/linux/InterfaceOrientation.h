#pragma once
// Which way up the interface is shown. The desktop window is always
// portrait; the values are the ones the platform's notifications carry.
namespace vane {

enum class InterfaceOrientation : int {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeRight = 3,
  LandscapeLeft = 4,
};

// A set of orientations, as view controllers answer which they support:
// bit 1 << orientation.
constexpr unsigned interfaceOrientationMask(InterfaceOrientation orientation) {
  return 1u << static_cast<int>(orientation);
}

inline InterfaceOrientation statusBarOrientation() { return InterfaceOrientation::Portrait; }

}  // namespace vane
