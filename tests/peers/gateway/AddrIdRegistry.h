// The stand-in gateway's address ids: hands out non-zero ids and keeps them
// in a file, so a client's stored id stays valid across restarts of either
// side. Guarded by the owning server's lock.
#pragma once

#include <set>
#include <string>

namespace gatewaypeer {

class AddrIdRegistry {
 public:
  // Loads the ids kept at path (a missing file is an empty registry).
  explicit AddrIdRegistry(std::string path);

  int assign();
  bool isKnown(int id) const { return ids_.count(id) != 0; }

 private:
  void save() const;

  std::string path_;
  std::set<int> ids_;
  int next_ = 1000;
};

}  // namespace gatewaypeer
