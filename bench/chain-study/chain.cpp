/* A prototype of multilevel splitting for the tail P(ES >= e), e > 0, of a
 * uniformly random k-subset, to compare chain proposals near the top of the
 * list. Not part of the package: built by bench/chain-study/study.R with
 * R CMD SHLIB. The level scheme is the package's (n = 2m + 1 subsets ordered
 * by (score, u), the median pair as level, m kept, copies moved by a
 * Metropolis chain of member swaps, fresh draws while the region above the
 * level is likely, the estimate (m / n)^levels * share reaching e); only the
 * chain's proposal and step rule vary. Scores are computed from scratch, O(k)
 * per proposal, the same for every proposal kind.
 *
 * Proposals (all keep the uniform law above the level):
 *   0 uniform: a uniform member out, a uniform non-member in (today's).
 *   1 ranked:  a uniform member out; the non-member in drawn from a density
 *      q over ranks built at each level from the ranks the kept subsets hold
 *      (counts in geometric rank bins, smoothed, mixed with the uniform
 *      density, or with equal mass per bin, with weight alpha), with the
 *      Metropolis-Hastings factor
 *      q(out) Q / (q(in) Q'), Q and Q' the mass of q on the non-members
 *      before and after the swap.
 *   2 cells:   as 1, with q over cells of (rank bin, weight bin): see
 *      CellDensity. */
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Rng {
  uint64_t s[4];
  explicit Rng(uint64_t seed) {
    for (int i = 0; i < 4; ++i) {  // SplitMix64
      uint64_t z = (seed += 0x9e3779b97f4a7c15ULL);
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      s[i] = z ^ (z >> 31);
    }
  }
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t next() {  // xoshiro256**
    const uint64_t result = rotl(s[1] * 5, 7) * 9, t = s[1] << 17;
    s[2] ^= s[0]; s[3] ^= s[1]; s[1] ^= s[2]; s[0] ^= s[3]; s[2] ^= t; s[3] = rotl(s[3], 45);
    return result;
  }
  double uniform() { return (double)(next() >> 11) * 0x1.0p-53; }
  int below(int n) { return (int)(((next() >> 32) * (uint64_t)n) >> 32); }
};

struct Settings {
  int n, k, size, proposal;
  double e, tol, eps, moves, maxSteps, alpha, growth;
  int floorKind;  /* the density mixed in with weight alpha: 0 uniform over
                     ranks, 1 equal mass per bin (about 1 / rank) */
  double beta;    /* the cell proposal's uniform share */
};

/* The signed ES of the ascending 1-based ranks r: the running score's
 * extreme of larger magnitude. */
double score(const double *w, const Settings &st, const int *r) {
  const int k = st.k;
  const double d = st.n - k;
  double nr = 0;
  for (int i = 0; i < k; ++i) nr += w[r[i] - 1];
  if (!(nr > 0)) return -INFINITY;
  double s = 0, hi = r[0] != 1 ? -1.0 / d : -INFINITY, lo = 0;
  for (int i = 0; i < k; ++i) {
    const double miss = (double)(r[i] - 1 - i) / d;
    lo = std::min(lo, s / nr - miss);
    s += w[r[i] - 1];
    hi = std::max(hi, s / nr - miss);
  }
  return hi >= -lo ? hi : lo;
}

struct Pair { double s, u; };
inline bool above(double s, double u, Pair l) { return s > l.s || (s == l.s && u > l.u); }

void drawSubset(int n, int k, Rng &rng, std::vector<char> &mark, int *r) {
  for (int got = 0; got < k;) {
    const int x = 1 + rng.below(n);
    if (!mark[x]) { mark[x] = 1; r[got++] = x; }
  }
  for (int i = 0; i < k; ++i) mark[r[i]] = 0;
  std::sort(r, r + k);
}

/* Replaces r[a] by the non-member x, keeping r ascending. */
void swapIn(int *r, int k, int a, int x) {
  int pos = (int)(std::lower_bound(r, r + k, x) - r);
  if (pos > a) { std::memmove(r + a, r + a + 1, sizeof(int) * (pos - 1 - a)); r[pos - 1] = x; }
  else { std::memmove(r + pos + 1, r + pos, sizeof(int) * (a - pos)); r[pos] = x; }
}

/* The ranked proposal's density: geometric bins of ranks, q per rank. */
struct RankDensity {
  std::vector<int> start;     // bin b holds ranks start[b] .. start[b + 1] - 1
  std::vector<int> binOf;     // rank -> bin
  std::vector<double> q;      // density per rank (sums to 1 over 1..n)
  std::vector<double> cdf;    // cumulative mass per bin
  void bins(int n, double growth) {
    start.assign(1, 1);
    while (start.back() <= n)
      start.push_back(std::min(n + 1, std::max(start.back() + 1, (int)(start.back() * growth))));
    binOf.assign(n + 1, 0);
    for (size_t b = 0; b + 1 < start.size(); ++b)
      for (int x = start[b]; x < start[b + 1]; ++x) binOf[x] = (int)b;
  }
  /* From the member ranks of the kept subsets, smoothed over neighbouring
   * bins, mixed with the uniform density. */
  void fit(const int *ranks, int count, int n, double alpha, int floorKind) {
    const int nb = (int)start.size() - 1;
    std::vector<double> c(nb, 0.0), sm(nb, 0.0);
    for (int i = 0; i < count; ++i) c[binOf[ranks[i]]] += 1;
    for (int b = 0; b < nb; ++b)
      sm[b] = 0.5 * c[b] + 0.25 * (b > 0 ? c[b - 1] : c[b]) + 0.25 * (b + 1 < nb ? c[b + 1] : c[b]);
    double total = 0;
    for (int b = 0; b < nb; ++b) total += sm[b];
    q.assign(n + 1, 0.0);
    cdf.assign(nb, 0.0);
    double acc = 0;
    for (int b = 0; b < nb; ++b) {
      const int width = start[b + 1] - start[b];
      const double spread = floorKind == 1 ? 1.0 / nb : width / (double)n;
      const double mass = (1 - alpha) * sm[b] / total + alpha * spread;
      for (int x = start[b]; x < start[b + 1]; ++x) q[x] = mass / width;
      acc += mass;
      cdf[b] = acc;
    }
  }
  int draw(Rng &rng) {
    const double v = rng.uniform() * cdf.back();
    const int b = std::min((int)(std::upper_bound(cdf.begin(), cdf.end(), v) - cdf.begin()),
                           (int)cdf.size() - 1);
    return start[b] + rng.below(start[b + 1] - start[b]);
  }
};

/* The cell proposal's density: cells of (geometric rank bin, power-of-two
 * bin of the weight relative to the largest). A member's cell is what lets
 * a subset keep its score (a rank near the top, or a weight so small that it
 * barely moves the running score), and a cell with few ranks gives each of
 * them a large q, so that q is large both where a member is and where it
 * could go. q = (1 - alpha - beta) * smoothed member counts per cell (3 x 3
 * neighbours) + alpha * equal mass per non-empty cell + beta * uniform, the
 * mass of a cell shared equally by its ranks. */
struct CellDensity {
  static const int weightBins = 52;
  int rankBins = 0, n = 0;
  double beta = 0;
  std::vector<int> cellOf, cellSize, cellStart, members;  // members: ranks by cell
  std::vector<double> mass, q, cdf;
  std::vector<int> nonEmpty;
  void cells(const double *w, int n_, double growth) {
    n = n_;
    RankDensity rd;
    rd.bins(n, growth);
    rankBins = (int)rd.start.size() - 1;
    double wmax = 0;
    for (int i = 0; i < n; ++i) wmax = std::max(wmax, w[i]);
    const int total = rankBins * weightBins;
    cellOf.assign(n + 1, 0);
    cellSize.assign(total, 0);
    for (int x = 1; x <= n; ++x) {
      int wb = 0;
      if (w[x - 1] > 0)
        wb = std::max(1, weightBins - 1 + (int)std::floor(std::log2(w[x - 1] / wmax)));
      cellOf[x] = rd.binOf[x] * weightBins + std::min(wb, weightBins - 1);
      ++cellSize[cellOf[x]];
    }
    cellStart.assign(total + 1, 0);
    for (int c = 0; c < total; ++c) cellStart[c + 1] = cellStart[c] + cellSize[c];
    members.assign(n, 0);
    std::vector<int> fill(cellStart.begin(), cellStart.end() - 1);
    for (int x = 1; x <= n; ++x) members[fill[cellOf[x]]++] = x;
    nonEmpty.clear();
    for (int c = 0; c < total; ++c) if (cellSize[c] > 0) nonEmpty.push_back(c);
  }
  void fit(const int *ranks, int count, double alpha, double beta_) {
    beta = beta_;
    const int total = rankBins * weightBins;
    std::vector<double> c(total, 0.0), sm(total, 0.0);
    for (int i = 0; i < count; ++i) c[cellOf[ranks[i]]] += 1;
    for (int rb = 0; rb < rankBins; ++rb) for (int wb = 0; wb < weightBins; ++wb) {
      const double v = c[rb * weightBins + wb];
      if (v == 0) continue;
      for (int dr = -1; dr <= 1; ++dr) for (int dw = -1; dw <= 1; ++dw) {
        const int r2 = rb + dr, w2 = wb + dw;
        if (r2 < 0 || r2 >= rankBins || w2 < 0 || w2 >= weightBins) continue;
        sm[r2 * weightBins + w2] += v * (dr == 0 ? 0.5 : 0.25) * (dw == 0 ? 0.5 : 0.25);
      }
    }
    double kept = 0;
    for (int cell : nonEmpty) kept += sm[cell];
    mass.assign(total, 0.0);
    cdf.assign(nonEmpty.size(), 0.0);
    double acc = 0;
    for (size_t j = 0; j < nonEmpty.size(); ++j) {
      const int cell = nonEmpty[j];
      mass[cell] = ((1 - alpha - beta) * sm[cell] / kept + alpha / nonEmpty.size()) / (1 - beta);
      acc += mass[cell];
      cdf[j] = acc;
    }
    q.assign(n + 1, 0.0);
    for (int x = 1; x <= n; ++x)
      q[x] = (1 - beta) * mass[cellOf[x]] / cellSize[cellOf[x]] + beta / n;
  }
  int draw(Rng &rng) {
    if (rng.uniform() < beta) return 1 + rng.below(n);
    const double v = rng.uniform() * cdf.back();
    const int j = std::min((int)(std::upper_bound(cdf.begin(), cdf.end(), v) - cdf.begin()),
                           (int)cdf.size() - 1);
    const int cell = nonEmpty[j];
    return members[cellStart[cell] + rng.below(cellSize[cell])];
  }
};

struct Outcome {
  double log2p = NAN, steps = 0, accepted = 0, proposals = 0;
  int levels = 0;
  bool floored = false, bound = false;  /* at eps; a level with fewer accepted swaps than subsets */
};

/* Moves subset r (score *s, uniform *v) by `steps` proposals above `level`. */
long long runChain(const double *w, const Settings &st, Rng &rng, int *r, double *s, double *v,
                   Pair level, long long steps, std::vector<char> &mark, RankDensity &rdens,
                   CellDensity &cdens, std::vector<int> &trial) {
  const std::vector<double> &q = st.proposal == 2 ? cdens.q : rdens.q;
  const int k = st.k, n = st.n;
  for (int i = 0; i < k; ++i) mark[r[i]] = 1;
  double qMembers = 0;
  if (st.proposal > 0) for (int i = 0; i < k; ++i) qMembers += q[r[i]];
  long long accepted = 0;
  for (long long t = 0; t < steps; ++t) {
    const int a = rng.below(k);
    int x = 0;
    double ratio = 1;
    if (st.proposal == 0) {
      do x = 1 + rng.below(n); while (mark[x]);
    } else {
      int tries = 0;
      do x = st.proposal == 2 ? cdens.draw(rng) : rdens.draw(rng);
      while (mark[x] && ++tries < 100000);
      if (mark[x]) continue;
      const double qa = q[r[a]], qx = q[x], Q = 1 - qMembers, Q2 = Q - qx + qa;
      ratio = qa * Q / (qx * Q2);
    }
    std::memcpy(trial.data(), r, sizeof(int) * k);
    const int out = r[a];
    swapIn(trial.data(), k, a, x);
    const double s2 = score(w, st, trial.data()), v2 = rng.uniform();
    if (!above(s2, v2, level)) continue;
    if (ratio < 1 && rng.uniform() >= ratio) continue;
    mark[out] = 0;
    mark[x] = 1;
    if (st.proposal > 0) qMembers += q[x] - q[out];
    std::memcpy(r, trial.data(), sizeof(int) * k);
    *s = s2;
    *v = v2;
    ++accepted;
  }
  for (int i = 0; i < k; ++i) mark[r[i]] = 0;
  const double v2 = rng.uniform();
  if (above(*s, v2, level)) *v = v2;
  return accepted;
}

/* A sample of subsets: ranks (size x k, each ascending), scores, uniforms. */
struct Sample {
  std::vector<int> ranks;
  std::vector<double> sc, u;
  Sample(int size, int k) : ranks((size_t)size * k), sc(size), u(size) {}
  int *at(int i, int k) { return &ranks[(size_t)i * k]; }
  void swap(Sample &o) { ranks.swap(o.ranks); sc.swap(o.sc); u.swap(o.u); }
};

/* The median pair of the sample; order then holds the m pairs above it
 * first, in index order. */
Pair medianPair(const Sample &s, std::vector<int> &order, int half) {
  const int size = (int)order.size();
  for (int i = 0; i < size; ++i) order[i] = i;
  std::nth_element(order.begin(), order.begin() + half, order.end(), [&](int a, int b) {
    return s.sc[a] != s.sc[b] ? s.sc[a] > s.sc[b] : s.u[a] != s.u[b] ? s.u[a] > s.u[b] : a < b;
  });
  const Pair level = {s.sc[order[half]], s.u[order[half]]};
  std::sort(order.begin(), order.begin() + half);
  return level;
}

/* Subset `parent` of cur as subset i of next. */
void place(Sample &next, int i, const Sample &cur, int parent, int k) {
  std::memcpy(&next.ranks[(size_t)i * k], &cur.ranks[(size_t)parent * k], sizeof(int) * k);
  next.sc[i] = cur.sc[parent];
  next.u[i] = cur.u[parent];
}

/* The next sample as the m kept and fresh draws above the level, by
 * rejection, up to `cap` draws; whether it filled. */
bool refillByDraws(const double *w, const Settings &st, Rng &rng, const Sample &cur, Sample &next,
                   const std::vector<int> &order, Pair level, double cap, std::vector<char> &mark,
                   Outcome &res) {
  const int k = st.k, size = st.size, half = size / 2;
  int filled = 0;
  for (; filled < half; ++filled) place(next, filled, cur, order[filled], k);
  double draws = 0;
  while (filled < size && draws < cap) {
    int *r = next.at(filled, k);
    drawSubset(st.n, k, rng, mark, r);
    const double s2 = score(w, st, r), v2 = rng.uniform();
    draws += 1;
    if (above(s2, v2, level)) { next.sc[filled] = s2; next.u[filled] = v2; ++filled; }
  }
  res.steps += draws;
  return filled == size;
}

Outcome multilevel(const double *w, const Settings &st, Rng &rng) {
  const int n = st.n, k = st.k, size = st.size, half = size / 2;
  Outcome res;
  Sample cur(size, k), next(size, k);
  std::vector<int> trial(k), order(size);
  std::vector<char> mark(n + 1, 0);
  RankDensity dens;
  CellDensity cells;
  if (st.proposal == 1) dens.bins(n, st.growth);
  if (st.proposal == 2) cells.cells(w, n, st.growth);
  for (int i = 0; i < size; ++i) {
    drawSubset(n, k, rng, mark, cur.at(i, k));
    cur.sc[i] = score(w, st, cur.at(i, k));
    cur.u[i] = rng.uniform();
  }
  const double keep = std::log2((double)half / size), threshold = st.e - st.tol;
  const int floorLevels = (int)std::ceil(std::log2(st.eps) / keep);
  const long long moves = (long long)std::ceil(st.moves * std::max(100.0, k / 4.0));
  double acceptance = 0.5;
  for (;;) {
    const Pair level = medianPair(cur, order, half);
    if (level.s >= threshold) {
      int reached = 0;
      for (int i = 0; i < size; ++i) reached += cur.sc[i] >= threshold;
      res.log2p = res.levels * keep + std::log2((double)reached / size);
      return res;
    }
    if (res.levels + 1 >= floorLevels) {
      res.floored = true;
      res.log2p = std::log2(st.eps);
      return res;
    }
    long long steps = 10;
    if (acceptance > 0)
      steps = std::min((long long)st.maxSteps,
                       std::max(10LL, (long long)std::ceil(moves / acceptance)));
    /* Fresh draws while cheaper than chains (the package's rough costs). */
    const double expected = (size - half) / std::pow((double)half / size, res.levels + 1);
    bool direct = expected * (40.0 + 12.0 * k + 0.5 * n / 64.0) <
                  (double)size * steps * (60.0 + 0.4 * k);
    if (direct)
      direct = refillByDraws(w, st, rng, cur, next, order, level,
                             std::min(4 * expected + 1000, (double)size * steps), mark, res);
    if (!direct) {
      const int extra = rng.below(half);
      for (int i = 0; i < size; ++i) place(next, i, cur, order[i < 2 * half ? i % half : extra], k);
    }
    cur.swap(next);
    ++res.levels;
    if (direct) continue;
    if (st.proposal == 1) dens.fit(cur.ranks.data(), 2 * half * k, n, st.alpha, st.floorKind);
    if (st.proposal == 2) cells.fit(cur.ranks.data(), 2 * half * k, st.alpha, st.beta);
    long long accepted = 0;
    for (int i = 0; i < size; ++i)
      accepted += runChain(w, st, rng, cur.at(i, k), &cur.sc[i], &cur.u[i], level, steps, mark,
                           dens, cells, trial);
    res.steps += (double)steps * size;
    res.accepted += (double)accepted;
    res.proposals += (double)steps * size;
    acceptance = (double)accepted / ((double)steps * size);
    if (accepted < size) res.bound = true;
  }
}

}  // namespace

extern "C" SEXP chainTail(SEXP weights, SEXP args, SEXP seed) {
  if (!Rf_isReal(weights) || !Rf_isReal(args) || Rf_length(args) != 12 || !Rf_isReal(seed))
    Rf_error("chainTail(weights, args[12], seed): doubles expected");
  const double *a = REAL(args);
  Settings st = {Rf_length(weights), (int)a[0], (int)a[1], (int)a[2], a[3], a[4], a[5], a[6],
                 a[7], a[8], a[9], (int)a[10], a[11]};
  if (st.k < 1 || st.k >= st.n || st.size < 3 || st.e <= 0) Rf_error("chainTail: bad settings");
  Rng rng((uint64_t)REAL(seed)[0]);
  const Outcome o = multilevel(REAL(weights), st, rng);
  SEXP out = PROTECT(Rf_allocVector(REALSXP, 7));
  double *p = REAL(out);
  p[0] = o.log2p; p[1] = o.levels; p[2] = o.steps; p[3] = o.accepted; p[4] = o.floored;
  p[5] = o.bound; p[6] = o.proposals;
  UNPROTECT(1);  /* out */
  return out;
}
