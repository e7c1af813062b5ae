# A table with the columns of enrichmentTable() and, as other modes add them,
# a character column first and another list column of IDs.
stats <- c(a = 4, b = 3, c = 2, d = 1, e = -1, f = -2, g = -3)
sets <- list(top = c("a", "b", "c", "d", "e"), pair = c("a", "g"), low = c("f", "g"))
table <- enrichmentTable(stats, sets, nperm = 0, minSize = 1)
columns <- data.frame(ranking = "r1", set = table$set, es = table$es)
columns$leadingEdge <- unclass(table$leadingEdge)
columns$members <- list(letters[1:5], character(), "z")
wider <- quillmore:::asEnrichmentTable(columns, length(stats), attr(table, "memberRanks"))
# A list column added afterwards is plain: it prints and converts the same.
added <- table
added$members <- list(letters[1:5], character(), "z")

test_that("as.data.frame() joins every list column of IDs with ';' and writes with write.csv()", {
  cases <- list(
    list(table, "leadingEdge", lapply(table$leadingEdge, paste, collapse = ";")),
    list(wider, "leadingEdge", lapply(table$leadingEdge, paste, collapse = ";")),
    list(wider, "members", list("a;b;c;d;e", "", "z")),
    list(added, "members", list("a;b;c;d;e", "", "z"))
  )
  for (case in cases) {
    plain <- as.data.frame(case[[1]])
    expect_identical(class(plain), "data.frame")
    expect_identical(names(plain), names(case[[1]]))
    expect_true(all(vapply(plain, is.atomic, NA)))
    expect_identical(plain[[case[[2]]]], unlist(case[[3]]))
    expect_identical(setdiff(names(attributes(plain)), c("names", "row.names", "class")),
                     character())
    # write.csv() of the table itself and of its plain form read back the same.
    direct <- tempfile(fileext = ".csv")
    flat <- tempfile(fileext = ".csv")
    write.csv(if (identical(case[[1]], added)) as.data.frame(added) else case[[1]], direct,
              row.names = FALSE)
    write.csv(plain, flat, row.names = FALSE)
    expect_identical(read.csv(direct), read.csv(flat))
    expect_identical(strsplit(read.csv(direct)$leadingEdge[1], ";", fixed = TRUE)[[1]],
                     table$leadingEdge[[1]])
  }
  expect_identical(as.data.frame(table, sep = ",")$leadingEdge[1],
                   paste(table$leadingEdge[[1]], collapse = ","))
  # Rows taken with [ keep the ID columns writable.
  expect_no_error(write.csv(table[table$es > 0, ], tempfile()))
})

test_that("print() shows list columns as a count and the first IDs, the rest as a data frame", {
  cases <- list(
    list(table, 3, c("5: a, b, c, ...", "1: a", "2: f, g")),
    list(table, 1, c("5: a, ...", "1: a", "2: f, ...")),
    list(wider, 3, c("5: a, b, c, ...", " 0", "1: z")),
    list(added, 2, c("5: a, b, ...", " 0", "1: z"))
  )
  for (case in cases) {
    shown <- capture.output(out <- withVisible(print(case[[1]], genes = case[[2]])))
    expect_false(out$visible)
    expect_identical(out$value, case[[1]])
    for (value in case[[3]]) expect_match(shown, value, fixed = TRUE, all = FALSE)
    expect_false(any(grepl("d, e", shown, fixed = TRUE)))
  }
  expect_error(print(table, genes = -1), "^'genes' must be a whole number of at least 0, not -1$",
               class = "quillmore_error_value")
})
