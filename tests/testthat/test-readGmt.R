writeGmt <- function(lines, gz = FALSE) {
  path <- tempfile(fileext = if (gz) ".gmt.gz" else ".gmt")
  con <- if (gz) gzfile(path, "w") else file(path, "w")
  writeLines(lines, con)
  close(con)
  path
}

test_that("a GMT file becomes a named list with descriptions", {
  path <- test_path("fixtures", "awkward.gmt")
  expect_warning(sets <- readGmt(path), "^dropped 1 set with no members: 'empty'$")
  # Duplicates removed, trailing tab and Windows line end ignored, empty line skipped.
  expect_identical(unclass(sets)[1:3], list(alpha = c("A", "B", "C"), beta = c("C", "D"), gamma = "E"))
  expect_identical(attr(sets, "descriptions"),
                   c(alpha = "first set", beta = "second set", gamma = ""))
})

test_that("gzip-compressed files read the same as plain ones", {
  lines <- c("s1\td1\tX\tY", "s2\td2\tZ")
  expect_identical(readGmt(writeGmt(lines, gz = TRUE)), readGmt(writeGmt(lines)))
})

test_that("malformed files are errors naming the lines", {
  expect_error(readGmt(writeGmt(c("ok\tfine\tA", "lonely", "", "alone too"))),
               "^lines 2, 4 of '.*' have fewer than two tab-separated fields")
  expect_error(readGmt(writeGmt(c("\tno name\tA"))), "^line 1 of .* has an empty set name$")
  expect_error(readGmt(writeGmt(c("s\ta\tA", "t\tb\tB", "s\tc\tC"))),
               "set names appear more than once in '.*': 's' \\(lines 1, 3\\)$")
  expect_warning(sets <- readGmt(writeGmt(c("e1\tnothing", "e2\tnothing\t", "s\td\tA"))),
                 "^dropped 2 sets with no members: 'e1', 'e2'$")
  expect_identical(names(sets), "s")
})

test_that("a missing file is an error naming the path", {
  expect_error(readGmt(file.path(tempdir(), "no-such.gmt")), "cannot open file '.*no-such\\.gmt'")
  expect_error(readGmt(c("a", "b")), "^'path' must be a single file path$")
})

test_that("the bundled GO sets read cleanly", {
  sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
  expect_length(sets, 20)
  expect_identical(attr(sets, "descriptions")[["GO:0006936"]], "muscle contraction")
  expect_false(any(vapply(sets, anyDuplicated, 0L) > 0))
})
