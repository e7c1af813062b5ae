stats <- c(a = 1, b = 3, c = -2, d = 0.5, e = 3, f = -1)
sets <- list(up = c("e", "a", "e"), down = c("c", "f", "b", "zz"), one = "d",
             none = c("x", "y"))

test_that("each row agrees with enrichment() of that set, in the order given", {
  expect_message(table <- enrichmentTable(stats, sets, minSize = 1), "left out 1 of 4 sets")
  expect_identical(table$set, c("up", "down", "one"))
  expect_identical(names(table),
                   c("set", "size", "setSize", "es", "peak", "leadingEdgeSize", "leadingEdge",
                  "nes", "pval", "padj", "log2err", "nMoreExtreme", "nNull"))
  expectRowsMatchEnrichment(table, stats, sets)
})

test_that("sets outside the size bounds are left out and counted", {
  expect_message(table <- enrichmentTable(stats, sets, minSize = 2, maxSize = 2),
                 "^left out 3 of 4 sets: 1 with no member in the list, 2 with fewer than 2 or more than 2 members in it\n")
  expect_identical(table$set, "up")
  expect_silent(all <- enrichmentTable(stats, sets[1:3], minSize = 1))
  expect_identical(nrow(all), 3L)
  expect_message(empty <- enrichmentTable(stats, sets[c("up", "none")], minSize = 5))
  expect_identical(nrow(empty), 0L)
  expect_identical(nrow(enrichmentTable(stats, list(), minSize = 1)), 0L)
})

test_that("factor sets are converted and undefined scores warned about", {
  expect_identical(enrichmentTable(stats, list(f = factor(c("e", "a"))), minSize = 1)$es, 0.75)
  expect_warning(table <- enrichmentTable(c(a = 0, b = 1, c = 0), list(zero = c("a", "c")),
                                          minSize = 1),
                 "1 set has only members with statistic 0.*'zero'")
  expect_identical(table$es, NaN)
  # No score, no NES: NA, as for too few null scores, not the NaN of NaN / mean
  # (here the other set's sign has null scores enough).
  x <- c(a = 0, b = 0, c = 1, d = -1, e = 2, f = 0.5)
  set.seed(1)
  table <- suppressWarnings(enrichmentTable(x, list(zero = c("a", "b"), up = c("c", "e")),
                                            minSize = 1, nperm = 100))
  # (is.nan(), since expect_identical() takes NaN for NA)
  expect_true(is.na(table$nes[1]) && !is.nan(table$nes[1]))
  expect_true(is.na(table$pval[1]))
  expect_false(is.na(table$nes[2]))
})

test_that("bad statistics and sets are clear errors", {
  expect_error(enrichmentTable(c(1, 2), sets), "^'stats' must be named")
  expect_error(enrichmentTable(stats, c("a", "b")), "^'sets' must be a named list of character vectors")
  expect_error(enrichmentTable(stats, list(c("a", "b"))), "^'sets' must be a named list")
  expect_error(enrichmentTable(stats, list(s = "a", "b")), "every set needs a name")
  expect_error(enrichmentTable(stats, list(s = 1:2)), "^set 's' of 'sets' must be a character vector")
  expect_error(enrichmentTable(stats, sets, minSize = "a"),
               "^'minSize' must be a single number, not \"a\"$")
  expect_error(enrichmentTable(stats, sets, maxSize = c(1, 2)), "^'maxSize' must be a single number")
  expect_error(enrichmentTable(stats, data.frame(a = "a")),
               "^'sets' must have at least two columns, set IDs and gene IDs; it has 1$")
})

test_that("the bundled example gives strong muscle and cell-cycle scores", {
  go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
  table <- enrichmentTable(myoblast, go, nperm = 0)  # scores only; the null has its own tests
  es <- setNames(table$es, table$set)
  expect_gt(es[["GO:0045214"]], 0.5)  # sarcomere organization
  expect_gt(es[["GO:0006936"]], 0.4)  # muscle contraction
  expect_lt(es[["GO:0006260"]], -0.4) # DNA replication
  expect_lt(es[["GO:0007059"]], -0.35) # chromosome segregation
  expect_identical(table$es[table$set == "GO:0006936"],
                   enrichment(myoblast, go[["GO:0006936"]])$es)
})

test_that("set names must be unique and the size bounds in order", {
  expect_error(enrichmentTable(stats, list(a = "a", b = "b", a = "c", b = "d", c = "e")),
               "^'sets' has 2 duplicated names: 'a', 'b'; every set needs its own name$",
               class = "quillmore_error_names")
  expect_error(enrichmentTable(stats, sets, minSize = 10, maxSize = 5),
               "^'minSize' \\(10\\) is above 'maxSize' \\(5\\): no set could be kept$",
               class = "quillmore_error_value")
  expect_identical(nrow(suppressMessages(enrichmentTable(stats, sets, minSize = 2, maxSize = 2))), 1L)
})

test_that("no set sharing an ID with the list is an error showing both sides and the likely cause", {
  entrez <- c("4619" = 2, "7139" = 1, "891" = -1)
  symbols <- c(MYH3 = 2, TNNT2 = 1, CCNB1 = -1)
  ensembl <- c(ENSG00000109063.14 = 2, ENSG00000118194.19 = 1)
  cases <- list(
    list(entrez, list(muscle = c("MYH3", "TNNT2"), cycle = "CCNB1"),
         "IDs such as 'MYH3', 'TNNT2', 'CCNB1', names\\(stats\\) are '4619', '7139', '891'; the sets look like gene symbols or other names and the list like Entrez IDs \\(digits\\): map one to the other"),
    list(symbols, list(muscle = c("4619", "7139")),
         "the sets look like Entrez IDs \\(digits\\) and the list like gene symbols"),
    list(symbols, list(muscle = c("myh3", "tnnt2")),
         "IDs such as 'myh3', 'tnnt2', .*they match when case is ignored"),
    list(ensembl, list(muscle = c("ENSG00000109063", "ENSG00000118194")),
         "they match without version suffixes"),
    list(symbols, list(a = "x", b = c("y", "z")), "IDs such as 'x', 'y', 'z', names\\(stats\\) are 'MYH3', 'TNNT2', 'CCNB1'$")
  )
  for (case in cases) {
    expect_error(enrichmentTable(case[[1]], case[[2]], nperm = 0, minSize = 1),
                 paste0("^none of the [0-9]+ sets? has a member among names\\(stats\\): the sets hold .*",
                        case[[3]]), class = "quillmore_error_empty_set")
    expect_error(enrichment(case[[1]], case[[2]][[1]], nperm = 0),
                 paste0("^none of the [0-9]+ members? of 'set' (is|are) among names\\(stats\\): 'set' holds"),
                 class = "quillmore_error_empty_set")
  }
  # One set without a match among others is left out, as before.
  expect_message(kept <- enrichmentTable(symbols, list(a = "MYH3", b = "x"), nperm = 0,
                                         minSize = 1),
                 "left out 1 of 2 sets")
  expect_identical(kept$set, "a")
})

test_that("the default sizes are the GSEA desktop tool's: 15 to 500 members", {
  set.seed(2)
  stats <- stats::setNames(stats::rnorm(1000), paste0("g", 1:1000))
  sizes <- c(14, 15, 500, 501)
  sets <- stats::setNames(lapply(sizes, function(k) names(stats)[seq_len(k)]),
                          paste0("n", sizes))
  expect_message(table <- enrichmentTable(stats, sets, nperm = 0),
                 "^left out 2 of 4 sets: 2 with fewer than 15 or more than 500 members in the list")
  expect_identical(table$set, c("n15", "n500"))
  expect_identical(table, enrichmentTable(stats, sets, nperm = 0, minSize = 15, maxSize = 500))
  many <- suppressMessages(enrichmentTable(cbind(a = stats, b = -stats), sets, nperm = 0))
  expect_identical(many$set, rep(c("n15", "n500"), 2))
  # A ranking of fewer than 15 genes is left out, as its sets would all be.
  expect_message(enrichmentTable(list(a = stats, b = stats[1:14]), sets, nperm = 0),
                 "left out 1 ranking with fewer genes than 'minSize' \\(15\\): b \\(14\\)")
  x <- matrix(stats::rnorm(8000), 1000, dimnames = list(names(stats), NULL))
  scores <- suppressMessages(sampleScores(x, sets))
  expect_identical(rownames(scores), c("n15", "n500"))
  expect_warning(label <- suppressMessages(labelEnrichmentTable(x, sets, rep(c("a", "b"), 4),
                                                                nperm = 20)), "fewer than 20")
  expect_identical(label$set, c("n15", "n500"))
  for (f in list(enrichmentTable, labelEnrichmentTable, sampleScores))
    expect_identical(formals(f)[c("minSize", "maxSize")], list(minSize = 15, maxSize = 500))
})
