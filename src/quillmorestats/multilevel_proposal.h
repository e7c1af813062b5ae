/* The multilevel chain's proposal for the incoming non-member: a density q
 * over the ranks that favours where the kept subsets hold their members.
 * Compute code only (no R API).
 *
 * Near the top of a long list a uniformly drawn non-member almost never
 * lets a subset stay above the level, and the chain stops moving. q is
 * built on cells of (geometric rank bin from the side's end, power-of-two
 * bin of the magnitude relative to the largest): a member's cell is what
 * lets a subset keep its score (a rank near the top, or a weight too small
 * to move the running score), and a cell of few ranks gives each a large
 * q. At each level of chains q is refitted from the kept subsets:
 *   q = 0.8 x their member counts per cell, smoothed over the 3 x 3
 *         neighbouring cells
 *     + 0.1 x equal mass per non-empty cell
 *     + 0.1 x uniform over the ranks,
 * a cell's mass shared equally by its ranks. A draw is a uniform rank with
 * probability 0.1, else a cell by its mass, then a uniform rank of it, from
 * one uniform; members are redrawn. The chain corrects by the Metropolis-Hastings factor
 * q(out) Q / (q(in) Q'), Q and Q' the mass on the non-members before and
 * after the swap, so that its target stays uniform above the level.
 *
 * Every number comes from integer bit positions, frexp (exact), counts and
 * fixed-order sums, products and quotients: the same bits on every platform,
 * compiler and thread count. */
#ifndef QUILLMORESTATS_MULTILEVEL_PROPOSAL_H
#define QUILLMORESTATS_MULTILEVEL_PROPOSAL_H

#include <cstdint>
#include <vector>

#include "rng.h"

class CellProposal {
 public:
  /* The cells of the n ranks of mag (magnitudes in rank order) seen from
   * the side's end (side < 0: rank n first). O(n + cells). */
  void build(const double *mag, int n, double side);
  /* Refits q from `count` subsets of k ascending ranks each, one after the
   * other in ranks. O(count k + cells). */
  void fit(const int *ranks, int count, int k);
  /* q of rank x (1-based). */
  double q(int x) const { return cellQ_[cellOf_[x]] + uniformQ_; }
  /* A rank drawn from q (1-based), members included. */
  int draw(Rng &rng) const;

 private:
  int n_ = 0, rankBins_ = 0;
  std::vector<int> cellOf_;    /* rank (1..n) -> its non-empty cell */
  std::vector<int> grid_;      /* rank bin x weight bin -> non-empty cell, or -1 */
  std::vector<int> cellRank_, cellWeight_;  /* the bins of each non-empty cell */
  std::vector<int> cellStart_, byCell_;     /* the ranks of cell c: byCell_[cellStart_[c]..] */
  std::vector<double> count_, smooth_, cdf_, cellQ_;
  double uniformQ_ = 0;
};

#endif /* QUILLMORESTATS_MULTILEVEL_PROPOSAL_H */
