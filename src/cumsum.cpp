#include "quillmore.h"

void kernelCumsum(double *values, int n) {
  if (n <= 1) return;
  /* The running total stays in a register instead of being reloaded from
   * values[i - 1]; the operands keep the order values[i] + values[i - 1]. */
  double total = values[0];
  for (int i = 1; i < n; ++i) {
    total = values[i] + total;
    values[i] = total;
  }
}
