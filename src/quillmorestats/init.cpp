/* Registration of the engine's .Call entry points, declared in routines.h.
 * R checks the number of arguments of every call, and no routine can be
 * found by name. */
#define R_NO_REMAP
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

#include "routines.h"

/* R keeps every routine as a DL_FUNC and calls it with its real type. The
 * cast goes through void (*)(void), the type GCC's -Wcast-function-type
 * accepts to and from any function type, to say that the cast is meant. */
template <typename Function>
static DL_FUNC routine(Function *function) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(function));
}

/* The argument count R checks, from the routine's declared type. */
template <typename... Args>
static constexpr int arity(SEXP (*)(Args...)) {
  return sizeof...(Args);
}

static const R_CallMethodDef callMethods[] = {
    {"qmChainSettings", routine(&qmChainSettings), arity(&qmChainSettings)},
    {"qmHitWeights", routine(&qmHitWeights), arity(&qmHitWeights)},
    {"qmLabelMetric", routine(&qmLabelMetric), arity(&qmLabelMetric)},
    {"qmLabelNull", routine(&qmLabelNull), arity(&qmLabelNull)},
    {"qmLabelSignificance", routine(&qmLabelSignificance), arity(&qmLabelSignificance)},
    {"qmMatchSets", routine(&qmMatchSets), arity(&qmMatchSets)},
    {"qmMultilevel", routine(&qmMultilevel), arity(&qmMultilevel)},
    {"qmNullSizeLimits", routine(&qmNullSizeLimits), arity(&qmNullSizeLimits)},
    {"qmPermuteSets", routine(&qmPermuteSets), arity(&qmPermuteSets)},
    {"qmSampleScores", routine(&qmSampleScores), arity(&qmSampleScores)},
    {"qmScoreSets", routine(&qmScoreSets), arity(&qmScoreSets)},
    {"qmSeedStream", routine(&qmSeedStream), arity(&qmSeedStream)},
    {"qmSimd", routine(&qmSimd), arity(&qmSimd)},
    {"qmSplitByCounts", routine(&qmSplitByCounts), arity(&qmSplitByCounts)},
    {NULL, NULL, 0}};

extern "C" attribute_visible void R_init_quillmorestats(DllInfo *dll) {
  R_registerRoutines(dll, NULL, callMethods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
