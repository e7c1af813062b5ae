/* .Call entries of the multilevel stage: tail counts of many observed
 * scores, sets in parallel; and the chain's constants for R. */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "checks.h"
#include "entry_support.h"
#include "multilevel.h"
#include "quillmore.h"
#include "routines.h"

namespace {

/* The sets of one size and one side share a run (their levels are the same
 * process; see multilevelTail): the groups as slices of `order`, the sets
 * with a score, largest sizes first, which balances the threads and lets a
 * worker keep its miss table while the size stays the same. Stable: each
 * group in input order. */
void groupRuns(const int *sizes, const double *scores, int nSets, std::vector<int> &order,
               std::vector<int> &groupStart) {
  for (int i = 0; i < nSets; ++i)
    if (!std::isnan(scores[i])) order.push_back(i);
  auto sideOf = [&](int i) { return scores[i] < 0 ? 1 : 0; };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (sizes[a] != sizes[b]) return sizes[a] > sizes[b];
    return sideOf(a) < sideOf(b);
  });
  for (int i = 0; i < (int)order.size(); ++i)
    if (i == 0 || sizes[order[i]] != sizes[order[i - 1]] ||
        sideOf(order[i]) != sideOf(order[i - 1]))
      groupStart.push_back(i);
  groupStart.push_back((int)order.size());
}

/* The stream of the run of sets of size k on one side: keyed by what
 * identifies the run, never by the position of its sets, so that a set's
 * result does not depend on the other sets or their order. */
uint64_t runStream(int k, bool negative) { return 2 * (uint64_t)k + (negative ? 1 : 0); }

/* All C++ state of a run lives in this frame, which returns before any R
 * error is raised. Each group draws from runStream() and runs down to the
 * deepest floor of its sets (maxLevels[i], one per set): the floor only
 * ends a run, it changes none of its draws, so R can floor each set at its
 * own level. Sets without a score (NaN) get no run. */
RunStatus runMultilevel(const double *mag, int n, const int *sizes, const double *scores,
                        const int *maxLevels, int nSets, const MultilevelSettings &settings,
                        uint64_t seed, int nThreads, const char *label, MultilevelResult *out) {
  try {
    for (int i = 0; i < nSets; ++i) out[i] = MultilevelResult();
    std::vector<int> order, groupStart;
    groupRuns(sizes, scores, nSets, order, groupStart);
    std::vector<MultilevelWorkspace> workspaces(nThreads);
    return runParallel(
        (int)groupStart.size() - 1, nThreads,
        [&](int task, int worker, const StopToken &stop) {
          const int from = groupStart[task], count = groupStart[task + 1] - from;
          MultilevelWorkspace &work = workspaces[worker];
          work.groupScores.resize(count);
          work.groupResults.resize(count);
          MultilevelSettings group = settings;
          group.maxLevels = 0;
          for (int j = 0; j < count; ++j) {
            work.groupScores[j] = scores[order[from + j]];
            group.maxLevels = std::max(group.maxLevels, maxLevels[order[from + j]]);
          }
          const int k = sizes[order[from]];
          Rng rng(seed, runStream(k, scores[order[from]] < 0));
          multilevelTail(mag, n, k, work.groupScores.data(), count, group, rng, work, stop,
                         work.groupResults.data());
          for (int j = 0; j < count; ++j) out[order[from + j]] = work.groupResults[j];
        },
        label, "levels");
  } catch (const std::bad_alloc &) {
    return RunStatus::outOfMemory;
  }
}

/* The floors of qmMultilevel: one whole number in 0..1000, or an integer
 * vector of one per set, each in 0..1000; as an array of nSets. */
const int *checkFloors(SEXP maxLevels, int nSets) {
  int *floors = (int *)R_alloc(nSets > 0 ? nSets : 1, sizeof(int));
  if (Rf_length(maxLevels) == 1 || nSets == 0) {
    const int all = checkCount(maxLevels, "maxLevels", 0, 1000);
    for (int i = 0; i < nSets; ++i) floors[i] = all;
    return floors;
  }
  if (TYPEOF(maxLevels) != INTSXP || Rf_length(maxLevels) != nSets)
    Rf_error("'maxLevels' must be one whole number or an integer vector of one per set (%d)",
             nSets);
  for (int i = 0; i < nSets; ++i) {
    const int v = INTEGER(maxLevels)[i];
    if (v == NA_INTEGER) Rf_error("'maxLevels' must lie in 0..1000; element %d is NA", i + 1);
    if (v < 0 || v > 1000) Rf_error("'maxLevels' must lie in 0..1000; element %d is %d", i + 1, v);
    floors[i] = v;
  }
  return floors;
}

}  // namespace

/* stats: the statistics in rank order; sizes: the set sizes (1..n); scores:
 * the observed ES of each set (NaN allowed: no result); sampleSize: odd, the
 * sample per level; maxLevels: the floor, levels + 1 at which a run stops,
 * one for all sets or one per set (a run goes to its sets' deepest floor);
 * threads; moves: the scale of the chain's accepted moves per subset and
 * level (multilevelMoves); progress: TRUE to draw a progress bar; exact:
 * TRUE to score every subset with the exact sequential scorer instead of
 * the incremental one (the slow reference, for tests and the benchmark);
 * fresh: FALSE to move every level by chains, never by fresh draws (for the
 * benchmark of the chain); meanSweeps: levels of chains held at the score
 * of each run's last set, for the mean score there (0: none). Returns
 * list(levels, reached, atFloor, atBound, steps, regionMean, regionMeanSe,
 * boundLevel), one entry per set; reached is NaN for a set without a result,
 * regionMean and its standard error NaN without sweeps, boundLevel (the
 * levels completed at the first level the chain could not move) NA without
 * one. */
extern "C" SEXP qmMultilevel(SEXP stats, SEXP sizes, SEXP scores, SEXP sampleSize,
                             SEXP maxLevels, SEXP threads, SEXP moves, SEXP progress,
                             SEXP exact, SEXP fresh, SEXP meanSweeps) {
  const int n = checkStatsVector(stats);
  const int nSets = checkSizes(sizes, n);
  checkScores(scores, nSets);
  MultilevelSettings settings;
  settings.sampleSize = checkCount(sampleSize, "sampleSize", 3, 1000001);
  if (settings.sampleSize % 2 == 0)
    Rf_error("'sampleSize' must be odd, not %d", settings.sampleSize);
  /* At most the levels of eps = 2^-1000 with the smallest sample; one
   * floor for all sets, or one per set. */
  const int *floors = checkFloors(maxLevels, nSets);
  const int nThreads = checkCount(threads, "threads", 1, 1024);
  settings.moves = checkNumber(moves, "moves", 0, 1000);
  const bool showProgress = checkFlag(progress, "progress");
  settings.exact = checkFlag(exact, "exact");
  settings.freshDraws = checkFlag(fresh, "fresh");
  settings.meanSweeps = checkCount(meanSweeps, "meanSweeps", 0, 10000);

  const int nOut = 8;
  SEXP items[nOut];
  items[0] = Rf_protect(Rf_allocVector(INTSXP, nSets));
  items[1] = Rf_protect(Rf_allocVector(REALSXP, nSets));
  items[2] = Rf_protect(Rf_allocVector(LGLSXP, nSets));
  items[3] = Rf_protect(Rf_allocVector(LGLSXP, nSets));
  items[4] = Rf_protect(Rf_allocVector(REALSXP, nSets));
  items[5] = Rf_protect(Rf_allocVector(REALSXP, nSets));
  items[6] = Rf_protect(Rf_allocVector(REALSXP, nSets));
  items[7] = Rf_protect(Rf_allocVector(INTSXP, nSets));
  MultilevelResult *out =
      (MultilevelResult *)R_alloc(nSets > 0 ? nSets : 1, sizeof(MultilevelResult));
  const uint64_t seed = seedFromR();
  /* The magnitudes the hit increments are made of, once for all sets. */
  double *mag = (double *)R_alloc(n > 0 ? n : 1, sizeof(double));
  for (int i = 0; i < n; ++i) mag[i] = kernelAbsolute(REAL(stats)[i]);

  signalRunStatus(runMultilevel(mag, n, INTEGER(sizes), REAL(scores), floors, nSets, settings,
                                seed, nThreads, showProgress ? "multilevel" : nullptr, out));
  for (int i = 0; i < nSets; ++i) {
    INTEGER(items[0])[i] = out[i].levels;
    REAL(items[1])[i] = out[i].reached;
    LOGICAL(items[2])[i] = out[i].atFloor;
    LOGICAL(items[3])[i] = out[i].atBound;
    REAL(items[4])[i] = out[i].steps;
    REAL(items[5])[i] = std::isnan(out[i].regionMean) ? NA_REAL : out[i].regionMean;
    REAL(items[6])[i] = std::isnan(out[i].regionMeanSe) ? NA_REAL : out[i].regionMeanSe;
    INTEGER(items[7])[i] = out[i].atBound ? out[i].boundLevel : NA_INTEGER;
  }
  const char *names[nOut] = {"levels", "reached", "atFloor", "atBound", "steps", "regionMean",
                             "regionMeanSe", "boundLevel"};
  SEXP result = namedList(items, names, nOut);
  Rf_unprotect(nOut); /* items */
  return result;
}

/* The chain's length rule (multilevel.h), for R's estimate of a run's time
 * on the statistics `stats` (in rank order): c(minMoves, membersPerMove,
 * minSteps, maxWork, movesScale), the last the scale of the moves that ties
 * among the statistics bring (tiedMovesScale). */
extern "C" SEXP qmChainSettings(SEXP stats) {
  const int n = checkStatsVector(stats);
  double *mag = (double *)R_alloc(n > 0 ? n : 1, sizeof(double));
  for (int i = 0; i < n; ++i) mag[i] = kernelAbsolute(REAL(stats)[i]);
  const int count = 5;
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, count));
  const double values[] = {(double)chain::minMoves, (double)chain::membersPerMove,
                           (double)chain::minSteps, (double)chain::maxWork,
                           tiedMovesScale(mag, n)};
  for (int i = 0; i < count; ++i) REAL(result)[i] = values[i];
  SEXP names = Rf_protect(Rf_allocVector(STRSXP, count));
  const char *fields[] = {"minMoves", "membersPerMove", "minSteps", "maxWork", "movesScale"};
  for (int i = 0; i < count; ++i) SET_STRING_ELT(names, i, Rf_mkChar(fields[i]));
  Rf_setAttrib(result, R_NamesSymbol, names);
  Rf_unprotect(2); /* result, names */
  return result;
}
