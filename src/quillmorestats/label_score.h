/* The label null's scorer: the exact score of one set from the miss runs of
 * its size, in one pass over its members. Compute code: no R API. */
#ifndef QUILLMORESTATS_LABEL_SCORE_H
#define QUILLMORESTATS_LABEL_SCORE_H

#include "label_rank.h"

/* The exact scorer's score of one set (extremesAtMembers() and pickPeak()),
 * without the leading edge: the reference runScore() is held to. The one
 * place of the label mode that calls the exact scorer. */
double exactScore(const double *stats, int n, const int *ranks, int k, const double *missTable);

/* exactScore() to the bit, with the miss sums from the runs of
 * buildMissRuns(n, k) instead of fillMissTable(n, k): stats in rank order,
 * the set's k ranks ascending. */
double runScore(const double *stats, int n, const int *ranks, int k, const MissRun *runs,
                int nRuns);

#endif /* QUILLMORESTATS_LABEL_SCORE_H */
