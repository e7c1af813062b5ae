/* Running-sum kernels of the quillmore library.
 *
 * Plain routines over raw arrays with explicit signed 32-bit counts. They
 * allocate nothing, keep no state and check nothing: every position must lie
 * in 1..n of the arrays it indexes (position p addresses index p - 1).
 * All arithmetic is binary64, one term at a time in ascending index order.
 */
#ifndef QUILLMORE_H
#define QUILLMORE_H

/* The results are fixed to the last bit by the order of operations; flags
 * that let the compiler reassociate sums or assume away NaN would change
 * them silently. */
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "quillmore must be compiled with IEEE semantics: remove -ffast-math / -ffinite-math-only"
#endif

#if defined(_WIN32)
#define QUILLMORE_EXPORT __declspec(dllexport)
#define QUILLMORE_INTERNAL
#else
#define QUILLMORE_EXPORT __attribute__((visibility("default")))
#define QUILLMORE_INTERNAL __attribute__((visibility("hidden")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Magnitude: -x when x < 0, else x, so -0.0 and NaN come back unchanged. */
QUILLMORE_EXPORT double absolute(double x);

/* values[i] += values[i - 1] for i = 1..n-1, in place, left to right. */
QUILLMORE_EXPORT void cumsum(double *values, int n);

/* NR: the sum of the magnitudes of stats at the nh positions (0.0 if none). */
QUILLMORE_EXPORT double getNr(const double *stats, const int *positions, int nh);

/* out[p - 1] = magnitude(stats[p - 1]) / nr for each position p; no other
 * entry of out is written. */
QUILLMORE_EXPORT void getPhit(const double *stats, const int *positions, int nh,
                              double nr, double *out);

/* out[0..n-1] = 1 / (n - nh), then 0.0 at every position. */
QUILLMORE_EXPORT void getPmiss(const int *positions, int n, int nh, double *out);

/* The kernel bodies, under internal names. The exported routines above
 * forward to them, and the library's own code (getEs, the engine) calls them
 * directly: a hidden symbol always binds inside its own library, so no other
 * loaded library that exports a `cumsum` or an `absolute` can stand in. */
QUILLMORE_INTERNAL double kernelAbsolute(double x);
QUILLMORE_INTERNAL void kernelCumsum(double *values, int n);
QUILLMORE_INTERNAL double kernelGetNr(const double *stats, const int *positions, int nh);
QUILLMORE_INTERNAL void kernelGetPhit(const double *stats, const int *positions, int nh,
                                      double nr, double *out);
QUILLMORE_INTERNAL void kernelGetPmiss(const int *positions, int n, int nh, double *out);

#ifdef __cplusplus
}
#endif

#endif /* QUILLMORE_H */
