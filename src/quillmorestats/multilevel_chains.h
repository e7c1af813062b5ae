/* The chains of a multilevel run: the uniform and the cell proposals, a
 * level of Metropolis chains above the level, and the sweeps held at the
 * last set's score. Templates over the scorer (multilevel_scorers.h);
 * compute code only, internal to the stage. */
#ifndef QUILLMORESTATS_MULTILEVEL_CHAINS_H
#define QUILLMORESTATS_MULTILEVEL_CHAINS_H

#include <cmath>
#include <vector>

#include "multilevel_levels.h"

namespace multilevel {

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

}  // namespace multilevel

#endif /* QUILLMORESTATS_MULTILEVEL_CHAINS_H */
