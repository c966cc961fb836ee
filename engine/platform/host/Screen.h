#pragma once
// The device the game believes it runs on: a phone (the default) or a tablet
// (the --tablet option). It decides the window's size and the platform the
// application reports, and with them the game's design size and layouts.
namespace vane {
namespace host {

class Screen {
 public:
  enum class Idiom { Phone, Tablet };

  static Idiom idiom();
  static void setIdiom(Idiom idiom);

  // The window in pixels: portrait 9:16 (540x960) for a phone, 3:4 (600x800)
  // for a tablet, so that each shows its whole design.
  static int width();
  static int height();
};

}  // namespace host
}  // namespace vane
