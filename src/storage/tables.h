// Heap tables addressed with inclusive bounds.
//
// A table made with bounds n and m has rows 0..n and columns 0..m:
//   double** t = alloc_double_2d(100, 13);  // t[0][0] .. t[100][13] are valid
// Rows are separate allocations. Elements are not initialised.
// Every allocation is checked: on failure the utility prints
// "Error allocating memory. Quiting" on standard output and ends the process
// with status 1.
#pragma once

#include <cstdint>

#include "common/alloc.h"

namespace td {

double** alloc_double_2d(int n, int m);
void free_double_2d(double** t, int n, int m); // m is accepted and not used

double*** alloc_double_3d(int n, int m, int k);
void free_double_3d(double*** t, int n, int m);

std::int32_t** alloc_int_2d(int n, int m);
void free_int_2d(std::int32_t** t, int n);

std::int32_t*** alloc_int_3d(int n, int m, int k);
void free_int_3d(std::int32_t*** t, int n, int m);

} // namespace td
