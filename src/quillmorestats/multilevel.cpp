/* The multilevel stage. Stages of one run (multilevelTail): draw a sample,
 * find the median level, resolve the sets whose score the level reaches,
 * keep the half above it, refill the rest by fresh draws or by copies moved
 * by chains, and go on to the next level. The chains and every score of a
 * run come from one scorer type, the exact or the incremental one, through
 * one loop (moveByChains). */
#include "multilevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "multilevel_complement.h"
#include "score_at_members.h"
#include "subset_draw.h"

namespace {

/* A point of the sample in the order the levels use: by score, then by the
 * attached uniform. */
struct Pair {
  double score;
  double u;
};

inline bool above(double score, double u, const Pair &level) {
  return score > level.score || (score == level.score && u > level.u);
}

/* Rough costs in ns, to choose between fresh draws and chains for a level
 * (bench/README.md): a draw and its scoring, and a chain's proposal. */
inline double drawCost(int n, int k) { return 40.0 + 12.0 * k + 0.5 * n / 64.0; }
inline double proposalCost(int k) { return 60.0 + 0.4 * k; }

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


/* Whether the integer weights keep a typical subset within the tolerance:
 * a subset of k median (nonzero) magnitudes has NR = k * median, and the
 * incremental scorer's bound (below) holds while NR >= k T / (3.75 n). A few extreme statistics
 * make T so large that ordinary weights round to few bits or to 0 (one of
 * -1e16 among values near 1 takes them all to 0); the run then uses the
 * exact scorer (multilevelTail). */
bool weightsHold(const std::vector<double> &sortedMag, int n, double top) {
  int nonzero = n;
  while (nonzero > 0 && !(sortedMag[nonzero - 1] > 0)) --nonzero;
  if (nonzero == 0) return true;
  return 3.75 * (double)n * sortedMag[(nonzero - 1) / 2] >= top;
}

/* The incremental scorer.
 *
 * Error: with weights off by at most 2^-52 T each (below), every S_i and NR
 * is within 2^-52 k T of its real value, so S_i / NR within 2^-51 k T / NR
 * (u = 2^-53: 4 k u T / NR); c = NR / (n - k), the product c M_i, the
 * difference and the division by NR add at most about 6 u. The exact scorer
 * is within (n + 3k + 2) u of the real score, so the two differ by at most
 * about (4 k T / NR + n + 3k + 8) u <= (4 k T / NR + 5 n) u, within
 * nullTolerance(n) = 20 n u whenever NR / k >= T / (3.75 n): unless the
 * subset's weights average less than T / (3.75 n), a tiny fraction of the
 * largest ones (T / k on average) when k << n. The tolerance then lets a
 * score equal to |e| in exact arithmetic reach it, as in the null.
 *
 * The integer weights of size k: round(|stat| * 2^p), with 2^p the largest
 * power of two for which the k largest magnitudes sum to at most 2^52. Any
 * k of the rounded weights then sum to less than 2^53 (each rounds up by at
 * most 1/2), so every S is an exact sum in binary64, in any order. Integer
 * statistics stay exact; in general each weight is off by at most
 * 2^-p / 2 < 2^-52 T, T the sum of the k largest magnitudes. */
void fillWeights(const double *mag, int n, int k, MultilevelWorkspace &work) {
  if (work.sortedMag.empty()) {
    work.sortedMag.assign(mag, mag + n);
    std::sort(work.sortedMag.begin(), work.sortedMag.end(), [](double x, double y) { return x > y; });
  }
  double top = 0.0;
  for (int i = 0; i < k; ++i) top += work.sortedMag[i];
  work.weights.resize(n);
  if (!(top > 0)) {
    std::fill(work.weights.begin(), work.weights.end(), 0.0);
  } else {
    int e;
    std::frexp(top, &e);  /* top = f 2^e, f in [0.5, 1): top 2^(52 - e) in [2^51, 2^52) */
    for (int i = 0; i < n; ++i) work.weights[i] = std::round(std::ldexp(mag[i], 52 - e));
  }
  work.weightSize = k;
  work.weightsHold = weightsHold(work.sortedMag, n, top);
}

/* The incremental scorer's state for one subset: S (cumulative integer
 * weights) and M (misses) of its members in rank order, S[-1] = 0. */
struct ChainState {
  double *s, *m;
};

/* Builds the state of the ascending ranks r. */
inline void buildState(const double *weights, const int *r, int k, ChainState st) {
  double sum = 0.0;
  for (int i = 0; i < k; ++i) {
    sum += weights[r[i] - 1];
    st.s[i] = sum;
    st.m[i] = (double)(r[i] - 1 - i);
  }
}

/* The first index whose misses exceed j (k when none do): the members
 * before it are those of rank below the j-th (0-based) non-member, which
 * is rank j + 1 + that index. A binary search without data-dependent
 * branches (the answer lies in base..base + len; k >= 1), since the
 * branches of an ordinary one are unpredictable here. */
inline int missesAbove(const double *m, int k, int j) {
  const double x = (double)j;
  int base = 0, len = k;
  while (len > 1) {
    const int half = len >> 1;
    base = m[base + half - 1] <= x ? base + half : base;
    len -= half;
  }
  return base + (m[base] <= x ? 1 : 0);
}

/* The members ranked below x: the first index whose rank, misses plus
 * index plus 1, is at least x (k when none is), by the same branchless
 * search. */
inline int membersBelow(const double *m, int k, int x) {
  const double y = (double)(x - 1);
  int base = 0, len = k;
  while (len > 1) {
    const int half = len >> 1;
    base = m[base + half - 1] + (base + half - 1) < y ? base + half : base;
    len -= half;
  }
  return base + (m[base] + base < y ? 1 : 0);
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

/* One run's state, shared by its stages. */
struct Run {
  Run(const double *mag_, int n_, int k_, const MultilevelSettings &settings_, Rng &rng_,
      MultilevelWorkspace &work_, const StopToken &stop_, const double *es_, int count_,
      MultilevelResult *out_)
      : mag(mag_), n(n_), k(k_), settings(settings_), rng(rng_), work(work_), stop(stop_),
        es(es_), count(count_), out(out_), size(settings_.sampleSize),
        half(settings_.sampleSize / 2), side(es_[0] < 0 ? -1.0 : 1.0), tol(nullTolerance(n_)) {}
  const double *mag;
  int n, k;
  const MultilevelSettings &settings;
  Rng &rng;
  MultilevelWorkspace &work;
  const StopToken &stop;
  const double *es;
  int count;
  MultilevelResult *out;
  int size, half;       /* n and m of the sample */
  double side, tol;
  int resolved = 0;     /* sets resolved so far, in the order of work.targets */
  MultilevelResult result;  /* the run so far, copied into out[j] when set j is resolved */
  long long moves = 0, maxSteps = 0;
  double acceptance = 0.5;  /* of the previous level of chains; a guess for the first */
  bool cells = false;   /* the cell density may be used (2k <= n) */
  bool cellsBuilt = false, useCells = false;  /* built; used on this level */
  double pKept = 1;     /* (m / n)^levels, by repeated products (no libm) */
};

/* Sizes the workspace for a run and orders its sets by score: their
 * thresholds are met in increasing order. */
void prepareRun(Run &run) {
  MultilevelWorkspace &work = run.work;
  const int n = run.n, k = run.k, size = run.size;
  work.targets.resize(run.count);
  int *targets = work.targets.data();
  for (int j = 0; j < run.count; ++j) targets[j] = j;
  std::sort(targets, targets + run.count,
            [&](int a, int b) { return run.es[a] * run.side < run.es[b] * run.side; });
  if ((int)work.perm.size() != n) {
    work.perm.resize(n);
    for (int i = 0; i < n; ++i) work.perm[i] = i + 1;
  }
  if (work.tableSize != k) {
    work.missTable.resize((size_t)n + 1);
    fillMissTable(n, k, work.missTable.data());
    work.tableSize = k;
  }
  if (!run.settings.exact && work.weightSize != k) fillWeights(run.mag, n, k, work);
  work.ranks.resize((size_t)size * k);
  work.spare.resize((size_t)size * k);
  work.score.resize(size);
  work.u.resize(size);
  work.spareScore.resize(size);
  work.spareU.resize(size);
  work.order.resize(size);
  work.chainRanks.resize(k);
  work.drawn.assign(((size_t)n >> 6) + 1, 0);
  run.cells = 2 * k <= n;
  if (run.cells) work.member.assign((size_t)n + 1, 0);
  run.moves = multilevelMoves(run.settings.moves * tiedMovesScale(run.mag, n), k);
  run.maxSteps = std::max(8 * run.moves, (long long)chain::maxWork / k);
}

/* A fresh uniformly random subset into r, scored as every subset is. */
template <class Chain>
double drawScored(Run &run, Chain &chain, int *r) {
  if (2 * run.k <= run.n) drawSparse(run.n, run.k, run.rng, run.work.drawn.data(), r);
  else drawSubset(run.n, run.k, run.rng, run.work.perm, run.work.drawn.data(), r);
  return chain.score(r);
}

/* The first sample: `size` random subsets, each with its uniform. */
template <class Chain>
void drawSample(Run &run, Chain &chain) {
  for (int i = 0; i < run.size; ++i) {
    run.work.score[i] = drawScored(run, chain, run.work.ranks.data() + (size_t)i * run.k);
    run.work.u[i] = run.rng.uniform();
  }
}

/* The median pair, the (m + 1)-th largest, with work.order holding the m
 * above it first. The order is total (ties of the pair broken by index), so
 * the kept subsets do not depend on how nth_element permutes. */
Pair medianLevel(Run &run) {
  int *order = run.work.order.data();
  const double *score = run.work.score.data(), *u = run.work.u.data();
  for (int i = 0; i < run.size; ++i) order[i] = i;
  auto before = [&](int a, int b) {
    if (score[a] != score[b]) return score[a] > score[b];
    if (u[a] != u[b]) return u[a] > u[b];
    return a < b;
  };
  std::nth_element(order, order + run.half, order + run.size, before);
  return {score[order[run.half]], u[order[run.half]]};
}

/* Gives every set whose score the level reaches its result: the levels so
 * far and the subsets of this sample at its score (within the tolerance of
 * the exact observed score; see the incremental scorer). At the floor, the
 * rest get atFloor. Returns true when the run is over. */
bool resolveTargets(Run &run, const Pair &level) {
  const int *targets = run.work.targets.data();
  const double *score = run.work.score.data();
  for (; run.resolved < run.count; ++run.resolved) {
    const int j = targets[run.resolved];
    const double threshold = run.side * run.es[j] - run.tol;
    if (!(level.score >= threshold)) break;
    int reached = 0;
    for (int i = 0; i < run.size; ++i) reached += score[i] >= threshold;
    run.out[j] = run.result;
    run.out[j].reached = reached;
  }
  if (run.resolved == run.count) return true;
  if (run.result.levels + 1 < run.settings.maxLevels) return false;
  for (; run.resolved < run.count; ++run.resolved) {
    const int j = targets[run.resolved];
    run.out[j] = run.result;
    run.out[j].atFloor = true;
  }
  return true;
}

/* A level whose chain could not move, and the first level it happened at
 * (R judges from its depth whether it matters). */
inline void markBound(MultilevelResult &result) {
  if (!result.atBound) result.boundLevel = result.levels;
  result.atBound = true;
}

/* Sorts the m kept subsets into index order; a kept pair equal to the
 * level means copies that never moved apart. */
void keepAbove(Run &run, const Pair &level) {
  int *order = run.work.order.data();
  std::sort(order, order + run.half);
  for (int j = 0; j < run.half; ++j)
    if (!above(run.work.score[order[j]], run.work.u[order[j]], level)) markBound(run.result);
}

/* Proposals per subset for a level of chains: enough for `moves` accepted
 * moves at the previous level's acceptance rate, within the bounds. The
 * region above the level only shrinks, so after a level without a single
 * accepted move more proposals would be wasted: the least is made. */
long long levelSteps(const Run &run) {
  if (!(run.acceptance > 0)) return chain::minSteps;
  const double wanted = std::ceil((double)run.moves / run.acceptance);
  return wanted > (double)run.maxSteps ? run.maxSteps
                                       : std::max((long long)wanted, (long long)chain::minSteps);
}

/* Subset `parent` of this sample as subset i of the next. */
void place(Run &run, int i, int parent) {
  MultilevelWorkspace &w = run.work;
  std::memcpy(w.spare.data() + (size_t)i * run.k, w.ranks.data() + (size_t)parent * run.k,
              sizeof(int) * (size_t)run.k);
  w.spareScore[i] = w.score[parent];
  w.spareU[i] = w.u[parent];
}

/* While the region above the level is likely, fresh random subsets above it
 * are cheaper than chains and exactly what the chains approximate: the m
 * kept are independent draws above the level already (the order is
 * continuous), so n - m fresh draws above it, by rejection, make an
 * independent sample of the law above the level. Chosen when the expected
 * draws cost less than the chains would (drawCost), within a cap of four
 * times the expected draws and of the chains' proposals, so that the bound
 * on a level's work holds. Returns true when the next sample is filled so;
 * false at the cap (chains after all) or when stopped. */
template <class Chain>
bool refillFresh(Run &run, Chain &chain, const Pair &level, long long steps) {
  const int size = run.size, half = run.half, k = run.k;
  const double pAbove = run.pKept * ((double)half / size);
  const double expectedDraws = (size - half) / pAbove;
  const double chainCost = (double)size * (double)steps * proposalCost(k);
  if (!run.settings.freshDraws || !(expectedDraws * drawCost(run.n, k) < chainCost)) return false;
  const double cap = std::min(4 * expectedDraws + 1000, (double)size * (double)steps);
  int filled = 0;
  for (; filled < half; ++filled) place(run, filled, run.work.order[filled]);
  double draws = 0;
  while (filled < size && draws < cap) {
    if (run.stop.stopRequested()) return false;
    const double s2 = drawScored(run, chain, run.work.spare.data() + (size_t)filled * k);
    const double v2 = run.rng.uniform();
    draws += 1;
    if (above(s2, v2, level)) {
      run.work.spareScore[filled] = s2;
      run.work.spareU[filled] = v2;
      ++filled;
    }
  }
  run.result.steps += draws;
  return filled == size;
}

/* The next sample as copies: each kept subset once, one of them chosen at
 * random a second time. */
void copyParents(Run &run) {
  const int extra = (int)run.rng.below((uint32_t)run.half);
  const int *order = run.work.order.data();
  for (int i = 0; i < run.size; ++i)
    place(run, i, order[i < 2 * run.half ? i % run.half : extra]);
}

/* The acceptance of a level of uniform proposals below which the next
 * levels propose from the cell density. Far from the top of the list the
 * uniform proposal accepts often and costs half as much per proposal; the
 * choice rests on the previous levels only, so each level's chain keeps
 * the uniform law above its level. */
constexpr double cellAcceptance = 0.2;

/* Redraws of a member before a proposal is given up (a rejection): a draw
 * is a non-member with probability Q >= 0.05 when 2k <= n. */
constexpr int maxRedraws = 1000;

/* One proposal of the cell chain for the loaded subset: a uniform member
 * out, a non-member in drawn from q, the Metropolis-Hastings factor
 * q(out) Q / (q(in) Q') tested first (Q, the mass on the non-members, in
 * *massOut), and the level after. Returns whether the swap was made. */
template <class Chain>
bool proposeCell(Run &run, Chain &chain, const Pair &level, double *massOut, double *s,
                 double *v) {
  const CellProposal &q = run.work.proposal;
  unsigned char *member = run.work.member.data();
  const int a = (int)run.rng.below((uint32_t)run.k);
  int x = q.draw(run.rng);
  for (int tries = 1; member[x] && tries < maxRedraws; ++tries) x = q.draw(run.rng);
  if (member[x]) return false;
  const int out = chain.rank(a);
  const double qa = q.q(out), qx = q.q(x), mass = *massOut, after = mass - qx + qa;
  const double ratio = (qa * mass) / (qx * after);
  if (ratio < 1 && !(run.rng.uniform() < ratio)) return false;
  const double s2 = chain.proposeRank(a, x);
  const double v2 = run.rng.uniform();
  if (!above(s2, v2, level)) {
    chain.reject();
    return false;
  }
  chain.accept();
  member[out] = 0;
  member[x] = 1;
  *massOut = after;
  *s = s2;
  *v = v2;
  return true;
}

/* The uniform chain's proposal: a random member for a random non-member,
 * kept if the pair stays above the level. Used while it accepts often, and
 * always for sets of more than half the list, where a draw from q would
 * mostly hit members. */
template <class Chain>
bool proposeUniform(Run &run, Chain &chain, const Pair &level, double *s, double *v) {
  const int a = (int)run.rng.below((uint32_t)run.k);
  const int j = (int)run.rng.below((uint32_t)(run.n - run.k));
  const double s2 = chain.propose(a, j);
  const double v2 = run.rng.uniform();
  if (!above(s2, v2, level)) {
    chain.reject();
    return false;
  }
  chain.accept();
  *s = s2;
  *v = v2;
  return true;
}

/* Every subset of the sample takes `steps` proposals of the Metropolis chain
 * above the level, whose target is uniform on the subsets above it. With
 * `sums`, the score after every proposal is added to the subset's sums[i]
 * (the chain's time average, for sweepRegion). Returns the accepted moves,
 * or -1 when stopped. */
template <class Chain>
long long moveByChains(Run &run, Chain &chain, const Pair &level, long long steps,
                       double *sums = nullptr) {
  long long accepted = 0;
  double *score = run.work.score.data(), *u = run.work.u.data();
  unsigned char *member = run.work.member.data();
  const int k = run.k;
  for (int i = 0; i < run.size; ++i) {
    if (run.stop.stopRequested()) return -1;
    double s = score[i], v = u[i];
    int *r = run.work.ranks.data() + (size_t)i * k;
    chain.load(r);
    double mass = 1;  /* q's mass on the non-members: 1 less the members', in rank order */
    if (run.useCells) {
      double held = 0;
      for (int j = 0; j < k; ++j) {
        member[r[j]] = 1;
        held += run.work.proposal.q(r[j]);
      }
      mass = 1 - held;
    }
    double sum = 0;
    for (long long t = 0; t < steps; ++t) {
      accepted += run.useCells ? proposeCell(run, chain, level, &mass, &s, &v)
                               : proposeUniform(run, chain, level, &s, &v);
      sum += s;
    }
    if (sums) sums[i] += sum;
    chain.store();
    if (run.useCells)
      for (int j = 0; j < k; ++j) member[r[j]] = 0;
    /* A fresh uniform for the subset where it stands, kept if the pair stays
     * above the level: the same invariant law, and copies that never moved
     * still part, so that no two pairs of the sample are equal. */
    const double v2 = run.rng.uniform();
    if (above(s, v2, level)) v = v2;
    score[i] = s;
    u[i] = v;
  }
  return accepted;
}

/* Chooses the level's proposal and fits the cell density to the kept
 * subsets, the first m of the copied sample (built at the first level that
 * uses it). */
void fitProposal(Run &run) {
  run.useCells = run.cells && (run.useCells || run.acceptance < cellAcceptance);
  if (!run.useCells) return;
  if (!run.cellsBuilt) run.work.proposal.build(run.mag, run.n, run.side);
  run.cellsBuilt = true;
  run.work.proposal.fit(run.work.ranks.data(), run.half, run.k);
}

/* Swaps the next sample (spare) in as the current one. */
void nextSample(Run &run) {
  run.work.ranks.swap(run.work.spare);
  run.work.score.swap(run.work.spareScore);
  run.work.u.swap(run.work.spareU);
}

/* The mean side score of the subsets that reach the run's last (largest)
 * score e, E[score | score >= e], for the sets at that score: the current
 * sample's subsets at e, uniform on that region, copied round-robin into a
 * full sample, then settings.meanSweeps levels of chains held at e, whose
 * time averages estimate the mean. Its standard error is that of the mean
 * of the sample's chains, which move independently once their copies have
 * parted. */
template <class Chain>
void sweepRegion(Run &run, Chain &chain) {
  const int last = run.work.targets[run.count - 1];
  if (run.out[last].atFloor) return;
  const double threshold = run.side * run.es[last] - run.tol;
  const Pair region = {threshold, -1.0};  /* every u lies above -1 */
  int *order = run.work.order.data();
  int reached = 0;
  for (int i = 0; i < run.size; ++i)
    if (run.work.score[i] >= threshold) order[reached++] = i;
  if (reached == 0) return;
  for (int i = 0; i < run.size; ++i) place(run, i, order[i % reached]);
  nextSample(run);
  std::vector<double> &sums = run.work.chainSums;
  sums.assign(run.size, 0.0);
  double proposals = 0;
  for (int sweep = 0; sweep < run.settings.meanSweeps; ++sweep) {
    fitProposal(run);
    const long long steps = levelSteps(run);
    const long long accepted = moveByChains(run, chain, region, steps, sums.data());
    if (accepted < 0) return;
    run.acceptance = (double)accepted / ((double)steps * run.size);
    proposals += (double)steps;
  }
  double mean = 0, squares = 0;
  for (int i = 0; i < run.size; ++i) mean += sums[i] / proposals;
  mean /= run.size;
  for (int i = 0; i < run.size; ++i) {
    const double d = sums[i] / proposals - mean;
    squares += d * d;
  }
  const double se = std::sqrt(squares / (run.size - 1) / run.size);
  for (int j = 0; j < run.count; ++j)
    if (run.side * run.es[j] - run.tol == threshold) {
      run.out[j].regionMean = mean;
      run.out[j].regionMeanSe = se;
    }
}

/* The levels of a run, until every set is resolved or the floor. */
template <class Chain>
void runLevels(Run &run, Chain &chain) {
  drawSample(run, chain);
  for (;;) {
    const Pair level = medianLevel(run);
    if (resolveTargets(run, level)) {
      if (run.settings.meanSweeps > 0) sweepRegion(run, chain);
      return;
    }
    keepAbove(run, level);
    const long long steps = levelSteps(run);
    const bool fresh = refillFresh(run, chain, level, steps);
    if (run.stop.stopRequested()) return;
    if (!fresh) copyParents(run);
    nextSample(run);
    run.pKept *= (double)run.half / run.size;
    if (!fresh) {
      fitProposal(run);
      const long long accepted = moveByChains(run, chain, level, steps);
      if (accepted < 0) return;
      run.result.steps += (double)steps * run.size;
      run.acceptance = (double)accepted / ((double)steps * run.size);
      /* Not one accepted move: the next sample is the kept subsets and
       * their copies, and the levels above are not independent halvings.
       * (A level with only a few moves is common, and harmless, at the
       * top of a list, where the region above the level holds a handful of
       * subsets.) */
      if (accepted == 0) markBound(run.result);
    }
    ++run.result.levels;
    run.stop.advance();
  }
}

}  // namespace

long long multilevelMoves(double moves, int k) {
  /* With fewer, copies of one parent stay measurably correlated on real data
   * (DEVELOPING.md, "Multilevel p-values"). */
  const double perLevel = std::max((double)chain::minMoves, k / (double)chain::membersPerMove);
  return std::max(1LL, (long long)std::ceil(moves * perLevel));
}

double tiedMovesScale(const double *mag, int n) {
  /* Equal statistics sit at neighbouring ranks, so do their magnitudes. */
  int tied = 0;
  for (int i = 0; i < n; ++i)
    tied += (i > 0 && mag[i] == mag[i - 1]) || (i + 1 < n && mag[i] == mag[i + 1]);
  const double excess = (double)tied / n - chain::tiedFrom;
  if (!(excess > 0)) return 1;
  return 1 + (chain::tiedScale - 1) * excess / (1 - chain::tiedFrom);
}

void multilevelTail(const double *mag, int n, int k, const double *es, int count,
                    const MultilevelSettings &settings, Rng &rng, MultilevelWorkspace &work,
                    const StopToken &stop, MultilevelResult *out) {
  for (int j = 0; j < count; ++j) out[j] = MultilevelResult();
  if (count == 0) return;
  if (k >= n) {
    /* One subset only: the observed one, reached by the whole sample. */
    for (int j = 0; j < count; ++j) out[j].reached = settings.sampleSize;
    return;
  }
  Run run(mag, n, k, settings, rng, work, stop, es, count, out);
  prepareRun(run);
  const double *missTable = work.missTable.data();
  if (settings.exact || !work.weightsHold) {
    ExactChain chain(mag, n, k, missTable, run.side);
    runLevels(run, chain);
    return;
  }
  /* QUILLMORE_MEMBER_ORDER_CHAIN: the test hook that compares both scorers. */
  if (ComplementChain::pays(n, k) && !std::getenv("QUILLMORE_MEMBER_ORDER_CHAIN")) {
    ComplementChain chain(mag, n, k, missTable, run.side, run.tol, work.weights.data(),
                          work.chainRanks.data());
    if (chain.exactSums()) {
      runLevels(run, chain);
      return;
    }
  }
  IncrementalChain chain(mag, n, k, missTable, run.side, run.tol, work);
  runLevels(run, chain);
}
