/* The passes of BatchPrefix (null_batch.h), written once over Vec<W>
 * (simd_vector.h); null_batch.cpp instantiates them inside each
 * instruction set's target. Hit sums are exact integers, so the lanes may
 * add in any grouping; every other operation is the scalar code's, lane by
 * lane, so the instruction set never changes a result.
 *
 * Arrays s and m hold the prefix's members in rank order: s[i] the hit sum
 * of members 0..i (s[-1] = 0), m[i] the misses before member i. */
#ifndef QUILLMORESTATS_NULL_BATCH_PASS_H
#define QUILLMORESTATS_NULL_BATCH_PASS_H

#include <cmath>
#include <cstdint>

#include "null_insert_pass.h"
#include "simd_vector.h"

/* Members from..to-1 move up by off places: each gains the hit weight add
 * of the new members below it and loses off misses. From the top down:
 * every step loads its places before it stores, and the next step loads
 * only places below those stored. */
template <int W>
QM_INLINE void shiftPass(double *s, double *m, int from, int to, int off, double add) {
  typedef typename Vec<W>::type V;
  V aa, oo;
  broadcast(aa, add);
  broadcast(oo, (double)off);
  int i = to;
  for (; i - 2 * W >= from; i -= 2 * W) {
    V sA, sB, mA, mB;
    loadTo(sA, s + i - 2 * W);
    loadTo(sB, s + i - W);
    loadTo(mA, m + i - 2 * W);
    loadTo(mB, m + i - W);
    sA = sA + aa;
    sB = sB + aa;
    mA = mA - oo;
    mB = mB - oo;
    storeFrom(s + i - 2 * W + off, sA);
    storeFrom(s + i - W + off, sB);
    storeFrom(m + i - 2 * W + off, mA);
    storeFrom(m + i - W + off, mB);
  }
  const double o = (double)off;
  for (; i > from; --i) {
    s[i - 1 + off] = s[i - 1] + add;
    m[i - 1 + off] = m[i - 1] - o;
  }
}

/* A batch of d new members into the arrays of k, from the top down: the
 * old members above new member j (ranks ascending, place[j] old members
 * below it, cum[j] the units of new members 0..j) move up by j + 1 places,
 * then member j takes its place. Every hit sum is exact, so each is the sum
 * of the units of the members at and below it whatever the order of the
 * additions. */
template <int W>
QM_INLINE void insertBatchPass(double *s, double *m, int k, const int *rank, const int *place,
                               const double *cum, int d) {
  if (k == 0) {  /* the first batch: nothing to move */
    for (int j = 0; j < d; ++j) {
      s[j] = cum[j];
      m[j] = (double)(rank[j] - 1 - j);
    }
    return;
  }
  int top = k;
  for (int j = d - 1; j >= 0; --j) {
    const int p = place[j];
    const double added = cum[j];
    if (top - p >= 4 * W) {
      shiftPass<W>(s, m, p, top, j + 1, added);
    } else {
      const double o = (double)(j + 1);
      for (int i = top - 1; i >= p; --i) {
        s[i + j + 1] = s[i] + added;
        m[i + j + 1] = m[i] - o;
      }
    }
    const int at = p + j;
    s[at] = s[p - 1] + added;
    m[at] = (double)(rank[j] - 1 - at);
    top = p;
  }
}

/* The ranks marked in fresh (bit r - 1 for rank r, over words words), in
 * ascending order, each with its old place counted from the members' bit
 * set and the running sum of their units; marks them as members and clears
 * fresh. Returns their number. */
QM_INLINE int readBatchBits(uint64_t *members, uint64_t *fresh, int words, const double *units,
                            int *rank, int *place, double *cum) {
  int count = 0, before = 0;
  double added = 0.0;
  for (int w = 0; w < words; ++w) {
    const uint64_t old = members[w];
    uint64_t f = fresh[w];
    if (f) {
      members[w] = old | f;
      fresh[w] = 0;
      do {
        const int b = __builtin_ctzll(f);
        rank[count] = (w << 6) + b + 1;
        place[count] = before + __builtin_popcountll(old & ((1ULL << b) - 1));
        added += units[(w << 6) + b];
        cum[count] = added;
        ++count;
        f &= f - 1;
      } while (f);
    }
    before += __builtin_popcountll(old);
  }
  return count;
}

/* The arrays anew from the bit sets, for a batch large against the prefix:
 * the members and the ranks marked in fresh, in rank order, their hit sums
 * added in integers (exact, as the units are integers below 2^53) and
 * their misses. Marks fresh as members and clears it; returns the members'
 * number. */
QM_INLINE int rebuildPass(uint64_t *members, uint64_t *fresh, int words, const double *units,
                          double *s, double *m) {
  int i = 0;
  int64_t sum = 0;
  for (int w = 0; w < words; ++w) {
    uint64_t bits = members[w] | fresh[w];
    members[w] = bits;
    fresh[w] = 0;
    while (bits) {
      const int r = (w << 6) + __builtin_ctzll(bits);  /* rank - 1 */
      sum += (int64_t)units[r];
      s[i] = (double)sum;
      m[i] = (double)(r - i);
      ++i;
      bits &= bits - 1;
    }
  }
  return i;
}

/* The extremes of the running score times NR over k members, c = NR /
 * (n - k): at member i the score is s[i] - c m[i], just before it
 * s[i - 1] - c m[i], as in the insert pass, whose loop over the members it
 * leaves in place this is (null_insert_pass.h). */
template <int W>
QM_INLINE void scorePass(const double *s, const double *m, int k, double c, double *hi,
                         double *lo) {
  typedef typename Vec<W>::type V;
  V cc, h0, h1, l0, l1;
  broadcast(cc, c);
  broadcast(h0, -HUGE_VAL);
  broadcast(l0, HUGE_VAL);
  h1 = h0;
  l1 = l0;
  double hs = -HUGE_VAL, ls = HUGE_VAL;
  scoreUnchanged<W>(s, m, k, c, cc, h0, h1, l0, l1, hs, ls);
  mergeExtremes<W>(h0, h1, l0, l1, hs, ls, hi, lo);
}

#endif /* QUILLMORESTATS_NULL_BATCH_PASS_H */
