#pragma once
// A vector of reference-counted objects that holds one reference to each
// element: adding retains, removing releases.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/foundation/Ref.h"

namespace vane {

template <class T>
class Vector {
  // Checked where the vector is destroyed, not where it is declared, so that
  // a class can hold a vector of its own kind (a node's children).
 public:
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;
  using reverse_iterator = typename std::vector<T>::reverse_iterator;
  using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

  Vector() = default;
  explicit Vector(size_t capacity) { _data.reserve(capacity); }
  Vector(const Vector& other) : _data(other._data) { retainAll(); }
  Vector(Vector&& other) noexcept : _data(std::move(other._data)) {
    other._data.clear();
    ++other._changes;
  }
  ~Vector() {
    static_assert(std::is_convertible<T, Ref*>::value, "vane::Vector holds pointers to Ref-derived objects");
    clear();
    std::vector<T>().swap(_data);
  }

  Vector& operator=(const Vector& other) {
    if (this != &other) {
      // Retain first: `other` may hold the only references to our elements.
      std::vector<T> copy = other._data;
      for (T object : copy) object->retain();
      clear();
      ++_changes;
      _data.swap(copy);
    }
    return *this;
  }
  Vector& operator=(Vector&& other) noexcept {
    if (this != &other) {
      clear();
      ++_changes;
      ++other._changes;
      _data.swap(other._data);
    }
    return *this;
  }

  // Counts the changes, so a walk that calls out can tell whether the
  // vector moved under it. A writable iterator counts as one: a sort goes
  // through it.
  uint64_t changeCount() const { return _changes; }

  iterator begin() {
    ++_changes;
    return _data.begin();
  }
  const_iterator begin() const { return _data.begin(); }
  iterator end() {
    ++_changes;
    return _data.end();
  }
  const_iterator end() const { return _data.end(); }
  reverse_iterator rbegin() {
    ++_changes;
    return _data.rbegin();
  }
  const_reverse_iterator rbegin() const { return _data.rbegin(); }
  reverse_iterator rend() {
    ++_changes;
    return _data.rend();
  }
  const_reverse_iterator rend() const { return _data.rend(); }

  void reserve(size_t n) { _data.reserve(n); }
  size_t capacity() const { return _data.capacity(); }
  size_t size() const { return _data.size(); }
  bool empty() const { return _data.empty(); }

  T at(size_t index) const { return _data.at(index); }
  T operator[](size_t index) const { return _data[index]; }
  T front() const { return _data.front(); }
  T back() const { return _data.back(); }

  // Index of the first occurrence, or -1.
  ptrdiff_t getIndex(T object) const {
    auto it = std::find(_data.begin(), _data.end(), object);
    return it == _data.end() ? -1 : it - _data.begin();
  }
  bool contains(T object) const { return std::find(_data.begin(), _data.end(), object) != _data.end(); }

  void pushBack(T object) {
    if (!object) return;
    ++_changes;
    _data.push_back(object);
    object->retain();
  }
  // Appends every element of `other`, which may be this vector: the storage
  // is grown once up front and only the elements present at the call are
  // walked, by index, so growth never frees what is being read.
  void pushBack(const Vector& other) {
    const size_t count = other._data.size();
    _data.reserve(_data.size() + count);
    for (size_t i = 0; i < count; ++i) pushBack(other._data[i]);
  }
  void insert(size_t index, T object) {
    if (!object || index > _data.size()) return;
    ++_changes;
    _data.insert(_data.begin() + static_cast<ptrdiff_t>(index), object);
    object->retain();
  }
  void popBack() {
    if (_data.empty()) return;
    ++_changes;
    T last = _data.back();
    _data.pop_back();
    last->release();
  }
  // Removes the element at `index` and releases it.
  iterator erase(size_t index) {
    if (index >= _data.size()) return _data.end();
    ++_changes;
    T object = _data[index];
    auto next = _data.erase(_data.begin() + static_cast<ptrdiff_t>(index));
    // Released after removal: the object's destructor must not find itself here.
    size_t at = static_cast<size_t>(next - _data.begin());
    object->release();
    return _data.begin() + static_cast<ptrdiff_t>(at);
  }
  iterator erase(const_iterator position) { return erase(static_cast<size_t>(position - _data.cbegin())); }
  // Removes the first occurrence, or every one when `removeAll` is set.
  void eraseObject(T object, bool removeAll = false) {
    if (removeAll) {
      ++_changes;
      size_t removed = 0;
      for (auto it = _data.begin(); it != _data.end();) {
        if (*it == object) {
          it = _data.erase(it);
          ++removed;
        } else {
          ++it;
        }
      }
      for (size_t i = 0; i < removed; ++i) object->release();
    } else {
      ptrdiff_t index = getIndex(object);
      if (index >= 0) erase(static_cast<size_t>(index));
    }
  }
  // Puts `object` at `index`, releasing what was there.
  void replace(size_t index, T object) {
    if (!object || index >= _data.size()) return;
    ++_changes;
    object->retain();
    T old = _data[index];
    _data[index] = object;
    old->release();
  }
  void swap(size_t a, size_t b) {
    ++_changes;
    std::swap(_data.at(a), _data.at(b));
  }
  void reverse() {
    ++_changes;
    std::reverse(_data.begin(), _data.end());
  }

  // Releases every element, first to last, then empties.
  void clear() {
    // Swapped out first, so destructors that reach this vector see it empty.
    ++_changes;
    std::vector<T> old;
    old.swap(_data);
    for (T object : old) object->release();
    old.clear();
    if (_data.empty()) _data.swap(old);  // keep the storage for reuse
  }

 private:
  void retainAll() {
    for (T object : _data) object->retain();
  }

  std::vector<T> _data;
  uint64_t _changes = 0;
};

}  // namespace vane
