writeGmt <- function(lines, gz = FALSE) {
  path <- tempfile(fileext = if (gz) ".gmt.gz" else ".gmt")
  con <- if (gz) gzfile(path, "w") else file(path, "w")
  writeLines(lines, con)
  close(con)
  path
}

writeBytes <- function(bytes, ext = ".gmt") {
  path <- tempfile(fileext = ext)
  writeBin(bytes, path)
  path
}

fileBytes <- function(path) readBin(path, "raw", file.size(path))

gzipped <- function(bytes) {
  path <- tempfile(fileext = ".gz")
  con <- gzfile(path, "wb")
  writeBin(bytes, con)
  close(con)
  fileBytes(path)
}

# Three sets, the second long enough to span many deflate blocks.
threeSets <- c("s1\td\tA\tB", paste0("s2\td\t", paste(sprintf("G%05d", 1:3000), collapse = "\t")),
               "s3\td\tZ")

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
  expect_error(readGmt(c("a", "b")), "^'path' must be a single file path, not a character vector of length 2$")
})

test_that("the bundled GO sets read cleanly", {
  sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
  expect_length(sets, 20)
  expect_identical(attr(sets, "descriptions")[["GO:0006936"]], "muscle contraction")
  expect_false(any(vapply(sets, anyDuplicated, 0L) > 0))
})

test_that("a file with no sets is an empty list with a warning", {
  files <- list(
    empty = writeBytes(raw()),
    blank = writeGmt(c("", "  ", "\t", "")),
    crlf = writeBytes(charToRaw("\r\n\r\n")),
    gzip = writeGmt(character(), gz = TRUE)
  )
  for (path in files) {
    expect_warning(sets <- readGmt(path), "^'.*' has no gene sets$")
    expect_identical(sets, structure(setNames(list(), character()),
                                     descriptions = setNames(character(), character())))
  }
})

test_that("NUL bytes and cut or corrupt gzip data are errors naming file and line", {
  nul <- c(charToRaw("s1\td\tA\ns2\td\tB"), as.raw(0), charToRaw("C\tD\n"))
  expect_error(readGmt(writeBytes(nul)),
               "^line 2 of '.*' holds a NUL byte \\(byte 14 of its text\\)", class = "quillmore_error_file")
  gzNul <- tempfile(fileext = ".gz")
  con <- gzfile(gzNul, "wb")
  writeBin(nul, con)
  close(con)
  expect_error(readGmt(gzNul), "^line 2 of '.*' holds a NUL byte", class = "quillmore_error_file")

  whole <- fileBytes(writeGmt(threeSets, gz = TRUE))
  n <- length(whole)
  corruptCrc <- whole
  corruptCrc[n - 6] <- xor(corruptCrc[n - 6], as.raw(0xff))
  cases <- list(
    list(whole[seq_len(n %/% 2)],  "is truncated: its gzip data end in line 2$"),
    list(whole[seq_len(30)],       "is truncated: its gzip data end in line 1$"),
    list(whole[1:5],               "has truncated or corrupt gzip data .*, readable into line 1$"),
    list(c(whole, whole[1:30]),    "is truncated: its gzip data end after line 3$"),
    list(whole[seq_len(n - 1)],    "has truncated or corrupt gzip data .*, readable up to the end of line 3$"),
    list(whole[seq_len(n - 8)],    "has truncated or corrupt gzip data .*, readable up to the end of line 3$"),
    list(corruptCrc,               "has truncated or corrupt gzip data .*, readable up to the end of line 3$")
  )
  for (case in cases) {
    path <- writeBytes(case[[1]], ".gmt.gz")
    expect_error(readGmt(path), paste0("^'.*' ", case[[2]]), class = "quillmore_error_file")
  }
  # Members written one after the other read as one file.
  two <- writeBytes(c(whole, fileBytes(writeGmt("s4\td\tQ", gz = TRUE))), ".gmt.gz")
  expect_identical(names(readGmt(two)), c("s1", "s2", "s3", "s4"))
})

test_that("a FIFO is read once, plain or compressed", {
  skip_on_os("windows")
  skip_if(Sys.which("mkfifo") == "", "no mkfifo")
  for (gz in c(FALSE, TRUE)) {
    source <- writeGmt(threeSets, gz = gz)
    fifo <- tempfile()
    pidFile <- tempfile()
    expect_identical(system2("mkfifo", shQuote(fifo)), 0L)
    # The writer writes the file once. Should the reader open the FIFO a
    # second time, a second, empty write ends that read instead of letting
    # it wait for ever; it is killed by its process ID once it is not needed.
    system(sprintf("sh -c 'echo $$ > %s; cat %s > %s; sleep 1; exec cat /dev/null > %s'",
                   pidFile, shQuote(source), shQuote(fifo), shQuote(fifo)), wait = FALSE)
    sets <- readGmt(fifo)
    while (!file.exists(pidFile) || length(readLines(pidFile)) == 0) Sys.sleep(0.05)
    tools::pskill(as.integer(readLines(pidFile)))
    unlink(c(fifo, pidFile))
    expect_identical(sets, readGmt(source))
  }
})

test_that("bytes invalid in the encoding are an error; 'encoding' converts them", {
  latin1 <- writeBytes(c(charToRaw("ok\td\tA\ncaf"), as.raw(0xe9), charToRaw("\tna"),
                         as.raw(0xef), charToRaw("ve\tB\tC\n")))
  expect_error(readGmt(latin1),
               paste0("^line 2 of '.*' is not valid UTF-8 text; give the file's encoding as ",
                      "'encoding', e.g. encoding = \"latin1\"$"), class = "quillmore_error_encoding")
  sets <- readGmt(latin1, encoding = "latin1")
  expect_identical(names(sets), c("ok", "caf\u00e9"))
  expect_identical(attr(sets, "descriptions")[[2]], "na\u00efve")
  expect_identical(Encoding(names(sets)[2]), "UTF-8")
  # A byte-order mark is not part of the first set's name.
  bom <- writeBytes(c(as.raw(c(0xef, 0xbb, 0xbf)), charToRaw("s\td\tA\n")))
  expect_identical(names(readGmt(bom)), "s")
  expect_error(readGmt(latin1, encoding = "no-such-encoding"), "^'encoding' is \"no-such-encoding\"",
               class = "quillmore_error_encoding")
  expect_error(readGmt(latin1, encoding = NA), "^'encoding' must be a single encoding name")
})

test_that("any line end, UTF-16, spaces around IDs and file:// URLs read as plain GMT", {
  text <- "s1\tfirst\tg1\tg2\ns2\tsecond\tg3\n"
  expected <- readGmt(writeBytes(charToRaw(text)))
  utf16 <- function(x, to) iconv(x, "UTF-8", to, toRaw = TRUE)[[1]]
  bom <- list(le = as.raw(c(0xff, 0xfe)), be = as.raw(c(0xfe, 0xff)))
  path <- writeBytes(charToRaw(text))
  cases <- list(
    mac = charToRaw(gsub("\n", "\r", text)),
    windows = charToRaw(gsub("\n", "\r\n", text)),
    mixed = charToRaw("s1\tfirst\tg1\tg2\r\ns2\tsecond\tg3\r"),
    spaces = charToRaw("s1 \t first \t g1 \tg2  \n  s2\tsecond\t g3\t \n"),
    utf16le = c(bom$le, utf16(text, "UTF-16LE")),
    utf16be = c(bom$be, utf16(text, "UTF-16BE")),
    utf16le_no_mark = utf16(text, "UTF-16LE"),
    utf16_gzip = gzipped(c(bom$le, utf16(text, "UTF-16LE")))
  )
  for (name in names(cases))
    expect_identical(readGmt(writeBytes(cases[[name]])), expected, info = name)
  expect_identical(readGmt(paste0("file://", normalizePath(path))), expected)
  # Non-ASCII text in UTF-16 comes out in UTF-8.
  greek <- readGmt(writeBytes(c(bom$le, utf16("s\t\u03b2-cat\u00e9nine\tA\n", "UTF-16LE"))))
  expect_identical(attr(greek, "descriptions")[["s"]], "\u03b2-cat\u00e9nine")
  expect_error(readGmt(writeBytes(c(bom$le, utf16(text, "UTF-16LE"), as.raw(0x41)))),
               "looks like UTF-16LE text but is not valid UTF-16LE; convert it to UTF-8$",
               class = "quillmore_error_encoding")
  for (url in c("https://example.org/sets.gmt", "ftp://example.org/sets.gmt.gz"))
    expect_error(readGmt(url), "is a URL .*reads local files only: download it first",
                 class = "quillmore_error_file")
})
