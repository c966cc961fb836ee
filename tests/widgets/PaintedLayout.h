#pragma once
// A layout of the given size painted one solid colour, for pixel tests.
#include "engine/widgets/Layout.h"

namespace vane {
namespace test {

inline ui::Layout* paintedLayout(const Size& size, const Color3B& color) {
  ui::Layout* layout = ui::Layout::create();
  layout->setContentSize(size);
  layout->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
  layout->setBackGroundColor(color);
  return layout;
}

}  // namespace test
}  // namespace vane
