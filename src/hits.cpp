/*
 * Turns the magnitudes at the hit positions into shares of their sum, for the caller to
 * accumulate.
 */
#include "quillmore.h"

double kernelGetNr(const double *stats, const int *positions, int nh) {
  double sum = 0.0;
  for (int i = 0; i < nh; ++i) sum = sum + kernelAbsolute(stats[positions[i] - 1]);
  return sum;
}

void kernelGetPhit(const double *stats, const int *positions, int nh, double nr, double *out) {
  for (int i = 0; i < nh; ++i) {
    const int k = positions[i] - 1;
    // When every hit statistic is zero, nr is 0 and 0 / 0 stores NaN.
    out[k] = kernelAbsolute(stats[k]) / nr;
  }
}
