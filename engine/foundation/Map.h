#pragma once
// A hash map whose values are reference-counted objects; the map holds one
// reference to each value.
#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/foundation/Ref.h"

namespace vane {

template <class K, class V>
class Map {
  static_assert(std::is_convertible<V, Ref*>::value, "vane::Map holds pointers to Ref-derived objects");

 public:
  using RefMap = std::unordered_map<K, V>;
  using iterator = typename RefMap::iterator;
  using const_iterator = typename RefMap::const_iterator;

  Map() = default;
  explicit Map(size_t capacity) { _data.reserve(capacity); }
  Map(const Map& other) : _data(other._data) {
    for (auto& entry : _data) entry.second->retain();
  }
  Map(Map&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
  ~Map() { clear(); }

  Map& operator=(const Map& other) {
    if (this != &other) {
      RefMap copy = other._data;
      for (auto& entry : copy) entry.second->retain();
      clear();
      _data.swap(copy);
    }
    return *this;
  }
  Map& operator=(Map&& other) noexcept {
    if (this != &other) {
      clear();
      _data.swap(other._data);
    }
    return *this;
  }

  iterator begin() { return _data.begin(); }
  const_iterator begin() const { return _data.begin(); }
  iterator end() { return _data.end(); }
  const_iterator end() const { return _data.end(); }

  void reserve(size_t n) { _data.reserve(n); }
  size_t size() const { return _data.size(); }
  bool empty() const { return _data.empty(); }

  std::vector<K> keys() const {
    std::vector<K> result;
    result.reserve(_data.size());
    for (const auto& entry : _data) result.push_back(entry.first);
    return result;
  }
  // The keys whose value is `object`.
  std::vector<K> keys(V object) const {
    std::vector<K> result;
    for (const auto& entry : _data) {
      if (entry.second == object) result.push_back(entry.first);
    }
    return result;
  }

  // The value under `key`, or null.
  V at(const K& key) const {
    auto it = _data.find(key);
    return it == _data.end() ? nullptr : it->second;
  }
  iterator find(const K& key) { return _data.find(key); }
  const_iterator find(const K& key) const { return _data.find(key); }
  bool contains(const K& key) const { return _data.find(key) != _data.end(); }

  // Stores `object` under `key`, releasing a different value that was there.
  void insert(const K& key, V object) {
    if (!object) return;
    auto it = _data.find(key);
    if (it != _data.end()) {
      if (it->second == object) return;
      // Retain the newcomer before the old value goes: releasing it may run a
      // destructor that drops the last other reference to the newcomer.
      object->retain();
      V old = it->second;
      it->second = object;
      old->release();
      return;
    }
    object->retain();
    _data.emplace(key, object);
  }

  // Removes `key`; 1 when it was present, else 0.
  size_t erase(const K& key) {
    auto it = _data.find(key);
    if (it == _data.end()) return 0;
    V old = it->second;
    _data.erase(it);
    old->release();
    return 1;
  }
  iterator erase(const_iterator position) {
    V old = position->second;
    auto next = _data.erase(position);
    old->release();
    return next;
  }

  // Releases every value, then empties.
  void clear() {
    RefMap old;
    old.swap(_data);
    for (auto& entry : old) entry.second->release();
  }

 private:
  RefMap _data;
};

}  // namespace vane
