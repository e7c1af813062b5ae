/* The swap-and-score pass of the multilevel chain (multilevel_swap_pass.h,
 * built for each instruction set in multilevel_swap.cpp). Compute code. */
#ifndef QUILLMORESTATS_MULTILEVEL_SWAP_H
#define QUILLMORESTATS_MULTILEVEL_SWAP_H

#include <vector>

#include "engine.h"

/* From the cumulative weights cs and misses cm of k members (cs[-1] = 0),
 * writes those of the subset without member a (weight qa) and with a new
 * member of weight qx and misses mx at index b into ns, nm (ns[-1] = 0), and
 * the extremes of its running score times NR, c = NR / (n - k), into *hi and
 * *lo. Each array has room for 8 doubles past its k: the pass reads there
 * and writes there. */
typedef void (*SwapKernel)(const double *cs, const double *cm, double *ns, double *nm, int k,
                           int a, int b, double qa, double qx, double mx, double c, double *hi,
                           double *lo);

/* The pass of the instruction set simdChosen() names (simd.h); every set
 * gives the same results. */
SwapKernel swapKernel();

/* Every pass this processor can run, plain C++ first, for tests. */
std::vector<SwapKernel> swapKernels();

#endif /* QUILLMORESTATS_MULTILEVEL_SWAP_H */
