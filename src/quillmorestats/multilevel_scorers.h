/* The scorers of a multilevel run, as chains over one subset: the exact one
 * (scoreAtMembers' arithmetic) and the incremental one (integer weights,
 * one swap-and-score pass per proposal), and the integer weights
 * (multilevel_scorers.cpp). Compute code only (no R API); internal to the
 * stage. */
#ifndef QUILLMORESTATS_MULTILEVEL_SCORERS_H
#define QUILLMORESTATS_MULTILEVEL_SCORERS_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "multilevel.h"
#include "multilevel_complement.h"

namespace multilevel {

/* The j-th (0-based) rank of 1..n that is not among the ascending ranks r:
 * the non-members before r[idx] number r[idx] - 1 - idx, which never
 * decreases with idx, so a binary search finds the first member with more
 * than j non-members before it. */
inline int nonMember(const int *r, int k, int j) {
  int lo = 0, hi = k;
  while (lo < hi) {
    const int mid = (lo + hi) >> 1;
    if (r[mid] - 1 - mid > j) hi = mid; else lo = mid + 1;
  }
  return j + 1 + lo;
}

/* Replaces member i of the ascending ranks r by the non-member q, keeping r
 * ascending; returns the index q now has. Applied to that index and the old
 * rank it undoes itself. */
inline int replaceMember(int *r, int k, int i, int q) {
  const int pos = (int)(std::lower_bound(r, r + k, q) - r);
  if (pos > i) {
    std::memmove(r + i, r + i + 1, sizeof(int) * (size_t)(pos - 1 - i));
    r[pos - 1] = q;
    return pos - 1;
  }
  std::memmove(r + pos + 1, r + pos, sizeof(int) * (size_t)(i - pos));
  r[pos] = q;
  return pos;
}

/* The integer weights of size k into work.weights (multilevel_scorers.cpp). */
void fillWeights(const double *mag, int n, int k, MultilevelWorkspace &work);

/* The incremental scorer's state for one subset: S (cumulative integer
 * weights) and M (misses) of its members in rank order, S[-1] = 0. */
struct ChainState {
  double *s, *m;
};

/* Builds the state of the ascending ranks r. Every sum of k weights is an
 * exact integer (fillWeights), so S is the same in any order of additions:
 * four members at a time, the running sum waits for one addition per four
 * members instead of one per member. */
inline void buildState(const double *weights, const int *r, int k, ChainState st) {
  double sum = 0.0;
  int i = 0;
  for (; i + 4 <= k; i += 4) {
    const double w0 = weights[r[i] - 1], w1 = weights[r[i + 1] - 1];
    const double w2 = weights[r[i + 2] - 1], w3 = weights[r[i + 3] - 1];
    const double w01 = w0 + w1, w012 = w01 + w2, w0123 = w01 + (w2 + w3);
    st.s[i] = sum + w0;
    st.s[i + 1] = sum + w01;
    st.s[i + 2] = sum + w012;
    sum = sum + w0123;
    st.s[i + 3] = sum;
  }
  for (; i < k; ++i) {
    sum += weights[r[i] - 1];
    st.s[i] = sum;
  }
  for (int j = 0; j < k; ++j) st.m[j] = (double)(r[j] - 1 - j);
}

/* The searches below count the members before an index in blocks: a block
 * of M is a run of `searchBlock` members, and M never decreases, so the
 * blocks whose last member lies before the index are a prefix of them, and
 * the members before it are those blocks' plus those of the next block.
 * Every comparison is independent of the others, so the processor overlaps
 * them; a binary search, branchless or not, is a chain of dependent loads
 * (or mispredicted branches) that every proposal waits for, and cost the
 * chains about a fifth of their time on the GO BP table (bench/README.md,
 * "Profile of the multilevel stage on the GO BP table"). The comparisons
 * add into four counts, not one: a single count is a chain of dependent
 * additions, one comparison per cycle at best. */
constexpr int searchBlock = 16;

/* The blocks of m (k members) whose last member passes `before`, and the
 * members of the next block that do: the members that pass, as those that
 * do are a prefix. */
template <class Before>
inline int countPrefix(const double *m, int k, Before before) {
  const int full = k / searchBlock;
  int c0 = 0, c1 = 0, c2 = 0, c3 = 0, t = 0;
  for (; t + 4 <= full; t += 4) {
    c0 += before(m, t * searchBlock + searchBlock - 1);
    c1 += before(m, (t + 1) * searchBlock + searchBlock - 1);
    c2 += before(m, (t + 2) * searchBlock + searchBlock - 1);
    c3 += before(m, (t + 3) * searchBlock + searchBlock - 1);
  }
  for (; t < full; ++t) c0 += before(m, t * searchBlock + searchBlock - 1);
  const int base = (c0 + c1 + c2 + c3) * searchBlock;
  if (base + searchBlock <= k) {
    int d0 = 0, d1 = 0, d2 = 0, d3 = 0;
    for (int i = base; i < base + searchBlock; i += 4) {
      d0 += before(m, i);
      d1 += before(m, i + 1);
      d2 += before(m, i + 2);
      d3 += before(m, i + 3);
    }
    return base + d0 + d1 + d2 + d3;
  }
  int count = base;
  for (int i = base; i < k; ++i) count += before(m, i);
  return count;
}

/* The first index whose misses exceed j (k when none do): the members
 * before it are those of rank below the j-th (0-based) non-member, which
 * is rank j + 1 + that index. */
inline int missesAbove(const double *m, int k, int j) {
  const double x = (double)j;
  return countPrefix(m, k, [x](const double *v, int i) { return (int)(v[i] <= x); });
}

/* The members ranked below x: the first index whose rank, misses plus
 * index plus 1, is at least x (k when none is), counted by the same blocks
 * (the rank increases with the index). */
inline int membersBelow(const double *m, int k, int x) {
  const double y = (double)(x - 1);
  return countPrefix(m, k, [y](const double *v, int i) { return (int)(v[i] + i < y); });
}

/* The exact scorer as a chain: every score is scoreAtMembers' arithmetic
 * on the subset's ranks, which a proposal changes in place (the slow
 * reference). */
class ExactChain {
 public:
  ExactChain(const double *mag, int n, int k, const double *missTable, double side)
      : mag_(mag), missTable_(missTable), n_(n), k_(k), side_(side) {}
  double score(int *r) { return sideScore(mag_, n_, r, k_, missTable_, side_); }
  void load(int *r) { r_ = r; }
  int rank(int a) const { return r_[a]; }
  /* Swaps member a for the j-th non-member and scores the result. */
  double propose(int a, int j) { return proposeRank(a, nonMember(r_, k_, j)); }
  /* Swaps member a for the non-member of rank x. */
  double proposeRank(int a, int x) {
    old_ = r_[a];
    at_ = replaceMember(r_, k_, a, x);
    return score(r_);
  }
  void accept() {}
  void reject() { replaceMember(r_, k_, at_, old_); }
  void store() {}

 private:
  const double *mag_, *missTable_;
  int n_, k_;
  double side_;
  int *r_ = nullptr;
  int old_ = 0, at_ = 0;
};

/* The incremental scorer as a chain: the state of the current subset and
 * of a proposal, four arrays in one buffer (MultilevelWorkspace::chain),
 * each S with a 0 before it, 320 bytes more than a multiple of 4 KiB apart:
 * loads from one and stores to another at the same offset would otherwise
 * alias in the processor's store buffer and stall. */
class IncrementalChain {
 public:
  IncrementalChain(const double *mag, int n, int k, const double *missTable, double side,
                   double tol, MultilevelWorkspace &work)
      : mag_(mag), weights_(work.weights.data()), missTable_(missTable), n_(n), k_(k),
        side_(side), tol_(tol), nonMembers_((double)(n - k)), kernel_(swapKernel()),
        ranks_(work.chainRanks.data()) {
    const size_t room = (size_t)k + 1;
    const size_t stride = ((room * sizeof(double) + 4095) / 4096) * 512 + 40;
    work.chain.assign(4 * stride, 0.0);
    cur_ = {work.chain.data() + 1, work.chain.data() + stride};
    prop_ = {work.chain.data() + 2 * stride + 1, work.chain.data() + 3 * stride};
  }
  /* A drawn subset's score, through the same pass as every proposal. */
  double score(int *r) {
    buildState(weights_, r, k_, cur_);
    return stateScore();
  }
  void load(int *r) {
    r_ = r;
    buildState(weights_, r, k_, cur_);
  }
  /* Swaps member a for the j-th non-member x: S and M change by constants
   * over the segments between a and x's new index b and after both
   * (multilevel_swap_pass.h); the proposal's state is written next to the
   * current one, which it replaces if accepted. */
  double propose(int a, int j) {
    const int below = missesAbove(cur_.m, k_, j);
    return swapIn(a, j + 1 + below, below);
  }
  /* The same for the non-member of rank x. */
  double proposeRank(int a, int x) { return swapIn(a, x, membersBelow(cur_.m, k_, x)); }
  int rank(int a) const { return (int)cur_.m[a] + a + 1; }
  void accept() { std::swap(cur_, prop_); }
  void reject() {}
  void store() {
    for (int j = 0; j < k_; ++j) r_[j] = (int)cur_.m[j] + j + 1;
  }

 private:
  /* Member a out, the non-member of rank x in, `below` members ranked
   * below x. */
  double swapIn(int a, int x, int below) {
    const int b = below - (a < below ? 1 : 0);
    const double qa = weights_[(int)cur_.m[a] + a], qx = weights_[x - 1];
    const double nr = cur_.s[k_ - 1] + (qx - qa);
    double hi, lo;
    kernel_(cur_.s, cur_.m, prop_.s, prop_.m, k_, a, b, qa, qx, (double)(x - 1 - b),
            nr / nonMembers_, &hi, &lo);
    return pickScore(hi, lo, nr, prop_);
  }
  /* The side's score from the extremes of a state (scoreFromExtremes). */
  double pickScore(double hi, double lo, double nr, ChainState st) {
    double score;
    if (scoreFromExtremes(hi, lo, nr, tol_, side_, &score)) return score;
    for (int i = 0; i < k_; ++i) ranks_[i] = (int)st.m[i] + i + 1;
    return sideScore(mag_, n_, ranks_, k_, missTable_, side_);
  }
  /* The current state's score: a swap of its last member for itself,
   * written to the proposal. */
  double stateScore() {
    const int last = k_ - 1;
    const double nr = cur_.s[last];
    const double c = nr / (double)(n_ - k_);
    const double q = cur_.s[last] - (last > 0 ? cur_.s[last - 1] : 0.0);
    double hi, lo;
    kernel_(cur_.s, cur_.m, prop_.s, prop_.m, k_, last, last, q, q, cur_.m[last], c, &hi, &lo);
    return pickScore(hi, lo, nr, prop_);
  }

  const double *mag_, *weights_, *missTable_;
  int n_, k_;
  double side_, tol_, nonMembers_;
  SwapKernel kernel_;
  int *ranks_;  /* scratch for the exact tie-break */
  int *r_ = nullptr;
  ChainState cur_, prop_;
};

}  // namespace multilevel

#endif /* QUILLMORESTATS_MULTILEVEL_SCORERS_H */
