/* Every set's null score from one walk of the genes in rank order, without
 * putting any set's members in rank order first. Compute code: no R API. */
#ifndef QUILLMORESTATS_LABEL_WALK_H
#define QUILLMORESTATS_LABEL_WALK_H

#include "label_rank.h"

/* The exact scorer's score of one set (extremesAtMembers() and pickPeak()),
 * without the leading edge: the reference the walk is held to. The one place
 * of the label mode that calls the exact scorer. */
double exactScore(const double *stats, int n, const int *ranks, int k, const double *missTable);

/* A set's running state during the walk: one cache line. */
struct WalkSet {
  double hit;         /* hit sum after the members seen */
  double hi, lo;      /* first maximum and minimum so far */
  double value, step; /* the current miss run (MissRun) */
  int count;          /* members seen */
  int from, nextFrom; /* the run's first entry, the next run's (or INT_MAX) */
  int run;            /* index of the run in the runs array */
  int iMax, iMin;     /* their ranks */
};

/* What a walk needs of the sets, fixed for a run. */
struct WalkSets {
  int nGenes, nSets;
  const int *geneFirst, *geneSets; /* sets of gene g: geneSets[geneFirst[g]..geneFirst[g + 1]) */
  const MissRun *runs;             /* every size's runs */
  const int *runEnd;               /* per set: one past its size's last run */
  const WalkSet *initial;          /* per set: the state before the walk */
  const double *missLast;          /* per set: the miss sum at n - k */
};

/* The state of set s before the walk, from its size k and its size's runs. */
WalkSet walkStart(const MissRun *runs, int first, int end, int n, int k, double *missLast);

/* The genes ranked by `order` (order[r] the 0-based gene at rank r + 1),
 * with metric[gene]: first every set's NR, the sum of its members'
 * magnitudes in rank order, into nr (nSets); then the exact scorer's score
 * of every set, to the bit, from a second walk that makes each member's step
 * (`state` holds nSets entries of work space). */
void walkNr(const WalkSets &sets, const double *metric, const int *order, double *nr);
void walkScores(const WalkSets &sets, const double *metric, const int *order, const double *nr,
                WalkSet *state, double *scores);

#endif /* QUILLMORESTATS_LABEL_WALK_H */
