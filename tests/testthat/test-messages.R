test_that("objects are described as a user would name them", {
  describeObject <- quillmore:::describeObject
  cases <- list(
    list(NULL,                             "NULL"),
    list(sum,                              "a function"),
    list(function(x) x,                    "a function"),
    list(new.env(),                        "an environment"),
    list(matrix(1, 2, 2),                  "a numeric matrix"),
    list(matrix("a"),                      "a character matrix"),
    list(array(1L, c(1, 1, 1)),            "an integer array"),
    list(data.frame(a = 1),                "a data frame"),
    list(factor("a"),                      "a factor"),
    list(list(),                           "an empty list"),
    list(list(a = "x", b = factor("y")),   "a list of 2 sets"),
    list(list("x"),                        "a list of 1 set"),
    list(list(1, "x"),                     "a list of 2 elements"),
    list(c("a", "b", "c"),                 "a character vector of length 3"),
    list(1.5,                              "a numeric vector of length 1"),
    list(integer(),                        "an integer vector of length 0"),
    list(TRUE,                             "a logical vector of length 1"),
    list(Sys.Date(),                       "an object of class 'Date'"),
    list(quote(x),                         "an object of type symbol")
  )
  for (case in cases) expect_identical(describeObject(case[[1]]), case[[2]])
})

test_that("numbers in messages show enough digits to be told apart", {
  formatValue <- quillmore:::formatValue
  cases <- list(list(1, "1"), list(-3, "-3"), list(1e10, "10000000000"), list(2^31, "2147483648"),
                list(0.5, "0.5"), list(1 + 1e-15, "1.000000000000001"), list(0.1, "0.1"),
                list(3 - 2^-51, "2.9999999999999996"), list(NA_real_, "NA"), list(NaN, "NaN"),
                list(-Inf, "-Inf"), list(NA_integer_, "NA"))
  for (case in cases) expect_identical(formatValue(case[[1]]), case[[2]])
})

test_that("every error of the package has the class of its kind", {
  stats <- c(a = 1, b = -1)
  calls <- list(
    list(quote(enrichment(1, "a")),                           "names"),
    list(quote(enrichment("a", "a")),                         "type"),
    list(quote(enrichment(c(a = NaN), "a")),                  "value"),
    list(quote(enrichment(stats, list("a", "b"))),            "type"),
    list(quote(enrichment(stats, "zz")),                      "empty_set"),
    list(quote(enrichment(stats, "a", name = 1)),             "type"),
    list(quote(enrichment(c(a = 1e308, b = 1e308), "a")),     "overflow"),
    list(quote(enrichmentTable(stats, data.frame(x = "a"))),  "type"),
    list(quote(enrichmentTable(stats, list(x = "a", x = "b"))), "names"),
    list(quote(enrichmentTable(stats, list(x = "a"), minSize = NA)), "type"),
    list(quote(runningScore(1, 1.5)),                         "value"),
    list(quote(runningScore(1, 2)),                           "value"),
    list(quote(runningScore(factor(1), 1)),                   "type"),
    list(quote(runningScore(1, seq_len(2^31))),               "size"),
    list(quote(readGmt(1)),                                   "type"),
    list(quote(readGmt(tempfile())),                          "file"),
    list(quote(readGmt(tempdir())),                           "file")
  )
  for (case in calls) {
    err <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(err, c(paste0("quillmore_error_", case[[2]]), "quillmore_error", "error", "condition"),
                    exact = TRUE)
    expect_null(conditionCall(err))
    # Fragments: a lower-case start, no final period.
    expect_match(conditionMessage(err), "^['a-z].*[^.]$")
  }
  caught <- tryCatch(enrichment(stats, "zz"), quillmore_error = function(e) "caught")
  expect_identical(caught, "caught")
})

test_that("a numeric argument's fault has one class per kind and the message shows the value", {
  stats <- c(a = 2, b = 1, c = -1, d = -2)
  sets <- list(s = c("a", "b"))
  cases <- list(
    list(quote(enrichmentTable(stats, sets, nperm = -1)),    "value", "^'nperm' must be a whole number in 0..2147483647, not -1$"),
    list(quote(enrichmentTable(stats, sets, nperm = 1.5)),   "value", "not 1.5$"),
    list(quote(enrichmentTable(stats, sets, nperm = "10")),  "type",  "not \"10\"$"),
    list(quote(enrichment(stats, "a", nperm = c(1, 2))),     "type",  "not a numeric vector of length 2$"),
    list(quote(enrichmentTable(stats, sets, eps = 0)),       "value", "^'eps' must be a single number in \\[2\\^-1000, 1\\], not 0$"),
    list(quote(enrichmentTable(stats, sets, eps = "1e-10")), "type",  "not \"1e-10\"$"),
    list(quote(enrichmentTable(stats, sets, threads = 0)),   "value", "^'threads' must be a whole number in 1..1024, not 0$"),
    list(quote(enrichment(stats, "a", threads = 2000)),      "value", "not 2000$"),
    list(quote(enrichmentTable(stats, sets, threads = NA)),  "type",  "not NA$"),
    list(quote(enrichmentTable(stats, sets, minSize = "15")), "type", "^'minSize' must be a single number, not \"15\"$"),
    list(quote(enrichmentTable(stats, sets, minSize = NA_real_)), "value", "not NA$"),
    list(quote(enrichmentTable(stats, sets, maxSize = 1:2)), "type",  "not an integer vector of length 2$"),
    list(quote(enrichmentTable(stats, sets, tail = "two")),  "value", "not \"two\"$"),
    list(quote(enrichmentTable(stats, sets, tail = 1)),      "type",  "not 1$")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[3]], class = paste0("quillmore_error_", case[[2]]))
})

test_that("significance warnings say why NES is NA and advise only what helps", {
  # A single nonzero statistic: random sets of one gene have a score only
  # when they draw it, about 1 in 100.
  sparse <- c(g1 = 1, stats::setNames(rep(0, 99), paste0("z", 1:99)))
  cases <- list(
    list(quote(enrichmentTable(c(a = 2, b = 1, c = -1), list(s = "a"), nperm = 1, eps = 1,
                               minSize = 1)),
         "^'nperm' is 1, below 20: NES needs .*'nes' is NA for every set; use nperm >= 20"),
    list(quote(enrichment(c(a = 2, b = 1, c = -1), "a", nperm = 19, tail = "up")),
         "^'nperm' is 19, below 20"),
    list(quote(enrichmentTable(sparse, list(s = "g1"), nperm = 200, tail = "up", minSize = 1)),
         "^NES and p are NA for 1 set \\('s'\\): fewer than 20 of 200 random sets .* have a score .*; raise 'nperm'$")
  )
  for (case in cases) {
    set.seed(1)
    warnings <- character()
    result <- withCallingHandlers(eval(case[[1]]), warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
    expect_length(warnings, 1)
    expect_match(warnings, case[[2]])
    expect_false(grepl("tail = ", warnings))
    expect_true(all(is.na(result$nes)))
  }
})

test_that("the null uses no more threads than its work and memory call for", {
  nullThreads <- quillmore:::nullThreads
  cases <- list(
    list(list(8, 100, 1000, 10, 5),          2L),    # two chunks of 64 samples
    list(list(1, 10000, 1000, 10, 5),        1L),
    list(list(16, 10000, 20000, 100, 500),   16L),
    list(list(1024, 1e6, 20000, 1e5, 500),   203L),  # 2^28 bytes / 1.3 MB per worker
    list(list(1024, 1e6, 1e7, 1e6, 500),     1L)
  )
  for (case in cases) expect_identical(do.call(nullThreads, case[[1]]), case[[2]])
})

test_that("messages count right and name the value and the argument the user passed", {
  stats <- c(a = 3, b = 2, c = -1, d = -2)
  expr <- matrix(c(1, 2, 3, 4, 2, 3, 5, 4, 3, 1, 2, 2, 4, 2, 1, 1), 4,
                 dimnames = list(names(stats), NULL))
  classes <- c("A", "A", "B", "B")
  # The mismatch hint looks at every set, not the first 20.
  late <- c(stats::setNames(rep(list("zz"), 25), paste0("s", 1:25)), s26 = list("A"))
  cases <- list(
    list(quote(labelEnrichmentTable(expr, list(s = "a"), classes[-1], minSize = 1)),
         "^'classes' has 3 entries for 4 samples \\(columns of 'expr'\\); give one per sample$",
         "size"),
    list(quote(labelEnrichmentTable(expr, list(s = "x"), classes, minSize = 1)),
         "^none of the 1 set has a member among the row names of 'expr': .*, the row names of 'expr' are '",
         "empty_set"),
    list(quote(enrichmentTable(stats, late,
                               minSize = 1)), "they match when case is ignored", "empty_set"),
    list(quote(rankingMetric(expr, classes, metric = "snr")), ", not \"snr\"$", "value"),
    list(quote(readGmt(NA)), "^'path' must be a single file path, not NA$", "type"),
    list(quote(readGmt("x.gmt", encoding = NA_character_)), ", not NA$", "type"),
    list(quote(enrichmentTable(stats, list(s = "a"), padjust = "none", minSize = 1)),
         "^'padjust' must be \"ranking\" or \"all\", not \"none\"$", "value"),
    list(quote(enrichmentTable(stats, list(s = "a"), BPPARAM = "bogus", minSize = 1)),
         "^'BPPARAM' must be NULL or a BiocParallel back-end .*, not \"bogus\"$", "type")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], class = paste0("quillmore_error_", case[[3]]))
  expect_message(enrichmentTable(stats, list(s = "a", t = c("a", "b"), u = "x"), minSize = 2,
                                 maxSize = Inf, nperm = 0),
                 "^left out 2 of 3 sets: 1 with no member in the list, 1 with fewer than 2 or more than Inf members in it\n")
  expect_message(enrichmentTable(stats, list(s = "a", u = "x"), nperm = 0, minSize = 1),
                 "^left out 1 of 2 sets: 1 with no member in the list\n")
  # A named one-dimensional array, as tapply() gives, is the vector it stands for.
  counts <- tapply(c(3, 2, -1, -2), names(stats), sum)
  expect_identical(enrichment(counts, c("a", "b"), nperm = 0)$es,
                   enrichment(stats, c("a", "b"), nperm = 0)$es)
  expect_identical(enrichmentTable(list(r = counts), list(s = c("a", "b")), nperm = 0,
                                   minSize = 1)$es,
                   enrichmentTable(stats, list(s = c("a", "b")), nperm = 0, minSize = 1)$es)
  # print() with no genes shown gives the counts alone.
  table <- enrichmentTable(stats, list(s = c("a", "b")), nperm = 0, minSize = 1)
  expect_match(capture.output(print(table, genes = 0))[2], " 2$")
  # A changed 'set' column is named as the cause, not rbind() alone.
  table$set <- "renamed"
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_error(plot(table), "'renamed'; these names are not those of the sets the table was computed with \\(column 'set' changed",
               class = "quillmore_error_value")
})

test_that("a SummarizedExperiment's unknown assay is an error naming the assays", {
  skip_if_not_installed("SummarizedExperiment")
  expr <- matrix(c(1, 2, 3, 4, 2, 3, 5, 4), 2, dimnames = list(c("a", "b"), NULL))
  se <- SummarizedExperiment::SummarizedExperiment(list(counts = expr, logcounts = log(expr)))
  for (assay in list("normcounts", 3, c(1, 2)))
    expect_error(rankingMetric(se, c("A", "A", "B", "B"), assay = assay),
                 sprintf("^'assay' must name an assay of 'expr' \\('counts', 'logcounts'\\) or give its number in 1..2, not %s$",
                         gsub("([.()])", "\\\\\\1", quillmore:::showValue(assay))),
                 class = "quillmore_error_value")
})
