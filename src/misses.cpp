#include "quillmore.h"

void kernelGetPmiss(const int *positions, int n, int nh, double *out) {
  /* The difference is taken in int, as the count it is, before converting. */
  const double q = 1.0 / static_cast<double>(n - nh);
  /* Four stores per step: at R's default -O2 the compiler's basic-block
   * vectoriser turns them into vector stores, which a plain loop does not
   * get there. */
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    out[i] = q;
    out[i + 1] = q;
    out[i + 2] = q;
    out[i + 3] = q;
  }
  for (; i < n; ++i) out[i] = q;
  for (int k = 0; k < nh; ++k) out[positions[k] - 1] = 0.0;
}
