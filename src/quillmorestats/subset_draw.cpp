/* Uniformly random k-subsets of 1..n (subset_draw.h). */
#include "subset_draw.h"

#include <algorithm>

namespace {

/* The ranks marked in `seen` (marked = true) or those of 1..n not marked,
 * ascending, into out; clears the set. Bit b of word w is rank 64 w + b:
 * rank 0 (bit 0 of word 0) and the ranks past n in the last word are not in
 * 1..n. */
void readOff(int n, uint64_t *seen, bool marked, int *out) {
  const int last = n >> 6;
  int o = 0;
  for (int w = 0; w <= last; ++w) {
    uint64_t word = marked ? seen[w] : ~seen[w];
    seen[w] = 0;
    if (w == 0) word &= ~(uint64_t)1;
    if (w == last && (n & 63) != 63) word &= ((uint64_t)1 << ((n & 63) + 1)) - 1;
    if (word == ~(uint64_t)0) {  /* common in a set of most of the list */
      for (int b = 0; b < 64; ++b) out[o++] = (w << 6) + b;
      continue;
    }
    while (word) {
      out[o++] = (w << 6) + __builtin_ctzll(word);
      word &= word - 1;
    }
  }
}

/* The m ranks marked in `seen` (m >= 0 of them, all in 1..n), ascending,
 * into out; clears the set. What readOff(n, seen, true, out) gives, without
 * its branch on the bits of each word, which sparse random words mispredict
 * about once a word (1.2-1.6 us a draw of 150-500 of 11,802, against 0.6-0.8
 * us here): the first four set bits of a word are written unconditionally,
 * those not there into slots that later words (or, past the last rank, the
 * last rank itself, written after them) overwrite. Below 64 marks most words
 * are 0 and skipping them is cheaper. Stops at the word of the last mark:
 * the rest of the set is clear already. */
template <bool skipZero>
void readOffMarks(int m, uint64_t *seen, int *out) {
  const int lastIndex = m - 1;
  const uint64_t top = (uint64_t)1 << 63;  /* a bit for ctz in a word without one */
  int o = 0;
  for (int w = 0; o < m; ++w) {
    const uint64_t w0 = seen[w];
    if (skipZero && w0 == 0) continue;
    seen[w] = 0;
    const int base = w << 6;
    const uint64_t w1 = w0 & (w0 - 1), w2 = w1 & (w1 - 1), w3 = w2 & (w2 - 1);
    uint64_t rest = w3 & (w3 - 1);
    const int v0 = base + __builtin_ctzll(w0 | top), v1 = base + __builtin_ctzll(w1 | top);
    const int v2 = base + __builtin_ctzll(w2 | top), v3 = base + __builtin_ctzll(w3 | top);
    out[o + 3 < lastIndex ? o + 3 : lastIndex] = v3;
    out[o + 2 < lastIndex ? o + 2 : lastIndex] = v2;
    out[o + 1 < lastIndex ? o + 1 : lastIndex] = v1;
    out[o] = v0;
    int count = (w0 != 0) + (w1 != 0) + (w2 != 0) + (w3 != 0);
    if (rest) {
      int p = o + 4;
      for (; rest; rest &= rest - 1) out[p++] = base + __builtin_ctzll(rest);
      count = p - o;
    }
    o += count;
  }
}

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

void drawSubset(int n, int k, Rng &rng, std::vector<int> &perm, uint64_t *seen, int *out) {
  int *p = perm.data();
  for (int i = 0; i < k; ++i) std::swap(p[i], p[i + (int)rng.below((uint32_t)(n - i))]);
  /* The members are p[0..k-1]: those left out are marked, fewer when 2k > n
   * (the only use), and perm is then written back to 1..n, which costs less
   * than undoing the swaps. */
  if (2 * k > n) {
    for (int i = k; i < n; ++i) seen[p[i] >> 6] |= (uint64_t)1 << (p[i] & 63);
    readOff(n, seen, false, out);
  } else {
    for (int i = 0; i < k; ++i) seen[p[i] >> 6] |= (uint64_t)1 << (p[i] & 63);
    readOff(n, seen, true, out);
  }
  for (int i = 0; i < n; ++i) p[i] = i + 1;
}

void drawSparse(int n, int k, Rng &rng, uint64_t *seen, int *out) {
  markRandom(n, k, rng, seen);
  if (k < 64) readOffMarks<true>(k, seen, out);
  else readOffMarks<false>(k, seen, out);
}

void drawComplement(int n, int k, Rng &rng, uint64_t *seen, int *out) {
  markRandom(n, n - k, rng, seen);
  readOff(n, seen, false, out);
}
