#pragma once
// Items with world-space boxes in a uniform grid of square cells, so the items
// near a view are found without looking at all of them. Items that would cover
// more than kMaxCells cells (a sky, a picture behind a whole level) sit in one
// list that every query returns; they are few.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/Math.h"

namespace wompel {

template <class T>
class SpatialGrid {
public:
  static constexpr int kMaxCells = 256;

  explicit SpatialGrid(float cellSize = 16.0f) : cell_(cellSize > 0 ? cellSize : 16.0f) {}

  // Puts the item at `box` (or moves it there).
  void place(T* item, Rect box) {
    Entry& e = where_[item];
    Span s = spanOf(box);
    if (e.placed && s == e.span) return;
    if (e.placed) unlink(item, e.span);
    e.span = s;
    e.placed = true;
    link(item, s);
  }

  void remove(T* item) {
    auto it = where_.find(item);
    if (it == where_.end()) return;
    unlink(item, it->second.span);
    where_.erase(it);
  }

  bool contains(T* item) const { return where_.count(item) != 0; }
  size_t size() const { return where_.size(); }

  // Appends every item whose cells meet `area` (each once, in no set order):
  // a superset of the items whose boxes overlap it.
  void query(Rect area, std::vector<T*>& out) const {
    size_t first = out.size();
    out.insert(out.end(), wide_.begin(), wide_.end());
    Span s = spanOf(area);
    if (!s.wide) {
      for (int64_t cy = s.y0; cy <= s.y1; ++cy) {
        for (int64_t cx = s.x0; cx <= s.x1; ++cx) {
          auto it = cells_.find(key(cx, cy));
          if (it != cells_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
        }
      }
    } else {
      // A query wider than the grid is meant for: every item.
      for (auto& [item, e] : where_) {
        if (!e.span.wide) out.push_back(item);
      }
    }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    out.erase(std::unique(out.begin() + static_cast<std::ptrdiff_t>(first), out.end()), out.end());
  }

private:
  struct Span {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool wide = false;
    bool operator==(const Span&) const = default;
  };
  struct Entry {
    Span span;
    bool placed = false;
  };

  // Boxes that are no numbers or reach very far count as wide.
  Span spanOf(Rect r) const {
    Span s;
    float x0 = std::floor(r.x / cell_), y0 = std::floor(r.y / cell_);
    float x1 = std::floor((r.x + r.width) / cell_), y1 = std::floor((r.y + r.height) / cell_);
    constexpr float kFar = 1e9f;
    if (!(std::fabs(x0) < kFar && std::fabs(y0) < kFar && std::fabs(x1) < kFar && std::fabs(y1) < kFar) ||
        x1 < x0 || y1 < y0 || (x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<float>(kMaxCells)) {
      s.wide = true;
      return s;
    }
    s.x0 = static_cast<int64_t>(x0);
    s.y0 = static_cast<int64_t>(y0);
    s.x1 = static_cast<int64_t>(x1);
    s.y1 = static_cast<int64_t>(y1);
    return s;
  }

  static uint64_t key(int64_t cx, int64_t cy) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
  }

  static void drop(std::vector<T*>& v, T* item) {
    auto it = std::find(v.begin(), v.end(), item);
    if (it == v.end()) return;
    *it = v.back();
    v.pop_back();
  }

  void link(T* item, const Span& s) {
    if (s.wide) {
      wide_.push_back(item);
      return;
    }
    for (int64_t cy = s.y0; cy <= s.y1; ++cy)
      for (int64_t cx = s.x0; cx <= s.x1; ++cx) cells_[key(cx, cy)].push_back(item);
  }

  void unlink(T* item, const Span& s) {
    if (s.wide) {
      drop(wide_, item);
      return;
    }
    for (int64_t cy = s.y0; cy <= s.y1; ++cy) {
      for (int64_t cx = s.x0; cx <= s.x1; ++cx) {
        auto it = cells_.find(key(cx, cy));
        if (it == cells_.end()) continue;
        drop(it->second, item);
        if (it->second.empty()) cells_.erase(it);
      }
    }
  }

  float cell_;
  std::unordered_map<uint64_t, std::vector<T*>> cells_;
  std::vector<T*> wide_;
  std::unordered_map<T*, Entry> where_;
};

}  // namespace wompel
