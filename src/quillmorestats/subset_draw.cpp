/* Uniformly random k-subsets of 1..n (subset_draw.h). */
#include "subset_draw.h"

#include <algorithm>

void drawSubset(int n, int k, Rng &rng, std::vector<int> &perm, int *out) {
  for (int i = 0; i < k; ++i) {
    const int j = i + (int)rng.below((uint32_t)(n - i));
    std::swap(perm[i], perm[j]);
    out[i] = j;  /* remember the swap */
  }
  /* out[i] holds the position swapped into i. Undo the swaps in reverse
   * order, reading member i just before its own swap is undone (later swaps
   * touch positions above i only). */
  for (int i = k - 1; i >= 0; --i) {
    const int j = out[i];
    out[i] = perm[i];
    std::swap(perm[i], perm[j]);
  }
  std::sort(out, out + k);
}

namespace {

/* Marks m distinct ranks of 1..n, drawn uniformly by rejection, in `seen`. */
void markRandom(int n, int m, Rng &rng, uint64_t *seen) {
  for (int drawn = 0; drawn < m;) {
    const int r = 1 + (int)rng.below((uint32_t)n);
    uint64_t &word = seen[r >> 6];
    const uint64_t bit = (uint64_t)1 << (r & 63);
    if (!(word & bit)) {
      word |= bit;
      ++drawn;
    }
  }
}

}  // namespace

void drawSparse(int n, int k, Rng &rng, uint64_t *seen, int *out) {
  markRandom(n, k, rng, seen);
  int o = 0;
  for (int w = 0; o < k; ++w) {
    uint64_t word = seen[w];
    seen[w] = 0;
    while (word) {
      out[o++] = (w << 6) + __builtin_ctzll(word);
      word &= word - 1;
    }
  }
}

void drawComplement(int n, int k, Rng &rng, uint64_t *seen, int *out) {
  markRandom(n, n - k, rng, seen);
  /* Bit b of word w is rank 64 w + b: rank 0 (bit 0 of word 0) and the ranks
   * past n in the last word are not in 1..n. */
  const int last = n >> 6;
  int o = 0;
  for (int w = 0; w <= last; ++w) {
    uint64_t word = ~seen[w];
    seen[w] = 0;
    if (w == 0) word &= ~(uint64_t)1;
    if (w == last && (n & 63) != 63) word &= ((uint64_t)1 << ((n & 63) + 1)) - 1;
    while (word) {
      out[o++] = (w << 6) + __builtin_ctzll(word);
      word &= word - 1;
    }
  }
}
