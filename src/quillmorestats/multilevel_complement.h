/* The multilevel chain of a set of most of the list, through its
 * non-members (multilevel_complement.cpp). Compute code only (no R API). */
#ifndef QUILLMORESTATS_MULTILEVEL_COMPLEMENT_H
#define QUILLMORESTATS_MULTILEVEL_COMPLEMENT_H

#include <cmath>
#include <vector>

#include "engine.h"
#include "score_at_members.h"

/* The side's score of a subset: the signed ES, or its negation; an undefined
 * ES (all members with statistic 0) ranks below every score. The ES is the
 * one scoreAtMembers() gives, to the bit: `mag` holds the magnitudes of the
 * statistics, whose magnitudes are themselves. */
inline double sideScore(const double *mag, int n, const int *ranks, int k,
                        const double *missTable, double side) {
  const SetExtremes x = extremesAtMembers(mag, n, ranks, k, missTable);
  if (std::isnan(x.hi)) return -INFINITY;
  return side * (pickPeak(x.hi, x.iMax, x.lo, x.iMin) == x.iMax ? x.hi : x.lo);
}

/* The side's score from the extremes hi, lo of the running score times NR
 * of an incremental scorer, into *score: the extreme of greatest magnitude
 * over NR, signed; NR = 0 (all weights 0) has no score. Returns false when
 * |hi| and |lo| lie within the tolerance: the exact scorer must then pick
 * between them by its rules (first rank on a tie), so that the incremental
 * score follows the exact one's side whenever it matters. */
inline bool scoreFromExtremes(double hi, double lo, double nr, double tol, double side,
                              double *score) {
  if (!(nr > 0)) {
    *score = -INFINITY;
    return true;
  }
  const double gap = hi + lo, room = tol * nr;
  if (gap > room) *score = side * (hi / nr);
  else if (gap < -room) *score = side * (lo / nr);
  else return false;
  return true;
}

/* The incremental scorer for a set of k of n ranks, kept as its n - k
 * non-members in rank order and the running sums of their integer weights.
 * A member's S is then the sum of all weights up to its rank less the
 * non-members' before it, and M the number of those: the same integers as
 * the member-order scorer's (IncrementalChain in multilevel_scorers.h) whenever
 * every sum of the n weights is exact (exactSums()), so the same scores to
 * the bit. Within a run of members of consecutive ranks M is constant and
 * S grows, so the running score peaks at the run's last member and dips
 * just before its first: a proposal costs O(n - k), not O(k). */
class ComplementChain {
 public:
  /* weights: the integer weights of size k in rank order (fillWeights);
   * ranks: scratch for k ranks. */
  ComplementChain(const double *mag, int n, int k, const double *missTable, double side,
                  double tol, const double *weights, int *ranks);
  /* Cheaper per proposal than the member-order pass (bench/README.md,
   * "One set of most of the list"). */
  static bool pays(int n, int k) { return 16LL * (n - k) <= (long long)k; }
  /* Whether all n weights sum exactly (to at most 2^53). */
  bool exactSums() const { return prefix_[n_] <= 9007199254740992.0; }

  double score(int *r);
  void load(int *r);
  /* Swaps member a for the j-th non-member. */
  double propose(int a, int j) { return swapOut(a, j); }
  /* Swaps member a for the non-member of rank x. */
  double proposeRank(int a, int x);
  int rank(int a) const;
  void accept() { std::swap(cur_, prop_); }
  void reject() {}
  void store();

 private:
  /* The non-members' ranks z, ascending, and w[j], the sum of the weights
   * of z[0..j-1]. */
  struct State {
    int *z;
    double *w;
  };
  void fromRanks(const int *r, State st);
  double swapOut(int a, int j);
  double stateScore(const State &st, double nr);

  const double *mag_, *missTable_, *weights_;
  int n_, k_, m_;
  double side_, tol_;
  int *ranks_;
  int *r_ = nullptr;
  std::vector<double> prefix_;  /* prefix_[y]: the weights of ranks 1..y */
  std::vector<int> z_;
  std::vector<double> w_;
  State cur_, prop_;
};

#endif /* QUILLMORESTATS_MULTILEVEL_COMPLEMENT_H */
