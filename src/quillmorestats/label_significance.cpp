/* The label mode's significance columns in two passes over the null scores,
 * with the arithmetic of the R transcription they replace, to the bit: the
 * sums of the null scores of a set are taken over the permutations in order
 * in long double, as R's rowSums() takes them, then rounded; every NES is
 * one division; the pooled counts are whole numbers, so how the passes are
 * split between threads changes nothing. */
#include "label_significance.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "parallel.h"

namespace {

const int setsPerTask = 64, columnsPerTask = 16;

/* Pass 1, for the sets first..last-1: the means of each sign and the counts
 * of the p-value. */
void setSums(const LabelSignificanceInput &in, int first, int last, double *meanUp,
             double *meanDown, LabelSignificanceOutput &out) {
  for (int s = first; s < last; ++s) {
    long double up = 0, all = 0;
    double nUp = 0, nAll = 0, nMore = 0;
    const double es = in.es[s];
    for (int p = 0; p < in.nperm; ++p) {
      const double v = in.null[(size_t)p * in.nSets + s];
      if (std::isnan(v)) continue;
      all += v;
      nAll += 1;
      if (v >= 0) {
        up += v;
        nUp += 1;
      }
      nMore += es >= 0 ? v >= es - in.tolerance : v <= es + in.tolerance;
    }
    const double sumUp = (double)up, nDown = nAll - nUp;
    meanUp[s] = sumUp / nUp;
    meanDown[s] = -((double)all - sumUp) / nDown;
    const bool positive = es >= 0;
    const double nes = es / (positive ? meanUp[s] : meanDown[s]);
    out.nes[s] = std::isfinite(nes) ? nes : NAN;
    out.nMore[s] = std::isnan(es) ? NAN : nMore;
    out.nNull[s] = std::isnan(es) ? NAN : positive ? nUp : nDown;
  }
}

/* The pooled counts of one sign: sorted distinct thresholds t and, per
 * task, how many null NES fall at or above each threshold and below the
 * next (bin j: j thresholds at or below). */
struct Side {
  std::vector<double> t;
  std::vector<std::vector<long long>> bins; /* per task */
  std::vector<double> extreme;              /* per permutation: most extreme null NES */
};

inline int binOf(const std::vector<double> &t, double x) {
  return (int)(std::upper_bound(t.begin(), t.end(), x) - t.begin());
}

/* Pass 2, for the permutations of one task: each null NES (its set's mean
 * of its sign), its bin and each permutation's extremes. Magnitudes are
 * counted for the negative side. */
void columnCounts(const LabelSignificanceInput &in, int task, const double *meanUp,
                  const double *meanDown, Side &up, Side &down) {
  std::vector<long long> &binUp = up.bins[task], &binDown = down.bins[task];
  binUp.assign(up.t.size() + 1, 0);
  binDown.assign(down.t.size() + 1, 0);
  const int first = task * columnsPerTask, last = std::min(in.nperm, first + columnsPerTask);
  for (int p = first; p < last; ++p) {
    double most = -INFINITY, least = -INFINITY;
    const double *col = in.null + (size_t)p * in.nSets;
    for (int s = 0; s < in.nSets; ++s) {
      const double v = col[s];
      const double nes = v >= 0 ? v / meanUp[s] : v / meanDown[s];
      if (!std::isfinite(nes)) continue;
      if (nes >= 0) {
        ++binUp[binOf(up.t, nes)];
        most = std::max(most, nes);
      } else {
        ++binDown[binOf(down.t, -nes)];
        least = std::max(least, -nes);
      }
    }
    up.extreme[p] = most;
    down.extreme[p] = least;
  }
}

/* fdr and fwer of the sets whose NES has this sign (magnitudes for the
 * negative side), from the summed bins. */
void sideColumns(const LabelSignificanceInput &in, Side &side, bool positive,
                 const LabelSignificanceOutput &out) {
  const int m = (int)side.t.size();
  std::vector<long long> atLeast(m + 2, 0); /* atLeast[j]: null NES in bins j.. */
  for (const std::vector<long long> &b : side.bins)
    for (int j = 0; j <= m; ++j) atLeast[j] += b[j];
  for (int j = m - 1; j >= 0; --j) atLeast[j] += atLeast[j + 1];
  const double pool = (double)atLeast[0];
  std::vector<double> observed;
  for (int s = 0; s < in.nSets; ++s) {
    const double nes = out.nes[s];
    if (!std::isnan(nes) && (nes >= 0) == positive) observed.push_back(positive ? nes : -nes);
  }
  std::sort(observed.begin(), observed.end());
  std::sort(side.extreme.begin(), side.extreme.end());
  for (int s = 0; s < in.nSets; ++s) {
    const double nes = out.nes[s];
    if (std::isnan(nes) || (nes >= 0) != positive) continue;
    const double t = positive ? nes : -nes;
    /* #{null >= t}: the bins above the threshold t's own. */
    const int j = (int)(std::lower_bound(side.t.begin(), side.t.end(), t) - side.t.begin());
    const double nullShare = (double)atLeast[j + 1] / pool;
    const double obs = (double)(observed.end() -
                                std::lower_bound(observed.begin(), observed.end(), t));
    const double ratio = nullShare / (obs / (double)observed.size());
    out.fdr[s] = ratio > 1 ? 1.0 : ratio;
    const double reach = (double)(side.extreme.end() - std::lower_bound(side.extreme.begin(),
                                                                        side.extreme.end(), t));
    out.fwer[s] = reach / (double)in.nperm;
  }
}

}  // namespace

RunStatus labelSignificance(const LabelSignificanceInput &in,
                            const LabelSignificanceOutput &out) {
  try {
    std::vector<double> meanUp(in.nSets), meanDown(in.nSets);
    const int setTasks = (in.nSets + setsPerTask - 1) / setsPerTask;
    RunStatus status = runParallel(setTasks, in.threads, [&](int task, int, const StopToken &) {
      LabelSignificanceOutput o = out;
      setSums(in, task * setsPerTask, std::min(in.nSets, (task + 1) * setsPerTask),
              meanUp.data(), meanDown.data(), o);
    });
    if (status != RunStatus::done) return status;
    Side up, down;
    for (int s = 0; s < in.nSets; ++s) {
      out.fdr[s] = out.fwer[s] = NAN;
      const double nes = out.nes[s];
      if (std::isnan(nes)) continue;
      if (nes >= 0) up.t.push_back(nes);
      else down.t.push_back(-nes);
    }
    for (Side *side : {&up, &down}) {
      std::sort(side->t.begin(), side->t.end());
      side->t.erase(std::unique(side->t.begin(), side->t.end()), side->t.end());
    }
    const int columnTasks = (in.nperm + columnsPerTask - 1) / columnsPerTask;
    up.bins.resize(columnTasks);
    down.bins.resize(columnTasks);
    up.extreme.resize(in.nperm);
    down.extreme.resize(in.nperm);
    status = runParallel(columnTasks, in.threads, [&](int task, int, const StopToken &) {
      columnCounts(in, task, meanUp.data(), meanDown.data(), up, down);
    });
    if (status != RunStatus::done) return status;
    sideColumns(in, up, true, out);
    sideColumns(in, down, false, out);
    return RunStatus::done;
  } catch (const std::bad_alloc &) {
    return RunStatus::outOfMemory;
  }
}
