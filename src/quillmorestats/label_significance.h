/* The significance columns of the label mode from its null scores: NES, the
 * sign-conditional counts, the pooled NES-based FDR and the FWER, as
 * ?labelEnrichmentTable defines them. Compute code: no R API. */
#ifndef QUILLMORESTATS_LABEL_SIGNIFICANCE_H
#define QUILLMORESTATS_LABEL_SIGNIFICANCE_H

#include "parallel.h"

struct LabelSignificanceInput {
  const double *null; /* nSets x nperm, column-major; NaN for an undefined score */
  const double *es;   /* nSets observed scores; NaN for an undefined one */
  int nSets, nperm, threads;
  double tolerance;   /* null scores this close to the observed one count as equal */
};

/* Per set; NaN where R gives NA: nes where it is not finite, the counts
 * where es is NaN, fdr and fwer where nes is NaN. */
struct LabelSignificanceOutput {
  double *nes, *nMore, *nNull, *fdr, *fwer;
};

RunStatus labelSignificance(const LabelSignificanceInput &in,
                            const LabelSignificanceOutput &out);

#endif /* QUILLMORESTATS_LABEL_SIGNIFICANCE_H */
