/*
 * Reads kept ids into a set and hands out one past the highest, rewriting the list at each
 * assignment.
 */
#include "gateway/AddrIdRegistry.h"

#include <cstdio>
#include <fstream>

namespace gatewaypeer {

AddrIdRegistry::AddrIdRegistry(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_);
  int id;
  while (in >> id) {
    if (id <= 0) continue;
    ids_.insert(id);
    if (id >= next_) next_ = id + 1;
  }
}

int AddrIdRegistry::assign() {
  int id = next_++;
  ids_.insert(id);
  save();
  return id;
}

void AddrIdRegistry::save() const {
  std::string tmp = path_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (int id : ids_) out << id << "\n";
  }
  // The inner block has closed the stream, so buffered ids reach the temporary file before it
  // takes the old one's place.
  std::rename(tmp.c_str(), path_.c_str());
}

}  // namespace gatewaypeer
