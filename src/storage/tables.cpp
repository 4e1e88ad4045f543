/*
 * Allocates and frees 2-D and 3-D heap tables of double or int32 through one checked allocator,
 * with bounds taken as highest indices. Each row is its own allocation, so freeing must walk the
 * same extents that allocating did.
 */
#include "storage/tables.h"

#include <cstdlib>

namespace td {
namespace {

std::size_t extent(int bound) {
  // Bounds are highest indices: a bound of n gives n + 1 elements. A negative
  // bound is a caller's fault; it is treated as an empty extent of one.
  return bound < 0 ? 1 : static_cast<std::size_t>(bound) + 1;
}

template <typename T>
T** alloc_2d(int n, int m) {
  // A 2-D table is one array of row pointers plus one array per row. Bounds (2, 3) give 3 rows of
  // 4 elements: four allocations in all.
  T** t = static_cast<T**>(alloc_array_checked(extent(n), sizeof(T*)));
  for (std::size_t i = 0; i < extent(n); ++i)
    t[i] = static_cast<T*>(alloc_array_checked(extent(m), sizeof(T)));
  return t;
}

template <typename T>
void free_2d(T** t, int n) {
  // A null table is skipped. The row bound must match the one the table was made with, since it
  // decides how many rows are freed.
  if (t == nullptr) return;
  for (std::size_t i = 0; i < extent(n); ++i) std::free(t[i]);
  std::free(t);
}

template <typename T>
T*** alloc_3d(int n, int m, int k) {
  T*** t = static_cast<T***>(alloc_array_checked(extent(n), sizeof(T**)));
  for (std::size_t i = 0; i < extent(n); ++i) {
    t[i] = static_cast<T**>(alloc_array_checked(extent(m), sizeof(T*)));
    for (std::size_t j = 0; j < extent(m); ++j)
      t[i][j] = static_cast<T*>(alloc_array_checked(extent(k), sizeof(T)));
  }
  return t;
}

template <typename T>
void free_3d(T*** t, int n, int m) {
  if (t == nullptr) return;
  for (std::size_t i = 0; i < extent(n); ++i) {
    for (std::size_t j = 0; j < extent(m); ++j) std::free(t[i][j]);
    std::free(t[i]);
  }
  std::free(t);
}

} // namespace

double** alloc_double_2d(int n, int m) { return alloc_2d<double>(n, m); }
// Rows are freed through their pointers, so the column bound has no part in freeing.
void free_double_2d(double** t, int n, int /*m*/) { free_2d(t, n); }
double*** alloc_double_3d(int n, int m, int k) { return alloc_3d<double>(n, m, k); }
void free_double_3d(double*** t, int n, int m) { free_3d(t, n, m); }
std::int32_t** alloc_int_2d(int n, int m) { return alloc_2d<std::int32_t>(n, m); }
void free_int_2d(std::int32_t** t, int n) { free_2d(t, n); }
std::int32_t*** alloc_int_3d(int n, int m, int k) { return alloc_3d<std::int32_t>(n, m, k); }
void free_int_3d(std::int32_t*** t, int n, int m) { free_3d(t, n, m); }

} // namespace td
