#pragma once
// The dialogs a screen has opened, by tag, oldest first. A dialog goes onto
// the running scene at z 100 under its tag.
#include <vector>

namespace vane {
class Node;
}

class DialogStack {
 public:
  static constexpr int kDialogZOrder = 100;

  void open(vane::Node* dialog, int tag);
  // Forgets the first entry of `tag` and removes the scene's child of that tag.
  void close(int tag);
  // Closes every open dialog of `tag`.
  void closeEvery(int tag);
  const std::vector<int>& tags() const { return _tags; }
  // The newest tag, or 0 with none open.
  int last() const { return _tags.empty() ? 0 : _tags.back(); }
  void clear() { _tags.clear(); }

 private:
  std::vector<int> _tags;
};
