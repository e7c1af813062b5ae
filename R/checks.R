# Validation shared by the exported functions. Messages follow
# R's style: a lower-case fragment naming the argument, saying what was wrong
# and where.

# Every error of the package is built here, so that callers can catch them by
# class instead of matching English text:
# tryCatch(f(), quillmore_error = function(e) ...), or one kind of them, such
# as quillmore_error_overflow. `call = NULL`: the message names the argument,
# and the internal helper that noticed the fault would only mislead.
abortQuillmore <- function(message, kind) {
  condition <- errorCondition(message, call = NULL,
                              class = c(sprintf("quillmore_error_%s", kind), "quillmore_error"))
  stop(condition)
}

checkStats <- function(stats) {
  if (!is.numeric(stats) || is.factor(stats) || !is.null(dim(stats)))
    abortQuillmore(sprintf("'stats' must be a named numeric vector, not %s",
                           describeObject(stats)), "type")
  ids <- names(stats)
  if (is.null(ids))
    abortQuillmore("'stats' must be named: gene IDs as names", "names")
  blank <- which(is.na(ids) | ids == "")
  if (length(blank) > 0)
    abortQuillmore(sprintf("'stats' has %d NA or empty %s; the first is element %d",
                           length(blank), plural(length(blank), "name"), blank[1]), "names")
  dup <- unique(ids[duplicated(ids)])
  if (length(dup) > 0)
    abortQuillmore(sprintf("'stats' has %d duplicated %s: %s", length(dup),
                           plural(length(dup), "name"), listFew(dup)), "names")
  bad <- which(!is.finite(stats))
  if (length(bad) > 0)
    abortQuillmore(sprintf("'stats' has %d NA, NaN or infinite %s; the first is for '%s'",
                           length(bad), plural(length(bad), "value"), ids[bad[1]]), "value")
  # NR, the sum of the members' magnitudes, is at most this sum. Where it
  # overflows, every hit would weigh |r| / Inf = 0 and the score would only
  # fall, a wrong result that looks plausible.
  if (!is.finite(sum(abs(stats))))
    abortQuillmore(paste("'stats' has magnitudes that sum to infinity (overflow in binary64);",
                         "rescale them, e.g. stats / max(abs(stats))"), "overflow")
  invisible(stats)
}

# A named one-dimensional array (tapply() gives them) as the named vector it
# stands for; anything else as it is, for checkStats() to judge.
dropArray <- function(stats) {
  if (is.numeric(stats) && !is.object(stats) && length(dim(stats)) == 1)
    stats::setNames(as.vector(stats), names(stats)) else stats
}

# A set as gene IDs: a factor becomes its labels; NA and empty IDs are
# dropped and duplicates removed, keeping first occurrences.
cleanSet <- function(set, what = "'set'") {
  if (is.factor(set)) set <- as.character(set)
  if (!is.character(set))
    abortQuillmore(sprintf("%s must be a character vector of gene IDs, not %s", what,
                           describeObject(set)), "type")
  unique(set[!is.na(set) & set != ""])
}

# An object as a user would name it: "a numeric matrix", "a data frame",
# "a list of 2 sets", "a character vector of length 3", "NULL".
describeObject <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.function(x)) return("a function")
  if (is.environment(x)) return("an environment")
  if (is.data.frame(x)) return("a data frame")
  if (is.factor(x)) return("a factor")
  if (is.list(x) && !is.object(x)) {
    if (length(x) == 0) return("an empty list")
    sets <- all(vapply(x, function(el) is.character(el) || is.factor(el), NA))
    return(sprintf("a list of %d %s", length(x), plural(length(x), if (sets) "set" else "element")))
  }
  if (is.object(x))
    return(sprintf("an object of class '%s'", class(x)[1]))
  if (is.atomic(x)) {
    type <- switch(typeof(x), double = "numeric", typeof(x))
    dims <- dim(x)
    if (length(dims) == 2) return(paste(article(type), type, "matrix"))
    if (length(dims) > 2) return(paste(article(type), type, "array"))
    return(sprintf("%s %s vector of length %.0f", article(type), type, length(x)))
  }
  sprintf("an object of type %s", typeof(x))
}

article <- function(word) if (grepl("^[aeiou]", word)) "an" else "a"

# A number as it must be shown in a message: whole numbers in full, others
# with as many digits as it takes to tell them from their neighbours, so
# that 1 + 1e-15 never shows as "1".
formatValue <- function(x) {
  if (!is.finite(x)) return(format(x))
  if (x == trunc(x) && abs(x) < 2^53) return(sprintf("%.0f", x))
  for (digits in 15:17) {
    shown <- sprintf("%.*g", digits, x)
    if (as.numeric(shown) == x) break
  }
  shown
}

plural <- function(n, word) if (n == 1) word else paste0(word, "s")

listFew <- function(x, few = 5, quote = is.character(x)) {
  q <- if (quote) "'" else ""
  shown <- paste0(q, utils::head(x, few), q, collapse = ", ")
  if (length(x) > few) paste0(shown, " and ", length(x) - few, " more") else shown
}

# "2 sets ('a', 'b')": the count of the sets flagged in the logical `which`,
# and the first of their names from `setIds` (the count alone without them).
countedSets <- function(which, setIds = NULL) {
  n <- sum(which)
  counted <- sprintf("%d %s", n, plural(n, "set"))
  if (is.null(setIds)) counted else sprintf("%s (%s)", counted, listFew(setIds[which]))
}

# A single number in [lower, upper], whole where `whole`. One rule for every
# numeric argument: a value of another type or length is a fault of type
# ("quillmore_error_type"), a number that is NA, out of range or not whole one
# of value ("quillmore_error_value"); the message shows the value given.
# `range` is the accepted range as the message states it.
checkNumber <- function(x, name, lower = -Inf, upper = Inf, whole = FALSE, range = NULL) {
  if (is.null(range))
    range <- if (whole && is.finite(lower) && is.finite(upper)) {
      sprintf(" in %s..%s", formatValue(lower), formatValue(upper))
    } else if (is.finite(lower) && is.finite(upper)) {
      sprintf(" in [%s, %s]", formatValue(lower), formatValue(upper))
    } else if (is.finite(lower)) {
      sprintf(" of at least %s", formatValue(lower))
    } else ""
  expected <- sprintf("'%s' must be %s%s, not %s", name,
                      if (whole) "a whole number" else "a single number", range, showValue(x))
  if (!is.numeric(x) || is.factor(x) || length(x) != 1 || !is.null(dim(x)))
    abortQuillmore(expected, "type")
  if (is.na(x) || x < lower || x > upper || (whole && x != trunc(x)))
    abortQuillmore(expected, "value")
  invisible(x)
}

# A value as a message shows it: a single number, string or logical as
# itself ("-1", "\"15\"", "NA"), anything else described.
showValue <- function(x) {
  if (is.atomic(x) && length(x) == 1 && !is.object(x) && is.null(dim(x))) {
    if (is.numeric(x)) return(formatValue(x))
    if (is.character(x)) return(if (is.na(x)) "NA" else encodeString(x, quote = "\""))
    if (is.logical(x)) return(format(x))
  }
  describeObject(x)
}

# The range of set sizes kept: two numbers, the first not above the second.
checkSizeRange <- function(minSize, maxSize) {
  checkNumber(minSize, "minSize")
  checkNumber(maxSize, "maxSize")
  if (minSize > maxSize)
    abortQuillmore(sprintf("'minSize' (%s) is above 'maxSize' (%s): no set could be kept",
                           formatValue(minSize), formatValue(maxSize)), "value")
}

# The indices of the sets whose members found (`size`) lie in [minSize,
# maxSize], at least one; a message counts those left out (found `where`,
# e.g. "in the list").
keptBySize <- function(size, minSize, maxSize, where) {
  keep <- size >= minSize & size <= maxSize & size > 0
  if (any(!keep)) message(leftOutMessage(size, minSize, maxSize, where))
  which(keep)
}

# "left out 5 of 9 sets: 3 with no member in the list, 2 with fewer than 15
# or more than 500 members in it".
leftOutMessage <- function(size, minSize, maxSize, where = "in the list") {
  none <- sum(size == 0)
  outside <- sum(size > 0 & (size < minSize | size > maxSize))
  parts <- c(if (none > 0) sprintf("%d with no member %s", none, where),
             if (outside > 0) sprintf("%d with fewer than %s or more than %s members %s", outside,
                                      formatValue(minSize), formatValue(maxSize),
                                      if (none == 0) where else if (startsWith(where, "in "))
                                        "in it" else "there"))
  sprintf("left out %d of %d sets: %s", none + outside, length(size), paste(parts, collapse = ", "))
}

# A single TRUE or FALSE.
checkFlag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x) || !is.null(dim(x)))
    abortQuillmore(sprintf("'%s' must be TRUE or FALSE, not %s", name, showValue(x)),
                   if (is.logical(x) && length(x) == 1) "value" else "type")
  invisible(x)
}

# One of `choices`; the whole vector of choices (a formal's default) means
# the first.
checkChoice <- function(x, name, choices) {
  if (identical(x, choices)) return(choices[1])
  if (!is.character(x) || length(x) != 1 || !x %in% choices)
    abortQuillmore(sprintf("'%s' must be one of %s, not %s", name,
                           paste0("\"", choices, "\"", collapse = ", "), showValue(x)),
                   if (is.character(x) && length(x) == 1) "value" else "type")
  x
}

# The names of the arguments a call passed in `...` ("" for an unnamed one),
# without evaluating them.
dotNames <- function(...) {
  given <- names(substitute(list(...)))[-1]
  if (is.null(given)) rep("", ...length()) else given
}

# An error for each argument in `dots` (names from dotNames()) that `fun`,
# the exported function the user called, does not take: `takes` are the
# names its `...` passes on, `known` its own arguments, `only` what a known
# argument not taken here needs ("only for a data frame 'sets'"). R would
# otherwise drop them silently, or blame a function the user never called.
checkDots <- function(fun, dots, takes = character(), known = character(), only = NULL) {
  unknown <- dots[dots == "" | !dots %in% takes]
  if (length(unknown) == 0) return(invisible())
  known <- setdiff(c(known, takes), "...")
  shown <- vapply(unknown, function(name) {
    if (name == "") return("an unnamed value")
    if (name %in% known && !is.null(only)) return(sprintf("'%s' (%s)", name, only))
    closest <- closestArgument(name, known)
    if (is.na(closest)) sprintf("'%s'", name) else
      sprintf("'%s' (did you mean '%s'?)", name, closest)
  }, "", USE.NAMES = FALSE)
  abortQuillmore(sprintf("unused %s to %s(): %s", plural(length(unknown), "argument"), fun,
                         paste(shown, collapse = ", ")), "argument")
}

# What the plot methods pass on in `...`: the graphical parameters of par()
# and the arguments of plot.default(), text() and title() (x, y and labels
# are the methods' own to give).
graphicalArguments <- c(
  "adj", "ann", "ask", "asp", "axes", "bg", "bty", "cex", "cex.axis", "cex.lab", "cex.main",
  "cex.sub", "cin", "col", "col.axis", "col.lab", "col.main", "col.sub", "cra", "crt", "csi",
  "cxy", "din", "err", "family", "fg", "fig", "fin", "font", "font.axis", "font.lab",
  "font.main", "font.sub", "frame.plot", "lab", "las", "lend", "lheight", "line", "ljoin",
  "lmitre", "log", "lty", "lwd", "mai", "main", "mar", "mex", "mfcol", "mfg", "mfrow", "mgp",
  "mkh", "new", "offset", "oma", "omd", "omi", "outer", "page", "panel.first", "panel.last",
  "pch", "pin", "plt", "pos", "ps", "pty", "smo", "srt", "sub", "tck", "tcl", "type", "usr",
  "vfont", "xaxp", "xaxs", "xaxt", "xgap.axis", "xlab", "xlim", "xlog", "xpd", "yaxp", "yaxs",
  "yaxt", "ygap.axis", "ylab", "ylbias", "ylim", "ylog")

# The `...` of a plot method: graphical parameters pass on, anything else
# (a misspelt argument of the method, which graphics would only warn about
# or ignore) is the error of checkDots(), for plot(), the function called.
checkGraphicalDots <- function(dots, known) {
  checkDots("plot", dots, takes = graphicalArguments, known = known)
}

# Arguments of other gene set enrichment tools, and the one that does their
# job here.
foreignArguments <- c(nPermSimple = "nperm", nPerm = "nperm", scoreType = "tail",
                      minGSSize = "minSize", maxGSSize = "maxSize", nproc = "threads",
                      gseaParam = "weight", exponent = "weight")

# The known argument a misspelt or foreign `name` most likely meant: its
# counterpart here, or the nearest by edit distance ignoring case (two
# neighbouring letters swapped count as one edit), within a third of its
# length (at least 1); NA when none is that close.
closestArgument <- function(name, known) {
  if (name %in% names(foreignArguments) && foreignArguments[[name]] %in% known)
    return(foreignArguments[[name]])
  if (length(known) == 0) return(NA_character_)
  distance <- utils::adist(tolower(name), tolower(known))[1, ]
  distance[vapply(known, isSwap, NA, a = tolower(name))] <- 1
  best <- which.min(distance)
  if (distance[best] <= max(1, nchar(name) %/% 3)) known[best] else NA_character_
}

isSwap <- function(a, b) {
  x <- strsplit(a, "")[[1]]
  y <- strsplit(tolower(b), "")[[1]]
  if (length(x) != length(y)) return(FALSE)
  differ <- which(x != y)
  length(differ) == 2 && differ[2] == differ[1] + 1 && all(x[differ] == y[rev(differ)])
}
