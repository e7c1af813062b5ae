/* The five kernels under their exported names, for other native code that
 * calls them by symbol. Each forwards to the body under its internal name.
 * This library registers no routines, by design: it is found by symbol name
 * (R's getEs as well), so R CMD check's NOTE about R_registerRoutines stays
 * (DEVELOPING.md, "No routine registration, on purpose"). */
#include "quillmore.h"

double absolute(double x) { return kernelAbsolute(x); }

void cumsum(double *values, int n) { kernelCumsum(values, n); }

double getNr(const double *stats, const int *positions, int nh) {
  return kernelGetNr(stats, positions, nh);
}

void getPhit(const double *stats, const int *positions, int nh, double nr, double *out) {
  kernelGetPhit(stats, positions, nh, nr, out);
}

void getPmiss(const int *positions, int n, int nh, double *out) {
  kernelGetPmiss(positions, n, nh, out);
}
