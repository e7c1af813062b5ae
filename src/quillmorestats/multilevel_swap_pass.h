/* The swap-and-score pass of the multilevel chain, written once over
 * Vec<W> (simd_vector.h); multilevel_swap.cpp instantiates it inside each
 * instruction set's target. Every lane does the same binary64 operations as
 * the scalar code, so the instruction set never changes a result.
 *
 * cs, cm: the cumulative weights S_i and the misses M_i of the current
 * subset (k members in rank order, cs[-1] = 0); the proposal removes member
 * a (weight qa) and inserts a non-member (weight qx, misses mx) at index b of
 * the new subset, whose arrays are written to ns, nm (ns[-1] = 0). The
 * weights are integers and every S a sum of them below 2^53, so every
 * addition here is exact: each new S_i and each S_(i-1) (the hit sum just
 * before member i) is an old S plus a constant of its segment, and so is
 * the same double whatever the order of earlier swaps.
 *
 * Writes into *hi the largest S_i - c M_i (the running score times NR at
 * member i) and into *lo the smallest S_(i-1) - c M_i (just before member i)
 * over the new subset. */
#ifndef QUILLMORESTATS_MULTILEVEL_SWAP_PASS_H
#define QUILLMORESTATS_MULTILEVEL_SWAP_PASS_H

#include <cmath>

#include "simd_vector.h"

/* 0, 1, ..., W - 1 in the lanes. */
QM_INLINE void laneIndices(double &v) { v = 0; }
template <class V> QM_INLINE void laneIndices(V &v) {
  v = V{};
  for (unsigned i = 0; i < sizeof(V) / sizeof(double); ++i) v[i] = (double)i;
}

/* The pass's arrays and its running extremes: two vector pairs (h0, l0 and
 * h1, l1, for two independent dependency chains) and one scalar pair. */
template <int W> struct SwapScan {
  typedef typename Vec<W>::type V;
  const double *cs, *cm;
  double *ns, *nm;
  double c;
  V cc, h0, h1, l0, l1, lane; /* lane: 0, 1, ..., W - 1 */
  double hs, ls;

  QM_INLINE SwapScan(const double *cs_, const double *cm_, double *ns_, double *nm_, double c_)
      : cs(cs_), cm(cm_), ns(ns_), nm(nm_), c(c_), hs(-HUGE_VAL), ls(HUGE_VAL) {
    broadcast(cc, c);
    broadcast(h0, -HUGE_VAL);
    broadcast(l0, HUGE_VAL);
    h1 = h0;
    l1 = l0;
    laneIndices(lane);
  }

  /* One vector of new indices [i, i + W) from old i + o, S shifted by dd
   * and M by ddm, stored, and its running score times NR at each member
   * (up) and just before it (down). A shift of 0 (AddS or AddM false) is not
   * added: x + 0 is x for every S and M (none is -0), and the members before
   * a and b, which keep both, need no addition at all. */
  template <bool AddS, bool AddM>
  QM_INLINE void move(int i, int o, const V &dd, const V &ddm, V &up, V &down) {
    V sv, ev, mv;
    loadTo(sv, cs + i + o);
    loadTo(ev, cs + i + o - 1);
    loadTo(mv, cm + i + o);
    if (AddS) {
      sv = sv + dd;
      ev = ev + dd;
    }
    if (AddM) mv = mv + ddm;
    storeFrom(ns + i, sv);
    storeFrom(nm + i, mv);
    V tv = mv * cc;
    rounded(tv);
    up = sv - tv;
    down = ev - tv;
  }

  /* move() into the running extremes h, l. */
  template <bool AddS, bool AddM>
  QM_INLINE void step(int i, int o, const V &dd, const V &ddm, V &h, V &l) {
    V up, down;
    move<AddS, AddM>(i, o, dd, ddm, up, down);
    maxInto(h, up);
    minInto(l, down);
  }

  /* One new index i from old i + o, into the scalar extremes. */
  template <bool AddS, bool AddM>
  QM_INLINE void point(int i, int o, double d, double dm) {
    double s = cs[i + o], e = cs[i + o - 1], m = cm[i + o];
    if (AddS) {
      s = s + d;
      e = e + d;
    }
    if (AddM) m = m + dm;
    ns[i] = s;
    nm[i] = m;
    double t = m * c;
    rounded(t);
    const double up = s - t, down = e - t;
    if (up > hs) hs = up;
    if (down < ls) ls = down;
  }

  /* New indices [from, end) from old index i + o, adding d to S and dm to
   * M (only where AddS, AddM say the shift is not 0): whole vectors, then
   * one more whose lanes from `end` on are kept out of the extremes. Those
   * lanes store values past the segment, which the segments after it (and
   * the inserted member) overwrite, or past k, where the arrays have room
   * (SwapKernel): every segment has one loop and no tail of its own, as the
   * lengths are random and each branch on them would be mispredicted about
   * half the time, which cost more than the pass's arithmetic. */
  template <bool AddS, bool AddM>
  QM_INLINE void segment(int from, int end, int o, double d, double dm) {
    int i = from;
    if (W == 1) {
      for (; i < end; ++i) point<AddS, AddM>(i, o, d, dm);
      return;
    }
    if (i >= end) return;
    V dd, ddm;
    broadcast(dd, d);
    broadcast(ddm, dm);
    for (; i + W < end; i += W) step<AddS, AddM>(i, o, dd, ddm, h0, l0);
    V up, down, left, none, all;
    move<AddS, AddM>(i, o, dd, ddm, up, down);
    broadcast(left, (double)(end - i));
    broadcast(none, -HUGE_VAL);
    broadcast(all, HUGE_VAL);
    up = lane < left ? up : none;
    down = lane < left ? down : all;
    maxInto(h1, up);
    minInto(l1, down);
  }

  QM_INLINE void extremes(double *hi, double *lo) {
    maxInto(h0, h1);
    minInto(l0, l1);
    const double hv = Lanes<W>::max(h0), lv = Lanes<W>::min(l0);
    *hi = hv > hs ? hv : hs;
    *lo = lv < ls ? lv : ls;
  }
};

template <int W>
QM_INLINE void swapPass(const double *cs, const double *cm, double *ns, double *nm, int k, int a,
                        int b, double qa, double qx, double mx, double c, double *hi,
                        double *lo) {
  SwapScan<W> scan(cs, cm, ns, nm, c);
  double before; /* S just before the inserted member */
  if (b >= a) {
    /* The members between the removed one and the new place move down one
     * index: one miss more each, without the removed weight. */
    scan.template segment<false, false>(0, a, 0, 0.0, 0.0);
    scan.template segment<true, true>(a, b, 1, -qa, 1.0);
    before = cs[b] - qa;
  } else {
    /* The new member comes first: those up to the removed one move up. */
    scan.template segment<false, false>(0, b, 0, 0.0, 0.0);
    before = cs[b - 1];
  }
  {
    const double s = before + qx;
    ns[b] = s;
    nm[b] = mx;
    double t = mx * c;
    rounded(t);
    const double up = s - t, down = before - t;
    if (up > scan.hs) scan.hs = up;
    if (down < scan.ls) scan.ls = down;
  }
  if (b >= a) {
    scan.template segment<true, false>(b + 1, k, 0, qx - qa, 0.0);
  } else {
    scan.template segment<true, true>(b + 1, a + 1, -1, qx, -1.0);
    scan.template segment<true, false>(a + 1, k, 0, qx - qa, 0.0);
  }
  scan.extremes(hi, lo);
}

#endif /* QUILLMORESTATS_MULTILEVEL_SWAP_PASS_H */
