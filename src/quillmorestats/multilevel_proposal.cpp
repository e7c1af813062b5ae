/* The cell density of the multilevel chain's proposal (multilevel_proposal.h). */
#include "multilevel_proposal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int weightBins = 52;      /* bin 0: weight 0; 1..51: 2^-50 .. 1 of the largest */
constexpr double fitted = 0.8;      /* q's share from the kept subsets */
constexpr double perCell = 0.1;     /* equal mass per non-empty cell */
constexpr double uniformShare = 0.1;
constexpr int topAboveMedian = 40;  /* the bins' reference: at most 2^40 x the median */

/* The geometric bin of rank r >= 1 (from the side's end): ranks 1..15 a bin
 * each, then eight bins per power of two, by the highest set bit and the
 * three bits below it (bins grow by 1.06-1.13). */
int rankBin(int r) {
  if (r < 16) return r - 1;
  int h = 4;
  while ((r >> (h + 1)) != 0) ++h;
  return 15 + (h - 4) * 8 + ((r >> (h - 3)) & 7);
}

/* The power-of-two bin of magnitude w against the largest's exponent; frexp
 * is exact. */
int weightBin(double w, int topExponent) {
  if (!(w > 0)) return 0;
  int e;
  std::frexp(w, &e);
  return std::max(1, std::min(weightBins - 1, weightBins - 1 + e - topExponent));
}

}  // namespace

void CellProposal::build(const double *mag, int n, double side) {
  n_ = n;
  rankBins_ = rankBin(n) + 1;
  double top = 0;
  for (int i = 0; i < n; ++i) top = std::max(top, mag[i]);
  int topExponent = 0;
  if (top > 0) std::frexp(top, &topExponent);
  /* The bins count from the largest magnitude, but no further than
   * 2^topAboveMedian above the median nonzero one: a single extreme
   * statistic (-1e16 among values near 1) would otherwise put every other
   * gene in the lowest bin, and the chain, no longer told the weights apart,
   * stops moving deep in the tail. Ordinary lists are far from the cap. */
  std::vector<double> nonzero;
  nonzero.reserve(n);
  for (int i = 0; i < n; ++i)
    if (mag[i] > 0) nonzero.push_back(mag[i]);
  if (!nonzero.empty()) {
    std::vector<double>::iterator mid = nonzero.begin() + (nonzero.size() - 1) / 2;
    std::nth_element(nonzero.begin(), mid, nonzero.end());
    int medianExponent;
    std::frexp(*mid, &medianExponent);
    topExponent = std::min(topExponent, medianExponent + topAboveMedian);
  }
  /* Cells by (rank bin, weight bin), numbered in that order when non-empty. */
  std::vector<int> dense(n + 1);
  grid_.assign((size_t)rankBins_ * weightBins, -1);
  for (int x = 1; x <= n; ++x) {
    const int r = side < 0 ? n + 1 - x : x;
    dense[x] = rankBin(r) * weightBins + weightBin(mag[x - 1], topExponent);
    grid_[dense[x]] = 0;
  }
  cellRank_.clear();
  cellWeight_.clear();
  for (int g = 0; g < (int)grid_.size(); ++g) {
    if (grid_[g] < 0) continue;
    grid_[g] = (int)cellRank_.size();
    cellRank_.push_back(g / weightBins);
    cellWeight_.push_back(g % weightBins);
  }
  const int cells = (int)cellRank_.size();
  cellOf_.assign(n + 1, 0);
  cellStart_.assign(cells + 1, 0);
  for (int x = 1; x <= n; ++x) {
    cellOf_[x] = grid_[dense[x]];
    ++cellStart_[cellOf_[x] + 1];
  }
  for (int c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
  byCell_.assign(n, 0);
  std::vector<int> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (int x = 1; x <= n; ++x) byCell_[fill[cellOf_[x]]++] = x;
  count_.assign(cells, 0.0);
  smooth_.assign(cells, 0.0);
  cdf_.assign((size_t)cells + 1, 0.0);
  cellQ_.assign(cells, 0.0);
  uniformQ_ = uniformShare / n;
}

void CellProposal::fit(const int *ranks, int count, int k) {
  const int cells = (int)cellRank_.size();
  std::fill(count_.begin(), count_.end(), 0.0);
  std::fill(smooth_.begin(), smooth_.end(), 0.0);
  for (long long i = 0; i < (long long)count * k; ++i) count_[cellOf_[ranks[i]]] += 1;
  /* Each count spread over its 3 x 3 neighbours (1/2 in the middle, 1/4 on
   * each side, per axis): products of a count and a power of two, exact. */
  for (int c = 0; c < cells; ++c) {
    if (count_[c] == 0) continue;
    for (int dr = -1; dr <= 1; ++dr) {
      const int rb = cellRank_[c] + dr;
      if (rb < 0 || rb >= rankBins_) continue;
      for (int dw = -1; dw <= 1; ++dw) {
        const int wb = cellWeight_[c] + dw;
        if (wb < 0 || wb >= weightBins) continue;
        const int to = grid_[(size_t)rb * weightBins + wb];
        if (to >= 0) smooth_[to] += count_[c] * ((dr == 0 ? 0.5 : 0.25) * (dw == 0 ? 0.5 : 0.25));
      }
    }
  }
  double kept = 0;
  for (int c = 0; c < cells; ++c) kept += smooth_[c];
  double total = uniformShare;
  cdf_[0] = total;
  for (int c = 0; c < cells; ++c) {
    const double mass = fitted * smooth_[c] / kept + perCell / cells;
    total += mass;
    cdf_[c + 1] = total;
    cellQ_[c] = mass / (cellStart_[c + 1] - cellStart_[c]);
  }
}

int CellProposal::draw(Rng &rng) const {
  /* cdf_[0] is the uniform share, cdf_[c + 1] the mass up to cell c: the
   * first entry above v, by a search without data-dependent branches (those
   * of an ordinary one are unpredictable here). */
  const double v = rng.uniform() * cdf_.back();
  const double *cdf = cdf_.data();
  int base = 0, len = (int)cdf_.size();
  while (len > 1) {
    const int half = len >> 1;
    base = cdf[base + half - 1] <= v ? base + half : base;
    len -= half;
  }
  base += cdf[base] <= v ? 1 : 0;
  if (base == 0) return 1 + (int)rng.below((uint32_t)n_);
  const int c = std::min(base, (int)cdf_.size() - 1) - 1;
  const int size = cellStart_[c + 1] - cellStart_[c];
  return byCell_[cellStart_[c] + (int)rng.below((uint32_t)size)];
}
