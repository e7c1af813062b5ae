/* The parts of the label null that need no threads and no R: the miss sums
 * of a set size as runs of equal steps, the ranking of a metric, and the
 * splits of the samples into two classes. */
#ifndef QUILLMORESTATS_LABEL_RANK_H
#define QUILLMORESTATS_LABEL_RANK_H

#include <cstdint>
#include <cstring>
#include <utility>

/* The miss sums of a set size as a few runs of equal steps: entries
 * from..(next run's from - 1) of fillMissTable(n, k) are value + t * step,
 * t = m - from, each product and sum exact in binary64, so that any
 * evaluation gives the table's bits. About 3 runs per binade of the sums. */
struct MissRun {
  int from;
  double value, step;
};

/* The runs of fillMissTable(n, k) into out (at most capacity); `table`
 * holds n - k + 1 doubles of work space. Returns the number of runs, or -1
 * when more than capacity are needed. */
int buildMissRuns(int n, int k, double *table, MissRun *out, int capacity);

/* Order-preserving 64-bit key of a double, decreasing: -0 and +0 alike. */
inline uint64_t decreasingKey(double x) {
  x = x + 0.0;
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  u = (u >> 63) ? ~u : (u | (uint64_t(1) << 63));
  return ~u;
}

/* One pass of a stable least-significant-digit radix sort of n (key, gene)
 * pairs on the digit (key >> shift) & (buckets - 1), whose counts `count`
 * holds (and which become offsets): from keys/genes into keys2/genes2, then
 * the pointers swapped, so that keys/genes hold the result. A pass in which
 * every key has the same digit would keep the order: it is skipped. */
inline void radixPass(uint64_t *&keys, uint64_t *&genes, uint64_t *&keys2, uint64_t *&genes2,
                      int *count, int n, int shift, int buckets) {
  if (n == 0 || count[(keys[0] >> shift) & (buckets - 1)] == n) return;
  int sum = 0;
  for (int b = 0; b < buckets; ++b) {
    const int c = count[b];
    count[b] = sum;
    sum += c;
  }
  for (int g = 0; g < n; ++g) {
    const int at = count[(keys[g] >> shift) & (buckets - 1)]++;
    keys2[at] = keys[g];
    genes2[at] = genes[g];
  }
  std::swap(keys, keys2);
  std::swap(genes, genes2);
}

/* One ranking of n genes: by decreasing metric, ties in gene order (as
 * rankStats() in R orders them). order[r] is the 0-based gene at rank r + 1.
 * work holds 4 * n 64-bit words, counts rankPasses << rankDigitBits ints. */
const int rankDigitBits = 11, rankPasses = 6;
void rankByMetric(const double *metric, int n, uint64_t *work, int *counts, int *order);

/* The labelling of the two classes at index t (0-based) in lexicographic
 * order of the first class's samples: labels[j] = 1 for them, else 0. */
void unrankSplit(double t, int m, int na, double *labels);

/* The lexicographic index of a labelling of two classes. */
double rankSplit(const double *labels, int m);

#endif /* QUILLMORESTATS_LABEL_RANK_H */
