#pragma once
// Records a node keeps for what it queues in a frame (a render texture's
// passes and saves, a clipping layout's groups) and uses again once the
// renderer has forgotten the frame that queued them, so that a node used
// several times in one frame keeps each use apart and one drawn every frame
// allocates nothing after its first. Each record has a `frame` field: the
// renderer's frame its commands are drawn in.
#include <deque>

#include "engine/rendering/Renderer.h"

namespace vane {

// A record whose frame the renderer has forgotten, or a new one (`made`).
// A deque keeps the records where they are.
template <typename Record>
Record& freeRecord(std::deque<Record>& records, const Renderer& renderer, bool* made) {
  for (Record& record : records) {
    if (renderer.isFrameForgotten(record.frame)) {
      *made = false;
      return record;
    }
  }
  *made = true;
  return records.emplace_back();
}

}  // namespace vane
