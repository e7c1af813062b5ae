# The classes of the samples as the engine reads them: `labels` 1 for the
# numerator and 0 for the reference, or the numeric phenotype for pearson;
# `levels` the two class names, numerator first, NULL for a numeric
# phenotype; `keep` the samples of a `contrast` when it leaves some out.
# The first level is the reference, as in limma and DESeq2: a
# positive metric means higher in the second level. The engine's class A
# is the numerator, so a factor gives the labels its reversed levels gave
# before this convention, and the same results to the bit.
classLabels <- function(classes, nSamples, metric, contrast = NULL) {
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
  chosen <- contrastClasses(classes, contrast)
  classes <- chosen$classes
  if (is.numeric(classes) && !is.factor(classes)) return(numericPhenotype(classes, metric))
  levels <- classLevels(classes)
  if (length(levels) != 2)
    abortQuillmore(sprintf("'classes' must have exactly two groups; it has %d: %s",
                           length(levels), listFew(levels, quote = TRUE)), "value")
  levels <- rev(levels)
  inNumerator <- as.character(classes) == levels[1]
  counts <- c(sum(inNumerator), sum(!inNumerator))
  if (any(counts < 2))
    abortQuillmore(sprintf(paste("each class needs at least 2 samples (3 or more for a useful",
                                 "null); '%s' has %d and '%s' %d"),
                           levels[1], counts[1], levels[2], counts[2]), "size")
  list(labels = as.double(inNumerator), levels = levels, keep = chosen$keep)
}

# The groups of non-numeric classes in their order: a factor's used levels,
# factor() order for a character vector, FALSE before TRUE for a logical one.
classLevels <- function(classes) {
  if (is.factor(classes)) levels(droplevels(classes)) else
    if (is.logical(classes)) c("FALSE", "TRUE")[c(FALSE, TRUE) %in% classes] else
      if (is.character(classes)) levels(factor(classes)) else
        abortQuillmore(sprintf("'classes' must be a factor, character, logical or numeric vector, not %s",
                               describeObject(classes)), "type")
}

# `contrast = c(numerator, reference)`: the classes as a factor of those two
# levels, reference first, and the samples of the two (`keep`); samples of
# other groups are left out with a message that counts them.
contrastClasses <- function(classes, contrast) {
  if (is.null(contrast)) return(list(classes = classes, keep = NULL))
  if (!(is.character(contrast) || is.logical(contrast) || is.factor(contrast)) ||
      length(contrast) != 2 || anyNA(contrast) || contrast[1] == contrast[2])
    abortQuillmore(sprintf(paste("'contrast' must name two different groups of 'classes',",
                                 "the numerator first, then the reference, e.g. c(\"treated\",",
                                 "\"control\"); not %s"), showValue(contrast)), "value")
  if (is.numeric(classes) && !is.factor(classes))
    abortQuillmore(paste("'contrast' names groups of 'classes', but numeric 'classes' are a",
                         "continuous phenotype; give a factor or leave 'contrast' NULL"), "value")
  contrast <- as.character(contrast)
  groups <- classLevels(classes)
  missing <- setdiff(contrast, groups)
  if (length(missing) > 0)
    abortQuillmore(sprintf("'contrast' names %s, not %s of 'classes' (%s)",
                           listFew(missing, quote = TRUE),
                           if (length(missing) == 1) "a group" else "groups",
                           listFew(groups, quote = TRUE)), "value")
  keep <- as.character(classes) %in% contrast
  if (!all(keep)) {
    other <- setdiff(groups, contrast)
    message(sprintf("contrast '%s' against '%s': left out %d %s of %s",
                    contrast[1], contrast[2], sum(!keep), plural(sum(!keep), "sample"),
                    listFew(other, quote = TRUE)))
  }
  list(classes = factor(as.character(classes)[keep], levels = rev(contrast)),
       keep = if (all(keep)) NULL else which(keep))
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
