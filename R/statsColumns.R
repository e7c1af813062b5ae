# Statistics from the objects of differential-expression tools and from
# tables of (ranking, gene, statistic): the columns chosen, said aloud, and
# never a p-value or an unsigned score taken for a signed statistic.

rankingColumnNames <- c("ranking", "contrast", "cluster", "comparison", "group", "coef")
# In order of preference (that of the long tables read before marker tables
# were known); a column among them that is unsigned, such as the U
# 'statistic' of rank-sum tools beside their AUC, is passed over.
statisticColumnNames <- c("statistic", "stat", "t", "score", "logfc", "log2foldchange",
                          "avg_log2fc", "avg_logfc", "summary.logfc")
signedColumnNames <- setdiff(statisticColumnNames, c("statistic", "score"))
statsGeneColumnNames <- c(geneColumnNames, "feature", "id", "primerid")
# Names that say a column is a probability, a share or an unsigned score.
unsignedColumnPattern <- paste0("^(p|q)[._]?val|^pval|^p[._]?value|^padj|adj[._]?p|fdr|^qval",
                                "|^auc|^summary[._]auc|^pct|^b$|^f$|^lr$|^logcpm|^aveexpr",
                                "|^avgexpr|^basemean|^lfcse|^top$")

# `stats` as the package ranks it: a named vector or matrix as given, a
# limma fit as its moderated t statistics (the coefficients `coef`), a
# DESeq2 result as its 'stat', an edgeR TopTags or a Bioconductor DataFrame
# as its table, a data frame as one ranking (no ranking column) or a named
# list of rankings.
statsFromObject <- function(stats, ranking = NULL, gene = NULL, statistic = NULL, coef = NULL) {
  if (!is.null(coef) && !inherits(stats, "MArrayLM"))
    abortQuillmore(sprintf("'coef' chooses coefficients of a limma fit 'stats'; 'stats' is %s",
                           describeObject(stats)), "argument")
  if (inherits(stats, "MArrayLM")) {
    for (arg in c("ranking", "gene", "statistic"))
      if (!is.null(get(arg))) abortQuillmore(sprintf(
        "'%s' names a column of a data frame 'stats'; for a limma fit choose coefficients with 'coef'",
        arg), "argument")
    return(limmaStatistics(stats, coef))
  }
  if (isListOfTables(stats)) return(rankingsOfTables(stats, gene, statistic, ranking))
  source <- "'stats'"
  if (inherits(stats, "DESeqResults")) {
    source <- "the DESeq2 results"
    if (is.null(statistic) && "stat" %in% names(stats)) {
      message("using the 'stat' column (Wald or LRT statistic) of the DESeq2 results")
      return(namedColumn(stats$stat, rownames(stats), "stat"))
    }
  }
  if (inherits(stats, "TopTags")) {
    stats <- stats$table
    source <- "the edgeR TopTags table"
  }
  if (isS4(stats) && methods::is(stats, "DataFrame")) stats <- as.data.frame(stats)
  if (!is.data.frame(stats)) {
    for (arg in c("ranking", "gene", "statistic"))
      if (!is.null(get(arg))) abortQuillmore(sprintf(
        "'%s' names a column of a data frame 'stats'; 'stats' is %s", arg,
        describeObject(stats)), "argument")
    return(stats)
  }
  statsFromTable(stats, ranking, gene, statistic, source)
}

# A list of tables, one per ranking, as scran's findMarkers() gives (a
# Bioconductor List of DataFrames) or as lapply() over groups makes.
isListOfTables <- function(stats) {
  if (isS4(stats) && methods::is(stats, "List")) stats <- as.list(stats)
  is.list(stats) && !is.data.frame(stats) && length(stats) > 0 &&
    all(vapply(stats, function(x) is.data.frame(x) || (isS4(x) && methods::is(x, "DataFrame")), NA))
}

# Each table one ranking, named as in the list; the columns each used are
# said once for all the tables that used the same ones.
rankingsOfTables <- function(stats, gene, statistic, ranking) {
  if (!is.null(ranking))
    abortQuillmore(paste("'ranking' names a column of a data frame 'stats'; in a list of tables",
                         "each table is one ranking, named by the list"), "argument")
  stats <- as.list(stats)
  if (is.null(names(stats)) || anyNA(names(stats)) || any(names(stats) == ""))
    abortQuillmore(paste("'stats' is a list of tables without names: name every table by its",
                         "ranking, e.g. list(\"1\" = markers1, \"2\" = markers2)"), "names")
  # The tables' messages, said once for all of them after the loop.
  notes <- new.env()
  notes$said <- character()
  rankings <- Map(function(table, id) withRankingName(withCallingHandlers(
    statsFromTable(as.data.frame(table), NULL, gene, statistic, rankingColumn = FALSE,
                   warn = FALSE),
    message = function(m) {
      notes$said <- c(notes$said, sub(" of 'stats';", " of each table of 'stats';",
                                      conditionMessage(m)))
      invokeRestart("muffleMessage")
    }), id), stats, names(stats))
  for (m in unique(notes$said)) message(sub("\n$", "", m))
  warnOneSign(rankings)
  rankings
}

# The moderated t statistics of a limma fit (after eBayes()), one ranking
# per coefficient kept.
limmaStatistics <- function(fit, coef) {
  t <- fit$t
  if (is.null(t))
    abortQuillmore("'stats' is a limma fit without moderated t statistics: run limma::eBayes() on it first",
                   "value")
  if (is.null(colnames(t))) colnames(t) <- paste0("coef", seq_len(ncol(t)))
  if (!is.null(coef)) {
    at <- if (is.character(coef)) match(coef, colnames(t)) else
      if (is.numeric(coef) && all(coef == trunc(coef))) ifelse(coef >= 1 & coef <= ncol(t), coef, NA)
      else NA
    if (length(coef) == 0 || anyNA(at) || anyDuplicated(at) > 0)
      abortQuillmore(sprintf("'coef' must name or number distinct coefficients of the fit (%s), not %s",
                             listFew(colnames(t)), if (is.character(coef))
                               listFew(coef) else describeObject(coef)), "value")
    t <- t[, at, drop = FALSE]
  }
  # An intercept's t tests whether expression is 0, not a difference.
  intercept <- is.null(coef) && ncol(t) > 1 && colnames(t)[1] %in% c("(Intercept)", "Intercept")
  if (intercept) t <- t[, -1, drop = FALSE]
  coefs <- colnames(t)
  message(sprintf("using the moderated t statistics of the limma fit (%s %s%s)%s",
                  plural(length(coefs), "coefficient"), listFew(coefs),
                  if (intercept) ", the intercept left out" else "",
                  if (is.null(coef) && (intercept || length(coefs) > 1)) "; choose with coef =" else ""))
  if (is.null(rownames(t)))
    abortQuillmore("'stats' is a limma fit without row names: gene IDs are needed beside its t statistics",
                   "names")
  if (ncol(t) == 1) return(namedColumn(t[, 1], rownames(t), "t"))
  t
}

namedColumn <- function(values, ids, what) {
  if (is.null(ids))
    abortQuillmore(sprintf("'stats' has no row names: gene IDs are needed beside its '%s'", what),
                   "names")
  stats::setNames(as.double(values), ids)[!is.na(values)]
}

# Row names that are gene IDs, not the numbers of a table's rows (a subset
# of a long table keeps the numbers of the rows it kept).
hasGeneRowNames <- function(stats) is.character(attr(stats, "row.names"))

# A data frame's rankings: the columns given, else found by name, else by
# position as before names were known (ranking and gene the first columns
# that are not numbers, in a table without gene row names); one message says
# which were found. Without a ranking column the table is one ranking, its
# gene IDs a column or the row names; a column left that is not numbers is
# the ranking where the gene IDs repeat.
statsFromTable <- function(stats, ranking, gene, statistic, source = "'stats'",
                           rankingColumn = TRUE, warn = TRUE) {
  columns <- tolower(names(stats))
  # The columns found by convention, by role, for the one message below.
  notes <- new.env()
  notes$found <- character()
  say <- function(what, j) notes$found[[what]] <- sprintf("%s '%s'", what, names(stats)[j])
  pick <- function(given, known, what, usable = function(j) TRUE) {
    if (!is.null(given)) return(pickColumn(stats, given, what, "stats"))
    at <- match(known, columns)
    at <- at[!is.na(at) & !(at %in% c(rankingAt, geneAt))]
    at <- at[vapply(at, usable, NA)]
    if (length(at) == 0) return(NA_integer_)
    say(what, at[1])
    at[1]
  }
  rankingAt <- geneAt <- NA_integer_
  if (rankingColumn) rankingAt <- pick(ranking, rankingColumnNames, "ranking")
  geneAt <- pick(gene, statsGeneColumnNames, "gene")
  rowNames <- hasGeneRowNames(stats)
  text <- which(vapply(stats, function(x) !is.numeric(x), NA))
  left <- function() setdiff(text, c(rankingAt, geneAt))
  if (rankingColumn && is.na(rankingAt) && is.na(geneAt) && !rowNames && length(left()) >= 2) {
    rankingAt <- left()[1]
    say("ranking", rankingAt)
  }
  if (is.na(geneAt) && !rowNames && length(left()) > 0) {
    geneAt <- left()[1]
    say("gene", geneAt)
  }
  ids <- if (!is.na(geneAt)) idColumn(stats[[geneAt]], columnLabel(stats, geneAt, "stats", "gene IDs"))
    else if (rowNames) rownames(stats)
    else abortQuillmore(paste("'stats' is a data frame without a gene column or row names;",
                              "name its gene column with gene = \"...\""), "names")
  if (is.na(geneAt)) notes$found[["gene"]] <- "genes from the row names"
  if (rankingColumn && is.na(rankingAt) && !is.na(geneAt) && anyDuplicated(ids) > 0 &&
      length(left()) > 0) {
    rankingAt <- left()[1]
    say("ranking", rankingAt)
  }
  statisticAt <- pick(statistic, statisticColumnNames, "statistic",
                      function(j) is.numeric(stats[[j]]) && is.na(unsignedReason(stats, j)))
  if (is.na(statisticAt)) {
    statisticAt <- firstSignedColumn(stats, c(rankingAt, geneAt))
    say("statistic", statisticAt)
  }
  checkSigned(stats, statisticAt)
  found <- notes$found
  if (length(found) > 0) {
    guessed <- intersect(c("ranking", "gene", "statistic"), names(found))
    message(sprintf("using %s of %s; choose with %s", paste(found, collapse = ", "), source,
                    paste0(guessed, " =", collapse = ", ")))
  }
  values <- stats[[statisticAt]]
  rankings <- if (is.na(rankingAt)) list(namedColumn(values, ids, names(stats)[statisticAt]))
    else rankingsOfLong(stats, rankingAt, ids, values)
  if (warn) warnOneSign(rankings)
  if (is.na(rankingAt)) rankings[[1]] else rankings
}

# Tables of markers are often cut to one direction (only.pos = TRUE): a
# ranking whose statistics all have one sign gets a warning, as its null is
# drawn from those genes only.
warnOneSign <- function(rankings) {
  sign <- vapply(rankings, function(r) {
    r <- r[!is.na(r)]
    if (length(r) == 0 || all(r == 0)) "" else if (all(r >= 0)) "positive"
    else if (all(r <= 0)) "negative" else ""
  }, "")
  for (s in setdiff(unique(sign), "")) {
    which <- sign == s
    where <- if (is.null(names(rankings))) "every statistic" else
      sprintf("in %s %s, every statistic", plural(sum(which), "ranking"),
              listFew(names(rankings)[which]))
    warning(sprintf(paste("%s is %s or 0, as in a table cut to one direction (such as markers",
                          "with only.pos = TRUE): random sets are drawn from these genes only,",
                          "so an NES of the other sign means a weaker %s effect, not an opposite",
                          "one; rank every gene for both directions"), where, s, s), call. = FALSE)
  }
}


# The first numeric column besides `taken` that neither its name nor its
# values show to be a p-value or an unsigned score.
firstSignedColumn <- function(stats, taken) {
  for (j in setdiff(seq_along(stats), taken))
    if (is.numeric(stats[[j]]) && is.na(unsignedReason(stats, j)))
      return(j)
  unsigned <- names(stats)[vapply(seq_along(stats), function(j)
    is.numeric(stats[[j]]) && !is.na(unsignedReason(stats, j)), NA)]
  abortQuillmore(sprintf(paste("'stats' has no column of signed statistics%s%s; name one with",
                               "statistic = \"...\""),
                         if (length(unsigned) > 0)
                           sprintf(" (%s: p-values or unsigned scores)", listFew(unsigned)) else "",
                         signedColumnsNote(stats)), "value")
}

# Why column j is not a signed statistic ("its name", "its values, all in
# [0, 1]"), or NA.
unsignedReason <- function(stats, j) {
  if (grepl(unsignedColumnPattern, tolower(names(stats)[j]))) return("its name")
  # Rank-sum tools give an unsigned U 'statistic' beside their AUC.
  if (tolower(names(stats)[j]) == "statistic" && "auc" %in% tolower(names(stats)))
    return("its name, beside an 'auc' column: a rank-sum U")
  # A fold change or test statistic by name is signed, whatever its values:
  # markers of one direction are left to the one-sign warning.
  if (tolower(names(stats)[j]) %in% signedColumnNames) return(NA_character_)
  values <- stats[[j]]
  values <- values[!is.na(values)]
  if (is.numeric(values) && length(values) > 0 && all(values >= 0 & values <= 1))
    return("its values, all in [0, 1]")
  NA_character_
}

checkSigned <- function(stats, j) {
  column <- stats[[j]]
  if (!is.numeric(column))
    abortQuillmore(sprintf("column '%s' of 'stats' (statistics) must be numeric, not %s",
                           names(stats)[j], describeObject(column)), "type")
  reason <- unsignedReason(stats, j)
  if (!is.na(reason))
    abortQuillmore(sprintf(paste("column '%s' of 'stats' is a p-value or an unsigned score (by %s),",
                                 "not a signed statistic: genes would be ranked by it, not by",
                                 "direction%s"),
                           names(stats)[j], reason, signedColumnsNote(stats)), "value")
}

# "; signed columns: 'avg_log2FC', 't'" (columns with both signs), or "".
signedColumnsNote <- function(stats) {
  signed <- names(stats)[vapply(seq_along(stats), function(j) {
    x <- stats[[j]]
    is.numeric(x) && is.na(unsignedReason(stats, j)) &&
      any(x < 0, na.rm = TRUE) && any(x > 0, na.rm = TRUE)
  }, NA)]
  if (length(signed) == 0) return("")
  sprintf("; give one of its signed columns instead, e.g. statistic = \"%s\" (signed columns: %s)",
          signed[1], listFew(signed))
}

# Rankings of a long table, in the order of the levels of a factor column
# (those used: the order the user chose, as sorting or grouping leaves it),
# else of first appearance; NA statistics dropped later with the other
# forms'.
rankingsOfLong <- function(stats, rankingAt, ids, values) {
  label <- columnLabel(stats, rankingAt, "stats", "ranking names")
  column <- stats[[rankingAt]]
  ranking <- idColumn(column, label)
  blank <- which(is.na(ranking) | ranking == "")
  if (length(blank) > 0)
    abortQuillmore(sprintf("%s has %d NA or empty %s; the first is row %d", label, length(blank),
                           plural(length(blank), "value"), blank[1]), "names")
  order <- if (is.factor(column)) intersect(levels(column), ranking) else unique(ranking)
  by <- factor(ranking, levels = order)
  stats::setNames(unname(Map(stats::setNames, split(as.double(values), by), split(ids, by))), order)
}
