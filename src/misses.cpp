#include "quillmore.h"

void getPmiss(const int *positions, int n, int nh, double *out) {
  /* The difference is taken in int, as the count it is, before converting. */
  const double q = 1.0 / static_cast<double>(n - nh);
  for (int i = 0; i < n; ++i) out[i] = q;
  for (int i = 0; i < nh; ++i) out[positions[i] - 1] = 0.0;
}
