#include "ui/lists/SelectListModel.h"

#include <algorithm>

SelectListModel::SelectListModel(int optionCount, const std::vector<std::vector<int>>& exclusions,
                                 const std::vector<int>& values, const std::vector<int>& selected)
    : exclusions_(exclusions), values_(values) {
  int n = std::max(optionCount, 0);
  ticked_.assign(n, false);
  blocked_.assign(n, false);
  // Earlier options win: an option that an already kept one excludes, or
  // that would exclude a kept one, starts unticked, so the list never holds
  // two options that exclude each other.
  for (int i = 0; i < n; ++i) {
    if (std::find(selected.begin(), selected.end(), i) == selected.end()) continue;
    if (blocked_[i]) continue;
    std::vector<int> hits = excludedBy(i);
    bool clashes = std::any_of(hits.begin(), hits.end(), [this](int c) { return ticked_[c]; });
    if (clashes) continue;
    ticked_[i] = true;
    for (int c : hits) blocked_[c] = true;
  }
  // Keep the caller's order (and positions this list does not know) for
  // everything that stays ticked.
  for (int position : selected) {
    if (valid(position) && !ticked_[position]) continue;
    if (std::find(selected_.begin(), selected_.end(), position) != selected_.end()) continue;
    selected_.push_back(position);
  }
}

bool SelectListModel::isTicked(int position) const { return valid(position) && ticked_[position]; }

bool SelectListModel::isBlocked(int position) const { return valid(position) && blocked_[position]; }

std::vector<int> SelectListModel::excludedBy(int position) const {
  std::vector<int> hits;
  if (!valid(position) || position >= static_cast<int>(exclusions_.size())) return hits;
  for (int value : exclusions_[position]) {
    int count = std::min(size(), static_cast<int>(values_.size()));
    for (int c = 0; c < count; ++c)
      if (values_[c] == value && c != position) hits.push_back(c);
  }
  return hits;
}

bool SelectListModel::tap(int position) {
  if (!valid(position)) return false;
  if (ticked_[position]) {
    ticked_[position] = false;
    removeSelected(position);
    recomputeBlocked();
    return true;
  }
  if (blocked_[position]) return false;
  ticked_[position] = true;
  addSelected(position);
  for (int c : excludedBy(position)) {
    ticked_[c] = false;
    removeSelected(c);
  }
  recomputeBlocked();
  return true;
}

void SelectListModel::recomputeBlocked() {
  // A row stays blocked while any ticked option excludes it, not only the
  // one just unticked.
  std::fill(blocked_.begin(), blocked_.end(), false);
  for (int i = 0; i < size(); ++i) {
    if (!ticked_[i]) continue;
    for (int c : excludedBy(i)) blocked_[c] = true;
  }
}

void SelectListModel::addSelected(int position) {
  removeSelected(position);
  auto at = std::find_if(selected_.begin(), selected_.end(), [position](int p) { return p > position; });
  selected_.insert(at, position);
}

void SelectListModel::removeSelected(int position) {
  selected_.erase(std::remove(selected_.begin(), selected_.end(), position), selected_.end());
}
