# Unknown arguments to exported functions: an error naming the function the
# user called and the closest argument it knows.

test_that("an unknown argument names the function called and the closest known one", {
  stats <- c(a = 2, b = 1, c = -1)
  sets <- list(s = c("a", "b"))
  expr <- matrix(c(1, 2, 3, 4, 5, 7), 3, dimnames = list(c("a", "b", "c"), NULL))
  expr <- cbind(expr, expr + 1)
  classes <- c("A", "A", "B", "B")
  frame <- data.frame(term = "s", gene = c("a", "b"))
  cases <- list(
    list(quote(labelEnrichmentTable(expr, sets, classes, minsize = 500)),
         "labelEnrichmentTable(): 'minsize' (did you mean 'minSize'?)"),
    list(quote(labelEnrichmentTable(expr, sets, classes, nPerm = 5)),
         "labelEnrichmentTable(): 'nPerm' (did you mean 'nperm'?)"),
    list(quote(labelEnrichmentTable(expr, sets, classes, assay = 2)),
         "labelEnrichmentTable(): 'assay' (only for a SummarizedExperiment)"),
    list(quote(rankingMetric(expr, classes, metrc = "tTest")),
         "rankingMetric(): 'metrc' (did you mean 'metric'?)"),
    list(quote(enrichmentTable(stats, sets, nPermSimple = 10, scoreType = "pos")),
         "enrichmentTable(): 'nPermSimple' (did you mean 'nperm'?), 'scoreType' (did you mean 'tail'?)"),
    list(quote(enrichmentTable(stats, sets, set = "term")),
         "enrichmentTable(): 'set' (only for a data frame 'sets')"),
    list(quote(enrichmentTable(stats, sets, gene = "gene")),
         "enrichmentTable(): 'gene' (only for a data frame 'sets')"),
    list(quote(enrichmentTable(stats, frame, genes = "gene")),
         "enrichmentTable(): 'genes' (did you mean 'gene'?)"),
    list(quote(enrichmentTable(list(r = stats), frame, descriptons = FALSE)),
         "enrichmentTable(): 'descriptons' (did you mean 'descriptions'?)"),
    list(quote(enrichmentTable(stats, sets, minGSSize = 2, zzz = 1)),
         "enrichmentTable(): 'minGSSize' (did you mean 'minSize'?), 'zzz'"),
    list(quote(enrichment(stats, sets, nprem = 3)), "enrichment(): 'nprem' (did you mean 'nperm'?)"),
    list(quote(enrichment(stats, "a", NULL, 0, "both", 1, 1, 1, 5)), "enrichment(): an unnamed value"),
    list(quote(runningScore(1:3, 1, postions = 2)),
         "runningScore(): 'postions' (did you mean 'positions'?)"),
    list(quote(readGmt("x.gmt", encodng = "latin1")),
         "readGmt(): 'encodng' (did you mean 'encoding'?)"),
    list(quote(asGeneSets(sets, gene = 2)), "asGeneSets(): 'gene' (only for a data frame)"),
    list(quote(asGeneSets(frame, gnee = 2)), "asGeneSets(): 'gnee' (did you mean 'gene'?)"),
    list(quote(asGeneSets(sets, "x", nprem = 1)), "asGeneSets(): an unnamed value, 'nprem'"),
    list(quote(sampleScores(expr, sets, aplha = 1)),
         "sampleScores(): 'aplha' (did you mean 'alpha'?)"),
    list(quote(sampleScores(expr, sets, assay = 2)),
         "sampleScores(): 'assay' (only for a SummarizedExperiment)"),
    list(quote(sampleScores(expr, sets, set = "term")),
         "sampleScores(): 'set' (only for a data frame 'sets')"),
    list(quote(asExpressionMatrix(expr, assay = 2)),
         "asExpressionMatrix(): 'assay' (only for a SummarizedExperiment)")
  )
  for (case in cases) {
    arguments <- if (grepl(",", sub("\\(.*?\\)", "", case[[2]]))) "arguments" else "argument"
    expect_error(eval(case[[1]]), paste0("^unused ", arguments, " to ",
                                         gsub("([().?])", "\\\\\\1", case[[2]]), "$"),
                 class = "quillmore_error_argument")
  }
})

test_that("arguments that reach '...' as documented still work", {
  stats <- c(a = 2, b = 1, c = -1)
  frame <- data.frame(term = "s", id = c("a", "b"), description = "x")
  plain <- enrichmentTable(stats, list(s = c("a", "b")), nperm = 0, minSize = 1)
  expect_identical(enrichmentTable(stats, frame, gene = "id", descriptions = FALSE, nperm = 0,
                                   minSize = 1),
                   plain)
  many <- enrichmentTable(list(r = stats), frame, set = "term", gene = "id",
                          descriptions = FALSE, nperm = 0, minSize = 1)
  expect_identical(many$es, plain$es)
  skip_if_not_installed("SummarizedExperiment")
  expr <- matrix(c(1, 2, 3, 4, 5, 7, 2, 3, 4, 5, 6, 9), 3,
                 dimnames = list(c("a", "b", "c"), NULL))
  se <- SummarizedExperiment::SummarizedExperiment(list(one = expr * 0, two = expr))
  expect_warning(fromAssay <- rankingMetric(se, c("A", "A", "B", "B"), assay = "two"),
                 "non-negative whole numbers")
  expect_identical(fromAssay, rankingMetric(expr, c("A", "A", "B", "B")))
})

test_that("the closest argument is the nearest by edits, ignoring case and one swap", {
  closest <- quillmore:::closestArgument
  known <- c("minSize", "maxSize", "nperm", "tail", "threads", "eps")
  cases <- list(c("minsize", "minSize"), c("MAXSIZE", "maxSize"), c("nprem", "nperm"),
                c("tial", "tail"), c("thread", "threads"), c("nproc", "threads"),
                c("scoreType", "tail"), c("seed", NA), c("zz", NA), c("gseaParam", NA))
  for (case in cases) expect_identical(closest(case[1], known), case[2])
})

test_that("every exported function and method with '...' refuses an argument it does not know", {
  ns <- asNamespace("quillmore")
  stats <- c(a = 2, b = 1, c = -1)
  sets <- list(s = c("a", "b"))
  expr <- matrix(c(1, 2, 3, 4, 5, 7, 2, 3, 4, 5, 6, 8), 3,
                 dimnames = list(c("a", "b", "c"), NULL))
  classes <- c("A", "A", "B", "B")
  table <- structure(list(), class = c("quillmore_table", "data.frame"))
  rankings <- structure(list(), class = c("quillmore_rankings", "quillmore_table", "data.frame"))
  e <- structure(list(), class = "quillmore_enrichment")
  method <- function(name) get(name, ns)
  # function or method: the call with one misspelt argument, the function
  # the error names and the argument it suggests.
  cases <- list(
    enrichment = list(quote(enrichment(stats, sets, nprem = 3)), "enrichment", "nperm"),
    enrichmentTable = list(quote(enrichmentTable(stats, sets, maxsize = 3)), "enrichmentTable",
                           "maxSize"),
    labelEnrichmentTable = list(quote(labelEnrichmentTable(expr, sets, classes, wieght = 1)),
                                "labelEnrichmentTable", "weight"),
    rankingMetric = list(quote(rankingMetric(expr, classes, metrc = "tTest")), "rankingMetric",
                         "metric"),
    readGmt = list(quote(readGmt("x.gmt", encodng = "latin1")), "readGmt", "encoding"),
    runningScore = list(quote(runningScore(stats, 1, wieght = 2)), "runningScore", "weight"),
    sampleScores = list(quote(sampleScores(expr, sets, aplha = 1)), "sampleScores", "alpha"),
    collapseSets = list(quote(collapseSets(table, nprem = 10)), "collapseSets", "nperm"),
    leadingEdgeAnalysis = list(quote(leadingEdgeAnalysis(table, topp = 5)),
                               "leadingEdgeAnalysis", "top"),
    writeReport = list(quote(writeReport(table, tempfile(), titel = "x")), "writeReport", "title"),
    asGeneSets.list = list(quote(asGeneSets(sets, sett = "x")), "asGeneSets", "set"),
    asGeneSets.data.frame = list(quote(asGeneSets(data.frame(term = "s", gene = "a"), gnee = 2)),
                                 "asGeneSets", "gene"),
    asGeneSets.GeneSet = list(quote(method("asGeneSets.GeneSet")(NULL, idss = 1)), "asGeneSets",
                              "ids"),
    asGeneSets.GeneSetCollection = list(quote(method("asGeneSets.GeneSetCollection")(
      NULL, descriptons = FALSE)), "asGeneSets", "descriptions"),
    asExpressionMatrix.default = list(quote(asExpressionMatrix(expr, asay = 2)),
                                      "asExpressionMatrix", "assay"),
    asExpressionMatrix.SummarizedExperiment = list(quote(method(
      "asExpressionMatrix.SummarizedExperiment")(NULL, asay = 2)), "asExpressionMatrix", "assay"),
    asExpressionMatrix.ExpressionSet = list(quote(method("asExpressionMatrix.ExpressionSet")(
      NULL, asay = 2)), "asExpressionMatrix", "assay"),
    asExpressionMatrix.Matrix = list(quote(method("asExpressionMatrix.Matrix")(
      NULL, asay = 2)), "asExpressionMatrix", "assay"),
    plot.quillmore_enrichment = list(quote(plot(e, mian = "x")), "plot", "main"),
    plot.quillmore_table = list(quote(plot(table, topp = 5)), "plot", "top"),
    plot.quillmore_rankings = list(quote(plot(rankings, rankng = "a")), "plot", "ranking")
  )
  # Every exported function and registered method with `...`, but the
  # methods of base generics that pass it on (print, format, `[`, ...) and
  # the generics, which dispatch to the methods above; asGeneSets.default
  # refuses its object whatever the arguments.
  exported <- getNamespaceExports("quillmore")
  methods <- getNamespaceInfo(ns, "S3methods")
  registered <- paste(methods[, 1], methods[, 2], sep = ".")
  candidates <- c(exported, registered)
  withDots <- candidates[vapply(candidates, function(f) {
    fn <- get(f, ns)
    is.function(fn) && "..." %in% names(formals(fn))
  }, NA)]
  baseGenerics <- "print|format|as\\.list|as\\.data\\.frame|as\\.character|merge|transform|rbind|\\["
  passOn <- grepl(sprintf("^(%s)\\.", baseGenerics), withDots) |
    withDots %in% c("asGeneSets", "asExpressionMatrix", "asGeneSets.default")
  expect_setequal(names(cases), withDots[!passOn])
  for (name in names(cases)) {
    case <- cases[[name]]
    bad <- setdiff(names(case[[1]]), "")
    bad <- bad[length(bad)]
    expect_error(eval(case[[1]]),
                 sprintf("^unused argument to %s\\(\\): '%s' \\(did you mean '%s'\\?\\)$",
                         case[[2]], gsub(".", "\\.", bad, fixed = TRUE), case[[3]]),
                 class = "quillmore_error_argument", label = name)
  }
  # Graphical parameters still reach the plots.
  expect_null(quillmore:::checkGraphicalDots(c("cex", "lwd", "ylim", "panel.first"), "x"))
})
