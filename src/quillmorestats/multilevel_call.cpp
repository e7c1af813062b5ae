/* .Call entry: tail probabilities of many observed scores by multilevel
 * splitting, sets in parallel. */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "checks.h"
#include "multilevel.h"
#include "parallel.h"
#include "quillmore.h"

#include <R_ext/Random.h>

namespace {

/* All C++ state of a run lives in this frame, which returns before any R
 * error is raised. Sets of one size and one side share a run (their levels
 * are the same process; see multilevelTail). Runs go largest sets first,
 * which balances the threads and lets a worker keep its miss table while the
 * size stays the same; the run of a group draws from the stream of the
 * group's first set, so neither the order nor the thread matters. Sets
 * without a score (NaN) get no run. */
RunStatus runMultilevel(const double *mag, int n, const int *sizes, const double *scores,
                        int nSets, const MultilevelSettings &settings, uint64_t seed,
                        int nThreads, const char *label, MultilevelResult *out) {
  try {
    std::vector<int> order;
    order.reserve(nSets);
    for (int i = 0; i < nSets; ++i) {
      if (std::isnan(scores[i])) out[i] = MultilevelResult();
      else order.push_back(i);
    }
    auto sideOf = [&](int i) { return scores[i] < 0 ? 1 : 0; };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      if (sizes[a] != sizes[b]) return sizes[a] > sizes[b];
      return sideOf(a) < sideOf(b);
    });
    std::vector<int> groupStart;  /* into order; stable sort: each group in input order */
    for (int i = 0; i < (int)order.size(); ++i)
      if (i == 0 || sizes[order[i]] != sizes[order[i - 1]] ||
          sideOf(order[i]) != sideOf(order[i - 1]))
        groupStart.push_back(i);
    const int nGroups = (int)groupStart.size();
    groupStart.push_back((int)order.size());
    std::vector<MultilevelWorkspace> workspaces(nThreads);
    return runParallel(
        nGroups, nThreads,
        [&](int task, int worker) {
          const int from = groupStart[task], to = groupStart[task + 1], count = to - from;
          MultilevelWorkspace &work = workspaces[worker];
          work.groupScores.resize(count);
          work.groupResults.resize(count);
          for (int j = 0; j < count; ++j) work.groupScores[j] = scores[order[from + j]];
          Rng rng(seed, (uint64_t)order[from]);
          multilevelTail(mag, n, sizes[order[from]], work.groupScores.data(), count, settings,
                         rng, work, work.groupResults.data());
          for (int j = 0; j < count; ++j) out[order[from + j]] = work.groupResults[j];
        },
        label);
  } catch (...) {
    return RunStatus::failed;
  }
}

}  // namespace

/* stats: the statistics in rank order; sizes: the set sizes (1..n); scores:
 * the observed ES of each set (NaN allowed: no result); sampleSize: odd, the
 * sample per level; eps: the floor; threads; moves: the scale of the chain's
 * accepted moves per subset and level (multilevelMoves); progress: TRUE to draw a progress bar; exact: TRUE to
 * score every subset with the exact sequential scorer instead of the
 * incremental one (the slow reference, for tests and the benchmark); fresh:
 * FALSE to move every level by chains, never by fresh draws (for the
 * benchmark of the chain). Returns
 * list(log2p, levels, atFloor, atBound, steps), one entry per set. */
extern "C" SEXP qmMultilevel(SEXP stats, SEXP sizes, SEXP scores, SEXP sampleSize, SEXP eps,
                             SEXP threads, SEXP moves, SEXP progress, SEXP exact,
                             SEXP fresh) {
  const int n = checkStatsVector(stats);
  if (TYPEOF(sizes) != INTSXP)
    Rf_error("'sizes' must be an integer vector, not of type %s", Rf_type2char(TYPEOF(sizes)));
  if (TYPEOF(scores) != REALSXP)
    Rf_error("'scores' must be a double vector, not of type %s", Rf_type2char(TYPEOF(scores)));
  const int nSets = Rf_length(sizes);
  if (Rf_length(scores) != nSets)
    Rf_error("'scores' must have one element per set (%d), not %d", nSets, Rf_length(scores));
  const int *k = INTEGER(sizes);
  for (int i = 0; i < nSets; ++i)
    if (k[i] == NA_INTEGER || k[i] < 1 || k[i] > n)
      Rf_error("'sizes' must lie in 1..%d; element %d is %d", n, i + 1,
               k[i] == NA_INTEGER ? -1 : k[i]);
  const int size = checkCount(sampleSize, "sampleSize", 3, 1000001);
  if (size % 2 == 0) Rf_error("'sampleSize' must be odd, not %d", size);
  if (TYPEOF(eps) != REALSXP || Rf_length(eps) != 1)
    Rf_error("'eps' must be a single double");
  const double floorP = REAL(eps)[0];
  /* 2^-1000: the tail stays a normal double, and the level count small. */
  if (!(floorP >= std::ldexp(1.0, -1000) && floorP <= 1))
    Rf_error("'eps' must lie in [2^-1000, 1]");
  const int nThreads = checkCount(threads, "threads", 1, 1024);
  if (TYPEOF(moves) != REALSXP || Rf_length(moves) != 1 || !(REAL(moves)[0] > 0) ||
      !(REAL(moves)[0] <= 1000))
    Rf_error("'moves' must be a single number in (0, 1000]");
  const bool showProgress = checkFlag(progress, "progress");
  const bool exactScores = checkFlag(exact, "exact");
  const bool freshDraws = checkFlag(fresh, "fresh");

  SEXP log2p = Rf_protect(Rf_allocVector(REALSXP, nSets));
  SEXP levels = Rf_protect(Rf_allocVector(INTSXP, nSets));
  SEXP atFloor = Rf_protect(Rf_allocVector(LGLSXP, nSets));
  SEXP atBound = Rf_protect(Rf_allocVector(LGLSXP, nSets));
  SEXP steps = Rf_protect(Rf_allocVector(REALSXP, nSets));
  MultilevelResult *out =
      (MultilevelResult *)R_alloc(nSets > 0 ? nSets : 1, sizeof(MultilevelResult));

  /* One 64-bit seed from R's generator, so set.seed() fixes the run. */
  GetRNGstate();
  const uint64_t high = (uint64_t)(unif_rand() * 4294967296.0);
  const uint64_t low = (uint64_t)(unif_rand() * 4294967296.0);
  PutRNGstate();

  /* The magnitudes the hit increments are made of, once for all sets. */
  double *mag = (double *)R_alloc(n > 0 ? n : 1, sizeof(double));
  for (int i = 0; i < n; ++i) mag[i] = kernelAbsolute(REAL(stats)[i]);

  MultilevelSettings settings;
  settings.sampleSize = size;
  settings.eps = floorP;
  settings.moves = REAL(moves)[0];
  settings.minSteps = 10;
  settings.maxWork = 20000;
  settings.exact = exactScores;
  settings.freshDraws = freshDraws;
  const RunStatus status =
      runMultilevel(mag, n, k, REAL(scores), nSets, settings, (high << 32) ^ low,
                    nThreads, showProgress ? "multilevel" : nullptr, out);
  signalRunStatus(status);

  for (int i = 0; i < nSets; ++i) {
    REAL(log2p)[i] = out[i].log2p;
    INTEGER(levels)[i] = out[i].levels;
    LOGICAL(atFloor)[i] = out[i].atFloor;
    LOGICAL(atBound)[i] = out[i].atBound;
    REAL(steps)[i] = out[i].steps;
  }
  SEXP result = Rf_protect(Rf_allocVector(VECSXP, 5));
  SEXP names = Rf_protect(Rf_allocVector(STRSXP, 5));
  const char *fields[] = {"log2p", "levels", "atFloor", "atBound", "steps"};
  SEXP values[] = {log2p, levels, atFloor, atBound, steps};
  for (int j = 0; j < 5; ++j) {
    SET_VECTOR_ELT(result, j, values[j]);
    SET_STRING_ELT(names, j, Rf_mkChar(fields[j]));
  }
  Rf_setAttrib(result, R_NamesSymbol, names);
  Rf_unprotect(7); /* log2p, levels, atFloor, atBound, steps, result, names */
  return result;
}
