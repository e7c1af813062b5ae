/* The engine's registered .Call routines, declared once. init.cpp registers
 * them from these declarations, and every file that defines one includes
 * this header: a definition whose parameters differ from its declaration
 * is a second C function of the same name, which does not compile, and the
 * registered argument counts are taken from these types. */
#ifndef QUILLMORESTATS_ROUTINES_H
#define QUILLMORESTATS_ROUTINES_H

#ifndef R_NO_REMAP
#define R_NO_REMAP
#endif
#include <Rinternals.h>

extern "C" {
/* entry_support.cpp */
SEXP qmSeedStream(SEXP seed);
/* hit_weight_call.cpp */
SEXP qmHitWeights(SEXP stats, SEXP weight);
/* label_permute_call.cpp */
SEXP qmLabelMetric(SEXP x, SEXP labels, SEXP metric);
SEXP qmLabelNull(SEXP x, SEXP labels, SEXP metric, SEXP genes, SEXP starts, SEXP sizes,
                 SEXP nperm, SEXP exact, SEXP threads, SEXP keep, SEXP progress, SEXP weight);
SEXP qmLabelSignificance(SEXP null, SEXP es, SEXP genes, SEXP threads);
/* match_sets_call.cpp */
SEXP qmMatchSets(SEXP sets, SEXP ids);
SEXP qmSplitByCounts(SEXP x, SEXP counts);
/* multilevel_call.cpp */
SEXP qmChainSettings(SEXP stats);
SEXP qmMultilevel(SEXP stats, SEXP sizes, SEXP scores, SEXP sampleSize, SEXP maxLevels,
                  SEXP threads, SEXP moves, SEXP progress, SEXP exact, SEXP fresh,
                  SEXP meanSweeps);
/* permute_sets_call.cpp */
SEXP qmNullSizeLimits(void);
SEXP qmPermuteSets(SEXP stats, SEXP sizes, SEXP scores, SEXP nperm, SEXP tail, SEXP threads,
                   SEXP progress);
/* sample_scores_call.cpp */
SEXP qmSampleScores(SEXP x, SEXP genes, SEXP starts, SEXP sizes, SEXP alpha, SEXP ties,
                    SEXP threads, SEXP progress);
/* score_sets_call.cpp */
SEXP qmScoreSets(SEXP stats, SEXP ranks, SEXP starts, SEXP sizes, SEXP tail);
/* simd_call.cpp */
SEXP qmSimd(void);
}

#endif
