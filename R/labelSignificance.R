# Significance of the label mode from the null scores (sets x permutations):
# NES, sign-conditional p, BH, the pooled NES-based FDR and the FWER, as
# ?labelEnrichmentTable defines them. The engine makes the passes over the
# null (two, on `threads`; label_significance.cpp); p, BH and log2err here.
addLabelSignificance <- function(table, null, exact, nGenes, threads = 1L) {
  # Every split enumerated: the observed split is one of them, so its scores
  # join the null of every column (the means behind NES, p, the pooled FDR
  # and the FWER), and p and FWER are never below 1 / splits. At random, p
  # and FWER count the observed labelling as the +1 of a permutation p.
  if (exact) null <- cbind(null, as.double(table$es))
  sig <- engineCall("qmLabelSignificance", null, as.double(table$es), as.integer(nGenes),
                    as.integer(threads))
  observed <- as.double(exact)
  pval <- (1 - observed + sig$nMore) / (1 - observed + sig$nNull)
  nperm <- ncol(null)
  table$nes <- sig$nes
  table$pval <- pval
  table$padj <- stats::p.adjust(pval, method = "BH")
  table$log2err <- if (exact) ifelse(is.na(pval), NA_real_, 0) else
    permutationLog2err(pval, sig$nNull)
  table$nMoreExtreme <- as.integer(sig$nMore - observed)
  table$nNull <- as.integer(sig$nNull - observed)
  table$fdr <- sig$fdr
  table$fwer <- if (exact) sig$fwer else (1 + round(sig$fwer * nperm)) / (1 + nperm)
  # As in the preranked mode: NES (and the FDR that pools it) needs the mean
  # of at least minNullCount random scores of the set's sign; p and FWER,
  # with their +1, stay valid. Every split enumerated, the means are exact.
  few <- !exact & !is.na(table$nNull) & table$nNull < minNullCount
  if (any(few)) {
    table$nes[few] <- NA_real_
    table$fdr[few] <- NA_real_
    warning(sprintf(paste("NES and FDR are NA for %s: fewer than %d of %d label permutations",
                          "gave a score of their sign; raise 'nperm'"),
                    countedSets(few, table$set), minNullCount, nperm), call. = FALSE)
  }
  table
}
