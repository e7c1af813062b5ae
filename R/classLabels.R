# The classes of the samples as the engine reads them: `labels` 1 for class
# A (the numerator) and 0 for class B, or the numeric phenotype for pearson;
# `levels` the two class names (A first), NULL for a numeric phenotype.
classLabels <- function(classes, nSamples, metric) {
  if (!(is.atomic(classes) || is.factor(classes)) || !is.null(dim(classes)))
    abortQuillmore(sprintf("'classes' must be a vector with one entry per sample (%d), not %s",
                           nSamples, describeObject(classes)), "type")
  if (length(classes) != nSamples)
    abortQuillmore(sprintf("'classes' has %.0f %s for %d samples (columns of 'expr'); give one per sample",
                           length(classes), if (length(classes) == 1) "entry" else "entries",
                           nSamples), "size")
  if (anyNA(classes))
    abortQuillmore(sprintf("'classes' has %d NA %s; the first is for sample %d",
                           sum(is.na(classes)), plural(sum(is.na(classes)), "entry"),
                           which(is.na(classes))[1]), "value")
  if (is.numeric(classes) && !is.factor(classes)) return(numericPhenotype(classes, metric))
  levels <- if (is.factor(classes)) levels(droplevels(classes)) else
    if (is.logical(classes)) c("TRUE", "FALSE")[c(TRUE, FALSE) %in% classes] else
      if (is.character(classes)) levels(factor(classes)) else
        abortQuillmore(sprintf("'classes' must be a factor, character, logical or numeric vector, not %s",
                               describeObject(classes)), "type")
  if (length(levels) != 2)
    abortQuillmore(sprintf("'classes' must have exactly two groups; it has %d: %s",
                           length(levels), listFew(levels, quote = TRUE)), "value")
  inA <- as.character(classes) == levels[1]
  counts <- c(sum(inA), sum(!inA))
  if (any(counts < 2))
    abortQuillmore(sprintf(paste("each class needs at least 2 samples (3 or more for a useful",
                                 "null); '%s' has %d and '%s' %d"),
                           levels[1], counts[1], levels[2], counts[2]), "size")
  list(labels = as.double(inA), levels = levels)
}

numericPhenotype <- function(classes, metric) {
  if (metric != "pearson")
    abortQuillmore(sprintf(paste("numeric 'classes' are a continuous phenotype, for metric",
                                 "\"pearson\", not \"%s\"; give a factor for two classes"),
                           metric), "value")
  if (any(!is.finite(classes)))
    abortQuillmore("'classes' must be finite", "value")
  if (length(unique(classes)) < 2)
    abortQuillmore("'classes' must not be constant: a correlation needs two values at least",
                   "value")
  # Scaled by a power of two, so that its largest magnitude is in [1, 2):
  # exact, and the correlation is the same to the bit, but the squares of a
  # phenotype near 1e154 or 1e-200 neither overflow nor underflow.
  # (Two factors, each within range for a subnormal or huge largest value.)
  y <- as.double(classes)
  e <- floor(log2(max(abs(y))))
  list(labels = y * 2^-ceiling(e / 2) * 2^-floor(e / 2), levels = NULL)
}
