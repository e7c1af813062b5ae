/* Registration of the engine's .Call entry points. R checks the number of
 * arguments of every call, and no routine can be found by name. */
#define R_NO_REMAP
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

extern "C" {
SEXP qmLabelMetric(SEXP x, SEXP labels, SEXP metric);
SEXP qmLabelNull(SEXP x, SEXP labels, SEXP metric, SEXP genes, SEXP starts, SEXP sizes,
                 SEXP nperm, SEXP exact, SEXP threads, SEXP keep, SEXP progress);
SEXP qmLabelSignificance(SEXP null, SEXP es, SEXP threads);
SEXP qmMatchSets(SEXP sets, SEXP ids);
SEXP qmMultilevel(SEXP stats, SEXP sizes, SEXP scores, SEXP sampleSize, SEXP eps,
                  SEXP threads, SEXP moves, SEXP progress, SEXP exact, SEXP fresh);
SEXP qmPermuteSets(SEXP stats, SEXP ranks, SEXP starts, SEXP sizes, SEXP nperm, SEXP tail,
                   SEXP threads);
SEXP qmScoreSets(SEXP stats, SEXP ranks, SEXP starts, SEXP sizes);
SEXP qmSplitByCounts(SEXP x, SEXP counts);
}

static const R_CallMethodDef callMethods[] = {
    {"qmLabelMetric", (DL_FUNC)&qmLabelMetric, 3},
    {"qmLabelNull", (DL_FUNC)&qmLabelNull, 11},
    {"qmLabelSignificance", (DL_FUNC)&qmLabelSignificance, 3},
    {"qmMatchSets", (DL_FUNC)&qmMatchSets, 2},
    {"qmMultilevel", (DL_FUNC)&qmMultilevel, 10},
    {"qmPermuteSets", (DL_FUNC)&qmPermuteSets, 7},
    {"qmScoreSets", (DL_FUNC)&qmScoreSets, 4},
    {"qmSplitByCounts", (DL_FUNC)&qmSplitByCounts, 2},
    {NULL, NULL, 0}};

extern "C" attribute_visible void R_init_quillmorestats(DllInfo *dll) {
  R_registerRoutines(dll, NULL, callMethods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
