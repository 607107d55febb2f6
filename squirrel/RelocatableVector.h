// The storage of a script array and of a machine's stacks: a vector of
// values kept in one block that grows with realloc. A value holds no pointer
// into itself, so its bytes may move; a growing block at the top of the heap
// is then extended in place instead of being copied into fresh pages and
// freed behind, and a large one is moved by the system without a copy.
#ifndef GLOAM_SQUIRREL_RELOCATABLEVECTOR_H
#define GLOAM_SQUIRREL_RELOCATABLEVECTOR_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

template <typename T>
class RelocatableVector {
 public:
  RelocatableVector() = default;
  explicit RelocatableVector(size_t n) { resize(n); }
  RelocatableVector(const RelocatableVector& o) { CopyFrom(o); }
  RelocatableVector(RelocatableVector&& o) noexcept { Steal(o); }
  RelocatableVector& operator=(const RelocatableVector& o) {
    if (this != &o) {
      RelocatableVector copy(o);
      swap(copy);
    }
    return *this;
  }
  RelocatableVector& operator=(RelocatableVector&& o) noexcept {
    if (this != &o) {
      Free();
      Steal(o);
    }
    return *this;
  }
  ~RelocatableVector() { Free(); }

  size_t size() const { return _size; }
  size_t capacity() const { return _capacity; }
  bool empty() const { return _size == 0; }
  T* data() { return _data; }
  const T* data() const { return _data; }
  T* begin() { return _data; }
  T* end() { return _data + _size; }
  const T* begin() const { return _data; }
  const T* end() const { return _data + _size; }
  T& operator[](size_t i) { return _data[i]; }
  const T& operator[](size_t i) const { return _data[i]; }
  T& back() { return _data[_size - 1]; }
  const T& back() const { return _data[_size - 1]; }

  // By value: the argument may be one of the elements, which growing moves.
  void push_back(T v) {
    if (_size == _capacity) Grow(_size + 1);
    new (_data + _size) T(std::move(v));
    ++_size;
  }
  void pop_back() { _data[--_size].~T(); }
  void reserve(size_t n) {
    if (n > _capacity) Reallocate(n);
  }
  void resize(size_t n) { resize(n, T()); }
  void resize(size_t n, T fill) {
    if (n > _capacity) Reallocate(n);
    if (n < _size) DestroyFrom(n);
    while (_size < n) new (_data + _size++) T(fill);
  }
  void clear() { DestroyFrom(0); }
  T* insert(T* pos, T v) {
    size_t at = size_t(pos - _data);
    if (_size == _capacity) Grow(_size + 1);
    std::memmove(static_cast<void*>(_data + at + 1), static_cast<const void*>(_data + at), (_size - at) * sizeof(T));
    new (_data + at) T(std::move(v));
    ++_size;
    return _data + at;
  }
  T* erase(T* pos) {
    size_t at = size_t(pos - _data);
    _data[at].~T();
    std::memmove(static_cast<void*>(_data + at), static_cast<const void*>(_data + at + 1), (_size - at - 1) * sizeof(T));
    --_size;
    return _data + at;
  }
  void swap(RelocatableVector& o) noexcept {
    std::swap(_data, o._data);
    std::swap(_size, o._size);
    std::swap(_capacity, o._capacity);
  }

 private:
  void Grow(size_t need) {
    size_t twice = (_capacity ? _capacity : 2) * 2;
    Reallocate(twice > need ? twice : need);
  }
  void Reallocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* p = std::realloc(static_cast<void*>(_data), n * sizeof(T));
    if (!p) throw std::bad_alloc();
    _data = static_cast<T*>(p);
    _capacity = n;
  }
  void CopyFrom(const RelocatableVector& o) {
    if (o._size) Reallocate(o._size);
    for (; _size < o._size; ++_size) new (_data + _size) T(o._data[_size]);
  }
  void Steal(RelocatableVector& o) {
    _data = std::exchange(o._data, nullptr);
    _size = std::exchange(o._size, 0);
    _capacity = std::exchange(o._capacity, 0);
  }
  // Destroys the elements from 'n' on, first to last, the size already cut.
  void DestroyFrom(size_t n) {
    size_t old = _size;
    _size = n;
    for (size_t i = n; i < old; ++i) _data[i].~T();
  }
  void Free() {
    clear();
    std::free(static_cast<void*>(_data));
    _data = nullptr;
    _capacity = 0;
  }

  T* _data = nullptr;
  size_t _size = 0;
  size_t _capacity = 0;
};

#endif
