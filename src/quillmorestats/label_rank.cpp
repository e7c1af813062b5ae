/* The compute code of the label null that needs no threads: the miss sums
 * as runs of equal steps, the ranking of a metric and the splits of two
 * classes. No R API. */
#include "label_rank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine.h"
#include "score_at_members.h"

namespace {

/* t * a is exact in binary64 (t a whole number below 2^31, a > 0 normal):
 * the odd parts of a's significand and of t multiply to below 2^53. */
bool exactProduct(double a, int t) {
  if (a == 0 || t == 0) return true;
  int e;
  uint64_t sig = (uint64_t)std::ldexp(std::fabs(std::frexp(a, &e)), 53);
  while ((sig & 1) == 0) sig >>= 1;
  uint64_t f = (uint64_t)t;
  while ((f & 1) == 0) f >>= 1;
  return sig <= ((uint64_t(1) << 53) - 1) / f;
}

/* value + t * step equals target with no rounding in either operation; the
 * sum's rounding error is found by the two-sum, which has no products, so
 * no build can contract it. */
bool runHolds(const MissRun &run, int m, double target) {
  const int t = m - run.from;
  if (!exactProduct(run.step, t)) return false;
  const double p = (double)t * run.step;
  const double s = run.value + p;
  const double b = s - run.value;
  const double err = (run.value - (s - b)) + (p - b);
  return err == 0 && s == target;
}

double binomial(int a, int b) {
  if (b < 0 || b > a) return 0;
  double c = 1;
  for (int i = 1; i <= b; ++i) c = c * (double)(a - b + i) / (double)i;
  return c;
}

}  // namespace

int buildMissRuns(int n, int k, double *table, MissRun *out, int capacity) {
  fillMissTable(n, k, table);
  const int last = n - k;
  int count = 0;
  int from = 0;
  while (from <= last) {
    if (count == capacity) return -1;
    MissRun run;
    run.from = from;
    run.value = table[from];
    run.step = from < last ? table[from + 1] - table[from] : 0.0;
    int m = from + 1;
    while (m <= last && runHolds(run, m, table[m])) ++m;
    out[count++] = run;
    from = m;
  }
  return count;
}

void rankByMetric(const double *metric, int n, uint64_t *work, int *counts, int *order) {
  /* A stable least-significant-digit radix sort of (key, gene) in six passes
   * of 11 bits; passes in which every key has the same digit are skipped. */
  uint64_t *keys = work, *keys2 = work + n;
  uint64_t *genes = work + 2 * (size_t)n, *genes2 = work + 3 * (size_t)n;
  const int bits = rankDigitBits, passes = rankPasses, buckets = 1 << bits;
  std::fill(counts, counts + (size_t)passes * buckets, 0);
  for (int g = 0; g < n; ++g) {
    keys[g] = decreasingKey(metric[g]);
    genes[g] = (uint64_t)g;
    for (int p = 0; p < passes; ++p)
      ++counts[(size_t)p * buckets + ((keys[g] >> (p * bits)) & (buckets - 1))];
  }
  for (int p = 0; p < passes; ++p)
    radixPass(keys, genes, keys2, genes2, counts + (size_t)p * buckets, n, p * bits, buckets);
  for (int r = 0; r < n; ++r) order[r] = (int)genes[r];
}

void unrankSplit(double t, int m, int na, double *labels) {
  int k = na;
  for (int j = 0; j < m; ++j) {
    if (k == 0) {
      labels[j] = 0;
      continue;
    }
    const double with = binomial(m - 1 - j, k - 1);
    if (t < with) {
      labels[j] = 1;
      --k;
    } else {
      labels[j] = 0;
      t -= with;
    }
  }
}

double rankSplit(const double *labels, int m) {
  int k = 0;
  for (int j = 0; j < m; ++j) k += labels[j] != 0;
  double t = 0;
  for (int j = 0; j < m && k > 0; ++j) {
    if (labels[j] != 0) --k;
    else t += binomial(m - 1 - j, k - 1);
  }
  return t;
}

