# Significance of the label mode from the null scores (sets x permutations):
# NES, sign-conditional p, BH, the pooled NES-based FDR and the FWER, as
# ?labelEnrichmentTable defines them. The engine makes the passes over the
# null (two, on `threads`; label_significance.cpp); p, BH and log2err here.
addLabelSignificance <- function(table, null, exact, threads = 1L) {
  sig <- engineCall("qmLabelSignificance", null, as.double(table$es), as.integer(threads))
  pval <- (1 + sig$nMore) / (1 + sig$nNull)
  table$nes <- sig$nes
  table$pval <- pval
  table$padj <- stats::p.adjust(pval, method = "BH")
  table$log2err <- if (exact) ifelse(is.na(pval), NA_real_, 0) else
    permutationLog2err(pval, sig$nNull)
  table$nMoreExtreme <- as.integer(sig$nMore)
  table$nNull <- as.integer(sig$nNull)
  table$fdr <- sig$fdr
  table$fwer <- sig$fwer
  table
}
