/* The integer weights of the incremental scorer (multilevel_scorers.h) and
 * whether they hold a typical subset within the tolerance. */
#include "multilevel_scorers.h"

#include <algorithm>
#include <cmath>

namespace multilevel {

namespace {

/* Whether the integer weights keep a typical subset within the tolerance:
 * a subset of k median (nonzero) magnitudes has NR = k * median, and the
 * incremental scorer's bound (below) holds while NR >= k T / (3.75 n). A few extreme statistics
 * make T so large that ordinary weights round to few bits or to 0 (one of
 * -1e16 among values near 1 takes them all to 0); the run then uses the
 * exact scorer (multilevelTail). */
bool weightsHold(const std::vector<double> &sortedMag, int n, double top) {
  int nonzero = n;
  while (nonzero > 0 && !(sortedMag[nonzero - 1] > 0)) --nonzero;
  if (nonzero == 0) return true;
  return 3.75 * (double)n * sortedMag[(nonzero - 1) / 2] >= top;
}

}  // namespace

/* The incremental scorer.
 *
 * Error: with weights off by at most 2^-52 T each (below), every S_i and NR
 * is within 2^-52 k T of its real value, so S_i / NR within 2^-51 k T / NR
 * (u = 2^-53: 4 k u T / NR); c = NR / (n - k), the product c M_i, the
 * difference and the division by NR add at most about 6 u. The exact scorer
 * is within (n + 3k + 2) u of the real score, so the two differ by at most
 * about (4 k T / NR + n + 3k + 8) u <= (4 k T / NR + 5 n) u, within
 * nullTolerance(n) = 20 n u whenever NR / k >= T / (3.75 n): unless the
 * subset's weights average less than T / (3.75 n), a tiny fraction of the
 * largest ones (T / k on average) when k << n. The tolerance then lets a
 * score equal to |e| in exact arithmetic reach it, as in the null.
 *
 * The integer weights of size k: round(|stat| * 2^p), with 2^p the largest
 * power of two for which the k largest magnitudes sum to at most 2^52. Any
 * k of the rounded weights then sum to less than 2^53 (each rounds up by at
 * most 1/2), so every S is an exact sum in binary64, in any order. Integer
 * statistics stay exact; in general each weight is off by at most
 * 2^-p / 2 < 2^-52 T, T the sum of the k largest magnitudes. */
void fillWeights(const double *mag, int n, int k, MultilevelWorkspace &work) {
  if (work.sortedMag.empty()) {
    work.sortedMag.assign(mag, mag + n);
    std::sort(work.sortedMag.begin(), work.sortedMag.end(), [](double x, double y) { return x > y; });
  }
  double top = 0.0;
  for (int i = 0; i < k; ++i) top += work.sortedMag[i];
  work.weights.resize(n);
  if (!(top > 0)) {
    std::fill(work.weights.begin(), work.weights.end(), 0.0);
  } else {
    int e;
    std::frexp(top, &e);  /* top = f 2^e, f in [0.5, 1): top 2^(52 - e) in [2^51, 2^52) */
    for (int i = 0; i < n; ++i) work.weights[i] = std::round(std::ldexp(mag[i], 52 - e));
  }
  work.weightSize = k;
  work.weightsHold = weightsHold(work.sortedMag, n, top);
}

}  // namespace multilevel
