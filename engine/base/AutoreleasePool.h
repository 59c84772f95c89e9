// The pool of objects whose creator handed over one reference; drained
// (each object released once per entry) at the end of every frame. UI thread.
#pragma once

#include <cstddef>
#include <vector>

namespace cocos2d {

class Ref;

class AutoreleasePool {
 public:
  static AutoreleasePool* getInstance();

  void addObject(Ref* object);
  // Releases every object added so far, including objects autoreleased by
  // destructors that run during the drain.
  void clear();
  bool contains(Ref* object) const;
  size_t size() const { return objects_.size(); }

 private:
  AutoreleasePool() = default;
  // Objects still pending at exit are released too (they were never owned).
  ~AutoreleasePool() { clear(); }
  std::vector<Ref*> objects_;
};

}  // namespace cocos2d
