// The state behind a several-of-many choice with exclusions: which options
// are ticked, which are blocked by a ticked one, and the ticked positions
// handed back. Plain value with no widgets; UI thread in use.
#pragma once

#include <vector>

class SelectListModel {
 public:
  // Parallel pieces indexed by option position: exclusions[i] lists the
  // values that option i blocks while ticked, values[c] identifies option c.
  // Missing entries (pieces shorter than the option count) mean "blocks
  // nothing" and "has no value".
  SelectListModel(int optionCount, const std::vector<std::vector<int>>& exclusions, const std::vector<int>& values,
                  const std::vector<int>& selected);

  int size() const { return static_cast<int>(ticked_.size()); }
  bool isTicked(int position) const;
  bool isBlocked(int position) const;
  // Ticked positions, in the order the list keeps them.
  const std::vector<int>& selected() const { return selected_; }

  // Positions of the options whose value option `position` excludes.
  std::vector<int> excludedBy(int position) const;

  // A tap on a row: untick it, or tick it unless a ticked option blocks it;
  // ticking takes the blocked options out of the selection. True when the
  // row changed.
  bool tap(int position);

 private:
  void recomputeBlocked();
  void addSelected(int position);
  void removeSelected(int position);
  bool valid(int position) const { return position >= 0 && position < size(); }

  std::vector<std::vector<int>> exclusions_;
  std::vector<int> values_;
  std::vector<int> selected_;
  std::vector<bool> ticked_;
  std::vector<bool> blocked_;
};
