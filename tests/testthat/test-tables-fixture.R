# Tables and enrichment() results under fixed seeds, compared bit for bit
# with fixtures/tables.rds (written by tools/make-table-fixture.R, last when
# the random streams were keyed by the run and the multilevel chain got its
# fitted proposal, and again when lists of tied statistics, as this one,
# got more chain moves: only the multilevel p-values, padj and log2err
# changed; its scores are those of the engine before scoring became
# one stage). The scores of one tail without
# permutations were wrong then: they were the signed ones. Their
# expectations are the one-tailed scores the permutation runs of the same
# fixture hold, which were right (rows random3, bottom and split for "up";
# random1, random2, random4, random5, random6 and top for "down").
fixture <- readRDS(test_path("fixtures", "tables.rds"))

# The fixture with its one-tailed score tables set right, and the tables'
# leading edges marked as ID columns, as tables mark them now for export.
expectedTables <- function() {
  expected <- fixture
  score <- c("es", "peak", "leadingEdgeSize", "leadingEdge")
  for (tail in c("up", "down")) {
    name <- paste0(tail, "Scores")
    for (col in score) expected[[name]][[col]] <- fixture[[tail]][[col]]
  }
  split <- fixture$up[fixture$up$set == "split", ]
  expected$enrichmentUpScore[c("es", "peak", "leadingEdge")] <-
    list(split$es, split$peak, split$leadingEdge[[1]])
  for (name in names(expected))
    if (is.data.frame(expected[[name]]))
      class(expected[[name]]$leadingEdge) <- c("quillmore_ids", "list")
  expected
}

test_that("tables and enrichment() results are those of the fixture, bit for bit", {
  got <- tableFixtureRuns()
  expected <- expectedTables()
  for (name in names(expected)) expect_identical(got[[name]], expected[[name]], label = name)
})

test_that("a one-tailed score is the same with and without permutations", {
  s <- c(a = 5, b = 4, c = 1, d = -1, e = -4, f = -6)
  set <- list(x = c("b", "f"))
  for (tail in c("up", "down")) {
    scoreOnly <- enrichmentTable(s, set, minSize = 1, tail = tail, nperm = 0)
    set.seed(1)
    withNull <- enrichmentTable(s, set, minSize = 1, tail = tail, nperm = 100)
    expect_identical(as.list(scoreOnly)[1:7], as.list(withNull)[1:7], label = tail)
    e <- enrichment(s, set, tail = tail, nperm = 0)
    expect_identical(c(e$es, e$peak), c(scoreOnly$es, scoreOnly$peak), label = tail)
  }
  # Up: the maximum, 0.15 at rank 2 (b); down: the minimum, -0.6 at rank 5.
  up <- enrichment(s, set, tail = "up", nperm = 0)
  expect_identical(c(up$es, up$peak), c(4 / 10 - 1 / 4, 2))
  expect_identical(up$leadingEdge, "b")
})
