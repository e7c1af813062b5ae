/* Registration of the engine's .Call entry points. R checks the number of
 * arguments of every call, and no routine can be found by name. */
#define R_NO_REMAP
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

extern "C" {
SEXP qmLabelMetric(SEXP x, SEXP labels, SEXP metric);
SEXP qmHitWeights(SEXP stats, SEXP weight);
SEXP qmLabelNull(SEXP x, SEXP labels, SEXP metric, SEXP genes, SEXP starts, SEXP sizes,
                 SEXP nperm, SEXP exact, SEXP threads, SEXP keep, SEXP progress, SEXP weight);
SEXP qmLabelSignificance(SEXP null, SEXP es, SEXP genes, SEXP threads);
SEXP qmMatchSets(SEXP sets, SEXP ids);
SEXP qmChainSettings(SEXP stats);
SEXP qmMultilevel(SEXP stats, SEXP sizes, SEXP scores, SEXP sampleSize, SEXP maxLevels,
                  SEXP threads, SEXP moves, SEXP progress, SEXP exact, SEXP fresh,
                  SEXP meanSweeps);
SEXP qmNullPrefixMaxSize(void);
SEXP qmPermuteSets(SEXP stats, SEXP sizes, SEXP scores, SEXP nperm, SEXP tail, SEXP threads,
                   SEXP progress);
SEXP qmSampleScores(SEXP x, SEXP genes, SEXP starts, SEXP sizes, SEXP alpha, SEXP ties,
                    SEXP threads, SEXP progress);
SEXP qmScoreSets(SEXP stats, SEXP ranks, SEXP starts, SEXP sizes, SEXP tail);
SEXP qmSeedStream(SEXP seed);
SEXP qmSimd(void);
SEXP qmSplitByCounts(SEXP x, SEXP counts);
}

/* R keeps every routine as a DL_FUNC and calls it with its real type. The
 * cast goes through void (*)(void), the type GCC's -Wcast-function-type
 * accepts to and from any function type, to say that the cast is meant. */
template <typename Function>
static DL_FUNC routine(Function *function) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(function));
}

static const R_CallMethodDef callMethods[] = {
    {"qmChainSettings", routine(&qmChainSettings), 1},
    {"qmHitWeights", routine(&qmHitWeights), 2},
    {"qmLabelMetric", routine(&qmLabelMetric), 3},
    {"qmLabelNull", routine(&qmLabelNull), 12},
    {"qmLabelSignificance", routine(&qmLabelSignificance), 4},
    {"qmMatchSets", routine(&qmMatchSets), 2},
    {"qmMultilevel", routine(&qmMultilevel), 11},
    {"qmNullPrefixMaxSize", routine(&qmNullPrefixMaxSize), 0},
    {"qmPermuteSets", routine(&qmPermuteSets), 7},
    {"qmSampleScores", routine(&qmSampleScores), 8},
    {"qmScoreSets", routine(&qmScoreSets), 5},
    {"qmSeedStream", routine(&qmSeedStream), 1},
    {"qmSimd", routine(&qmSimd), 0},
    {"qmSplitByCounts", routine(&qmSplitByCounts), 2},
    {NULL, NULL, 0}};

extern "C" attribute_visible void R_init_quillmorestats(DllInfo *dll) {
  R_registerRoutines(dll, NULL, callMethods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
