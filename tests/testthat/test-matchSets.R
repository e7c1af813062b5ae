# Sets against a ranked list: cleaned and matched like enrichment() does for
# one set, for every set in one pass.
test_that("large random sets in random order match enrichment() row by row", {
  set.seed(7)
  for (n in c(300, 70000)) {   # one and three bytes of rank for the radix sort
    stats <- setNames(rnorm(n), sprintf("g%06d", seq_len(n)))
    sets <- lapply(c(1, 20, 63, 64, 65, 250), function(k) {
      members <- sample(c(names(stats), "absent1", "absent2"), k)
      c(members, sample(members, 3, replace = TRUE), NA, "")   # duplicates, NA, empty
    })
    names(sets) <- paste0("s", seq_along(sets))
    expectRowsMatchEnrichment(enrichmentTable(stats, sets, nperm = 0), stats, sets)
  }
})

test_that("IDs match whatever encoding their strings are marked with", {
  latin <- iconv("Tn\u00e9", "UTF-8", "latin1")
  utf8 <- enc2utf8("Tn\u00e9")
  stats <- setNames(c(3, 2, 1), c("a", latin, "b"))
  table <- enrichmentTable(stats, list(s = c(utf8, "b")), nperm = 0, minSize = 1)
  expect_identical(table$size, 2L)
  expect_identical(table$es, enrichment(stats, c(utf8, "b"), nperm = 0)$es)
})
