// Property-list reader: any bytes must read without a crash, and whatever
// reads must write out and read back to the same value. The same bytes go
// through the libplist path the leaderboards take (shape check, libplist's
// reader, then its XML writer), which must not crash either.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <plist/plist.h>

#include "engine/platform/host/PlistIO.h"

namespace {

using vane::DataValue;

bool same(const DataValue& a, const DataValue& b) {
  if (a.getType() != b.getType()) return false;
  switch (a.getType()) {
    case DataValue::Type::DOUBLE:
      return a.asDouble() == b.asDouble() || (std::isnan(a.asDouble()) && std::isnan(b.asDouble()));
    case DataValue::Type::MAP: {
      const vane::ValueMap& x = a.asValueMap();
      const vane::ValueMap& y = b.asValueMap();
      if (x.size() != y.size()) return false;
      for (const auto& entry : x) {
        auto it = y.find(entry.first);
        if (it == y.end() || !same(entry.second, it->second)) return false;
      }
      return true;
    }
    case DataValue::Type::VECTOR: {
      const vane::ValueVector& x = a.asValueVector();
      const vane::ValueVector& y = b.asValueVector();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!same(x[i], y[i])) return false;
      }
      return true;
    }
    default:
      return a.asString() == b.asString();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep the log quiet: every malformed input says so.
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto tree = vane::host::PlistIO::parseTree(reinterpret_cast<const char*>(data), size)) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(tree.get(), &xml, &length);
    plist_to_xml_free(xml);
  }
  const DataValue value = vane::host::PlistIO::parse(reinterpret_cast<const char*>(data), size, "fuzz input");
  if (value.isNull()) return 0;
  const std::string text = vane::host::PlistIO::toXml(value);
  const DataValue again = vane::host::PlistIO::parse(text.data(), text.size(), "rewritten fuzz input");
  if (!same(value, again)) std::abort();
  return 0;
}
