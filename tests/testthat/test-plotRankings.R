# A synthetic many-rankings table of 50 rankings x 40 sets, built directly.
syntheticRankings <- function(rankings = 50, sets = 40) {
  set.seed(4)
  ids <- sprintf("SET%02d a set with a fairly long description", seq_len(sets))
  grid <- expand.grid(set = ids, ranking = sprintf("cluster %02d", seq_len(rankings)),
                      stringsAsFactors = FALSE)
  table <- data.frame(ranking = grid$ranking, set = grid$set, es = rnorm(nrow(grid)) / 2,
                      stringsAsFactors = FALSE)
  table$nes <- table$es * 4
  table$padj <- 10^-rexp(nrow(grid), 0.3)
  structure(table, class = c("quillmore_rankings", "quillmore_table", "data.frame"))
}

test_that("the dot plot draws 50 rankings x 30 sets, keeps par() and returns its table", {
  table <- syntheticRankings()
  path <- tempfile(fileext = ".png")
  grDevices::png(path, 1800, 1200, res = 120)
  graphics::par(mar = c(1, 2, 3, 4), cex = 0.9)
  before <- graphics::par(c("mar", "cex", "mfrow"))
  drawn <- withVisible(plot(table, top = 30))
  after <- graphics::par(c("mar", "cex", "mfrow"))
  grDevices::dev.off()
  expect_identical(after, before)
  expect_false(drawn$visible)
  expect_identical(drawn$value, table)
  expect_gt(file.size(path), 20000)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  noSignificance <- table[, c("ranking", "set", "es")]
  expect_no_error(plot(noSignificance))
  expect_no_error(plot(table[0, ]))
  expect_error(plot(table, top = 0), "'top' must be a positive whole number",
               class = "quillmore_error_value")
})

test_that("the top sets are those of best padj in any ranking, then greatest |NES|", {
  x <- data.frame(ranking = rep(c("r1", "r2"), each = 4), set = rep(c("a", "b", "c", "d"), 2),
                  es = c(0.1, -0.2, 0.3, 0.4, -0.3, 0.5, 0.7, NA),
                  nes = c(1, -2, 3, 4, -3, 5, 7, NA),
                  padj = c(0.5, 0.01, 0.2, 0.001, 0.01, 0.3, 0.2, NA))
  grid <- quillmore:::rankingsGrid(x, 3)
  expect_identical(grid$sets, c("d", "b", "a"))  # d 0.001; a and b 0.01, b's best |NES| 5 > a's 3
  expect_identical(grid$rankings, c("r1", "r2"))
  expect_identical(grid$score, rbind(c(4, NA), c(-2, 5), c(1, -3)))
  expect_identical(grid$scored, matrix(TRUE, 3, 2))  # d has a row in r2, with NA scores
  expect_identical(grid$size, -log10(rbind(c(0.001, NA), c(0.01, 0.3), c(0.5, 0.01))))
  expect_identical(grid$limit, 5)
  colours <- quillmore:::divergingColours(rbind(c(-6, 0, 6, NA)), 6)
  palette <- grDevices::hcl.colors(101, "Blue-Red 3")
  expect_identical(c(colours), c(palette[c(1, 51, 101)], "grey80"))
})

test_that("rows of a many-rankings table keep its class and its rankings' attributes", {
  set.seed(1)
  genes <- sprintf("g%02d", 1:60)
  m <- matrix(rnorm(180), 60, 3, dimnames = list(genes, c("x", "y", "z")))
  sets <- list(A = genes[1:10], B = genes[20:40])
  table <- enrichmentTable(m, sets, nperm = 100, eps = 1, minSize = 1)
  some <- table[table$ranking != "y", ]
  expect_s3_class(some, c("quillmore_rankings", "quillmore_table", "data.frame"))
  expect_identical(names(attr(some, "memberRanks")), c("x", "z"))
  expect_identical(attr(some, "seeds"), attr(table, "seeds")[c("x", "z")])
  expect_identical(attr(some, "n"), c(x = 60L, z = 60L))
  expect_identical(table[, "es"], as.data.frame(table)$es)
  expect_identical(table[["set"]], rep(c("A", "B"), 3))
})
