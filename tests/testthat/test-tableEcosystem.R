# The table in the tools users pipe it into: dplyr, tibble, data.table,
# openxlsx, write.csv()/read.csv(), merge(), with IDs that need quoting.
stats <- c("A B" = 3, "C,D" = 2, 'E"F' = 1, "G;H" = 0.5, I = -1, J = -2)
sets <- structure(list(s1 = c("A B", "C,D", 'E"F'), s2 = c("I", "J"), s3 = c("C,D", "J")),
                  descriptions = c(s1 = "one, \"first\"", s2 = "two", s3 = "a b"))
table <- enrichmentTable(stats, sets, nperm = 0, minSize = 1)
edges <- unclass(table$leadingEdge)
attributes(edges) <- NULL

expectSameTable <- function(got, rows = seq_len(nrow(table))) {
  plain <- as.data.frame(got)
  row.names(plain) <- NULL
  expect_identical(plain[setdiff(names(got), "leadingEdge")],
                   as.data.frame(table[rows, ], row.names = seq_along(rows))[
                     setdiff(names(table), "leadingEdge")])
  got <- got$leadingEdge
  attributes(got) <- NULL
  expect_identical(got, edges[rows])
}

test_that("descriptions are a column after 'set' whenever the sets have them", {
  expect_identical(names(table)[1:2], c("set", "description"))
  expect_identical(table$description, c("one, \"first\"", "two", "a b"))
  plain <- enrichmentTable(stats, unclass(sets)[1:3], nperm = 0, minSize = 1)
  expect_false("description" %in% names(plain))
  expect_identical(table[-2], plain[names(plain)], ignore_attr = TRUE)
})

test_that("write.csv() and read.csv() round trip IDs with commas, quotes and semicolons", {
  path <- tempfile(fileext = ".csv")
  write.csv(table, path, row.names = FALSE)
  back <- read.csv(path)
  expect_identical(back$description, table$description)
  expect_equal(back$es, table$es, tolerance = 1e-14)  # write.csv() keeps 15 digits
  expect_identical(back$leadingEdge, vapply(edges, paste, "", collapse = ";"))
  expect_identical(strsplit(back$leadingEdge[2], ";", fixed = TRUE)[[1]], edges[[2]])
  expect_identical(back, read.csv(text = paste(capture.output(
    write.csv(as.data.frame(table), row.names = FALSE)), collapse = "\n")))
  # A list column added by hand writes the same way.
  added <- table
  added$members <- list("x,y", character(), c("p", "q"))
  write.csv(added, path, row.names = FALSE)
  expect_identical(read.csv(path)$members, c("x,y", "", "p;q"))
})

test_that("merge() and rbind() keep the list column, and bound rows plot", {
  notes <- data.frame(set = c("s2", "s1"), note = c("x, y", "z"))
  merged <- merge(table, notes)
  expect_s3_class(merged, "quillmore_table")
  expect_identical(unclass(merged$leadingEdge)[[1]], edges[[1]])
  bound <- rbind(table[3, ], table[1:2, ])
  expectSameTable(bound, c(3, 1, 2))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_no_error(plot(bound))
})

test_that("dplyr verbs keep the table, its leading edges and its plot", {
  skip_if_not_installed("dplyr")
  kept <- dplyr::filter(table, es > 0)
  expect_s3_class(kept, "quillmore_table")
  expectSameTable(kept, which(table$es > 0))
  expectSameTable(dplyr::arrange(table, es), order(table$es))
  expectSameTable(dplyr::bind_rows(table[2, ], table[1, ]), 2:1)
  mutated <- dplyr::mutate(table, score = es * 2)
  expect_identical(mutated$score, table$es * 2)
  expect_identical(dplyr::pull(dplyr::slice(table, 2), leadingEdge)[[1]], edges[[2]])
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_no_error(plot(kept))
})

test_that("tibble and data.table conversions keep the leading edges as a list", {
  skip_if_not_installed("tibble")
  tb <- tibble::as_tibble(table)
  expect_s3_class(tb, "tbl_df")
  expectSameTable(tb)
  expect_identical(tb$leadingEdge[[1]], edges[[1]])
  skip_if_not_installed("data.table")
  dt <- data.table::as.data.table(table)
  expectSameTable(dt)
  expect_identical(dt[2, leadingEdge][[1]], edges[[2]])
})

test_that("openxlsx writes the leading edges one cell per set", {
  skip_if_not_installed("openxlsx")
  path <- tempfile(fileext = ".xlsx")
  openxlsx::write.xlsx(table, path)
  back <- openxlsx::read.xlsx(path)
  expect_identical(back$leadingEdge, vapply(edges, paste, "", collapse = ";"))
  expect_identical(back$description, table$description)
  expect_identical(back$set, table$set)
})
