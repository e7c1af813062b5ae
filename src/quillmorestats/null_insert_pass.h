/* The insert-and-score pass of PrefixScorer, written once over Vec<W>
 * (simd_vector.h); null_prefix.cpp instantiates it inside each instruction
 * set's target. Every lane does the same binary64 operations as the scalar
 * code, so the instruction set never changes a result.
 *
 * Arrays s and m hold the prefix's k members, with s[-1] = 0 before them; p
 * is where the new member goes (the members from p on move up by one place).
 * The score just before member i uses s[i - 1], the hit sum of the members
 * before it. Writes the new member and, when score is true, the running
 * score's maximum and minimum times NR into *hi and *lo. */
#ifndef QUILLMORESTATS_NULL_INSERT_PASS_H
#define QUILLMORESTATS_NULL_INSERT_PASS_H

#include <cmath>

#include "simd_vector.h"

/* The extremes of the running score times NR over members [0, end), whose
 * arrays need no update: at member i, s[i] - t and s[i - 1] - t with t =
 * m[i] c (cc: c in every lane), into the vector pairs h0, l0 and h1, l1
 * (two independent dependency chains) and the scalars hs, ls. */
template <int W>
QM_INLINE void scoreUnchanged(const double *s, const double *m, int end, double c,
                              const typename Vec<W>::type &cc, typename Vec<W>::type &h0,
                              typename Vec<W>::type &h1, typename Vec<W>::type &l0,
                              typename Vec<W>::type &l1, double &hs, double &ls) {
  typedef typename Vec<W>::type V;
  int i = 0;
  for (; i + 2 * W <= end; i += 2 * W) {
    V mA, mB, sA, sB, eA, eB;
    loadTo(mA, m + i);
    loadTo(mB, m + i + W);
    loadTo(sA, s + i);
    loadTo(sB, s + i + W);
    loadTo(eA, s + i - 1);
    loadTo(eB, s + i - 1 + W);
    V tA = mA * cc, tB = mB * cc;
    rounded(tA);
    rounded(tB);
    maxInto(h0, sA - tA);
    maxInto(h1, sB - tB);
    minInto(l0, eA - tA);
    minInto(l1, eB - tB);
  }
  for (; i < end; ++i) {
    double t = m[i] * c;
    rounded(t);
    const double up = s[i] - t, down = s[i - 1] - t;
    if (up > hs) hs = up;
    if (down < ls) ls = down;
  }
}

/* The pairs' and the scalars' extremes into *hi and *lo. */
template <int W>
QM_INLINE void mergeExtremes(typename Vec<W>::type &h0, const typename Vec<W>::type &h1,
                             typename Vec<W>::type &l0, const typename Vec<W>::type &l1,
                             double hs, double ls, double *hi, double *lo) {
  maxInto(h0, h1);
  minInto(l0, l1);
  const double hv = Lanes<W>::max(h0), lv = Lanes<W>::min(l0);
  *hi = hv > hs ? hv : hs;
  *lo = lv < ls ? lv : ls;
}

template <int W, bool score>
QM_INLINE void insertPass(double *s, double *m, int k, int p, double w, double missesNew,
                          double c, double *hi, double *lo) {
  typedef typename Vec<W>::type V;
  V cc, ww, one, h0, l0;
  broadcast(cc, c);
  broadcast(ww, w);
  broadcast(one, 1.0);
  broadcast(h0, -HUGE_VAL);
  broadcast(l0, HUGE_VAL);
  V h1 = h0, l1 = l0;
  double hs = -HUGE_VAL, ls = HUGE_VAL;
  /* The members after p, from the top down: new place j takes old j - 1.
   * Each step loads everything it needs before it stores, and the next step
   * loads only places below those stored. */
  int j = k;
  for (; j - 2 * W >= p; j -= 2 * W) {
    const int to = j - 2 * W + 1;
    V sA, sB, mA, mB;
    loadTo(sA, s + to - 1);
    loadTo(sB, s + to - 1 + W);
    loadTo(mA, m + to - 1);
    loadTo(mB, m + to - 1 + W);
    sA = sA + ww;
    sB = sB + ww;
    mA = mA - one;
    mB = mB - one;
    /* The new hit sums one place lower: old s[j - 2] + w, which for the
     * place after the new member is its own s, old s[p - 1] + w. */
    V eA = sA, eB = sB;
    if (score) {
      loadTo(eA, s + to - 2);
      loadTo(eB, s + to - 2 + W);
      eA = eA + ww;
      eB = eB + ww;
    }
    storeFrom(s + to, sA);
    storeFrom(s + to + W, sB);
    storeFrom(m + to, mA);
    storeFrom(m + to + W, mB);
    if (score) {
      V tA = mA * cc, tB = mB * cc;
      rounded(tA);
      rounded(tB);
      maxInto(h0, sA - tA);
      maxInto(h1, sB - tB);
      minInto(l0, eA - tA);
      minInto(l1, eB - tB);
    }
  }
  for (; j > p; --j) {
    const double before = s[j - 2] + w;
    s[j] = s[j - 1] + w;
    m[j] = m[j - 1] - 1.0;
    if (score) {
      double t = m[j] * c;
      rounded(t);
      const double up = s[j] - t, down = before - t;
      if (up > hs) hs = up;
      if (down < ls) ls = down;
    }
  }
  /* The new member, then the members before it, unchanged. */
  s[p] = s[p - 1] + w;
  m[p] = missesNew;
  if (!score) return;
  scoreUnchanged<W>(s, m, p + 1, c, cc, h0, h1, l0, l1, hs, ls);
  mergeExtremes<W>(h0, h1, l0, l1, hs, ls, hi, lo);
}

#endif /* QUILLMORESTATS_NULL_INSERT_PASS_H */
