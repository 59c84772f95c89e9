// An ordered list of engine objects that holds one reference on each
// element, like the engine's own container. UI thread.
#pragma once

#include <algorithm>
#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace cocos2d {

// Each entry carries its own reference, so an object listed twice is retained twice. Removal takes
// the entry out before releasing it, so a destructor that looks at the list no longer finds that
// entry. T is a pointer to a type with retain and release; pushBack and insert ignore null.
template <class T>
class Vector {
 public:
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  Vector() = default;
  Vector(const Vector& o) : data_(o.data_) { retainAll(); }
  // The references move with the entries, so nothing is retained or released.
  Vector(Vector&& o) noexcept : data_(std::move(o.data_)) { o.data_.clear(); }
  Vector& operator=(const Vector& o) {
    if (this != &o) {
      // The copy retains the new elements before the old ones are released at the end of this
      // block, so an object in both lists stays alive.
      Vector copy(o);
      swap(copy);
    }
    return *this;
  }
  Vector& operator=(Vector&& o) noexcept {
    if (this != &o) {
      clear();
      data_ = std::move(o.data_);
      o.data_.clear();
    }
    return *this;
  }
  ~Vector() { clear(); }

  void swap(Vector& o) { data_.swap(o.data_); }
  void reserve(size_t n) { data_.reserve(n); }
  size_t size() const { return data_.size(); }
  ssize_t ssize() const { return static_cast<ssize_t>(data_.size()); }
  bool empty() const { return data_.empty(); }
  // An index out of range gives null, whereas operator[] makes no check.
  T at(ssize_t i) const { return (i >= 0 && static_cast<size_t>(i) < data_.size()) ? data_[i] : nullptr; }
  T front() const { return data_.empty() ? nullptr : data_.front(); }
  T back() const { return data_.empty() ? nullptr : data_.back(); }
  bool contains(T object) const { return std::find(data_.begin(), data_.end(), object) != data_.end(); }
  ssize_t getIndex(T object) const {
    auto it = std::find(data_.begin(), data_.end(), object);
    return it == data_.end() ? -1 : static_cast<ssize_t>(it - data_.begin());
  }

  void pushBack(T object) {
    if (!object) return;
    data_.push_back(object);
    object->retain();
  }
  void insert(ssize_t index, T object) {
    if (!object) return;
    // In a list of 3, index -5 inserts at the front and 99 at the end.
    index = std::clamp<ssize_t>(index, 0, ssize());
    data_.insert(data_.begin() + index, object);
    object->retain();
  }
  void popBack() {
    if (data_.empty()) return;
    T last = data_.back();
    data_.pop_back();
    last->release();
  }
  // Removes the first occurrence; true when found.
  bool eraseObject(T object) {
    auto it = std::find(data_.begin(), data_.end(), object);
    if (it == data_.end()) return false;
    data_.erase(it);
    object->release();
    return true;
  }
  // The iterator must point at an element, not at end(); the result is the position of the element
  // that followed it.
  iterator erase(iterator it) {
    T object = *it;
    auto next = data_.erase(it);
    object->release();
    return next;
  }
  void erase(ssize_t index) {
    if (index < 0 || static_cast<size_t>(index) >= data_.size()) return;
    erase(data_.begin() + index);
  }
  void clear() {
    // Emptying data_ first means destructors that come back to this list see it empty and cannot
    // disturb the loop over old.
    std::vector<T> old;
    old.swap(data_);
    for (T object : old) object->release();
  }

  iterator begin() { return data_.begin(); }
  iterator end() { return data_.end(); }
  const_iterator begin() const { return data_.begin(); }
  const_iterator end() const { return data_.end(); }
  T operator[](size_t i) const { return data_[i]; }

  // The underlying list (order changes only; the references stay).
  std::vector<T>& raw() { return data_; }
  const std::vector<T>& raw() const { return data_; }

 private:
  void retainAll() {
    for (T object : data_) object->retain();
  }
  std::vector<T> data_;
};

}  // namespace cocos2d
