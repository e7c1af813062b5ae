# A list of 2,000 genes and four sets: A, 40 genes among the top 200; B, the
# weaker half of A; C, the 10 strongest of A with 40 genes from the rest of
# the list (p about 5e-4, through A's genes alone); D, 40 genes among the
# bottom 200; E, B with 3 genes from the bottom half.
collapseCase <- function() {
  set.seed(11)
  stats <- stats::setNames(sort(stats::rnorm(2000), decreasing = TRUE), paste0("g", 1:2000))
  a <- paste0("g", sort(sample(1:200, 40)))
  list(stats = stats, sets = list(
    A = a,
    B = a[21:40],
    C = c(a[1:10], paste0("g", sample(201:2000, 40))),
    D = paste0("g", sample(1801:2000, 40)),
    E = c(a[21:40], paste0("g", sample(1001:2000, 3)))))
}

test_that("a subset and a set significant only through its overlap fold in; disjoint signals stay", {
  case <- collapseCase()
  set.seed(5)
  table <- enrichmentTable(case$stats, case$sets, nperm = 2000)
  expect_true(all(table$padj <= 0.05))
  collapsed <- collapseSets(table, nperm = 1000)
  into <- stats::setNames(collapsed$collapsedInto, collapsed$set)
  expect_identical(unname(into[c("A", "B", "C", "D", "E")]), c(NA, "A", "A", NA, "A"))
  p <- stats::setNames(collapsed$conditionalPval, collapsed$set)
  expect_identical(p[["B"]], 1)      # nothing of its own left
  expect_gt(p[["C"]], 0.05)
  expect_true(is.na(p[["D"]]))       # overlaps no kept set
  expect_s3_class(collapsed, "quillmore_table")
})

test_that("a pair's test depends on neither the other sets nor the caller's stream", {
  case <- collapseCase()
  set.seed(5)
  table <- enrichmentTable(case$stats, case$sets, nperm = 2000)
  set.seed(9)
  all <- collapseSets(table, nperm = 500)
  after <- stats::runif(1)
  set.seed(9)
  # E's test comes before C's in the whole run, none in this one.
  pair <- collapseSets(table[table$set %in% c("C", "A"), ], nperm = 500)
  expect_identical(stats::runif(1), after)
  expect_identical(pair$conditionalPval[pair$set == "C"], all$conditionalPval[all$set == "C"])
  set.seed(9)
  reordered <- collapseSets(table[c(4, 2, 5, 3, 1), ], nperm = 500)
  expect_identical(reordered$collapsedInto, all$collapsedInto)
  expect_identical(reordered$conditionalPval, all$conditionalPval)
})

test_that("tables it cannot collapse are classed errors", {
  case <- collapseCase()
  table <- enrichmentTable(case$stats, case$sets, nperm = 0)
  expect_error(collapseSets(table), "no significance columns", class = "quillmore_error_value")
  expect_error(collapseSets(as.data.frame(table)), "'table' must be a table of enrichmentTable()",
               class = "quillmore_error_type")
  expect_error(collapseSets(table, alpha = 2), "'alpha' must be", class = "quillmore_error_value")
  expect_error(collapseSets(table, nperm = 0), "'nperm' must be", class = "quillmore_error_value")
})
