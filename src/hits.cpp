#include "quillmore.h"

double getNr(const double *stats, const int *positions, int nh) {
  double sum = 0.0;
  for (int i = 0; i < nh; ++i) sum = sum + absolute(stats[positions[i] - 1]);
  return sum;
}

void getPhit(const double *stats, const int *positions, int nh, double nr, double *out) {
  for (int i = 0; i < nh; ++i) {
    const int k = positions[i] - 1;
    out[k] = absolute(stats[k]) / nr;
  }
}
