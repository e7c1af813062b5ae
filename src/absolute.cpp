#include "quillmore.h"

/* A strict comparison rather than fabs(): -0.0 and NaN keep their sign bit,
 * which is what the hit weights are defined by. */
double kernelAbsolute(double x) {
  return x < 0 ? -x : x;
}
