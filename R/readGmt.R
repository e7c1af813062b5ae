#' Read gene sets from a GMT file
#'
#' Reads the Gene Matrix Transposed format of the Broad Institute's MSigDB:
#' one set per line, tab-separated: the set's name, a description, then its
#' member IDs. Gzip-compressed files are recognised by their first bytes and
#' read directly.
#'
#' Empty lines are skipped; lines may end in `\n`, `\r\n` (Windows) or `\r`
#' (classic Mac OS). UTF-16 files (with a byte-order mark, or ASCII text in
#' UTF-16 without one) are converted to UTF-8. Spaces around set names and
#' IDs are dropped (`"g1 "` is `"g1"`). Duplicate IDs within a set are
#' removed, keeping the first. A set with no members is
#' dropped with a warning naming it; a file with no sets at all (empty, or
#' blank lines only) gives an empty list with a warning. A line with fewer
#' than two fields, or a set name that appears on two lines, is an error
#' naming the line numbers.
#'
#' The file is read once, from start to end, so a pipe or FIFO works as a
#' path, e.g. `readGmt("/dev/stdin")`. Nothing is lost in silence: a NUL
#' byte, bytes that are not valid in `encoding`, and gzip data that are
#' corrupt or cut short are errors naming the file and the line. Errors have
#' class `quillmore_error` and one of `quillmore_error_file` (the file cannot
#' be read whole), `quillmore_error_encoding` and `quillmore_error_format`
#' (the lines are not GMT).
#'
#' @param path Path to a `.gmt` or `.gmt.gz` file, or to a pipe; a
#'   `file://` URL is read as the file it names. Other URLs are refused:
#'   download the file first, e.g. with [utils::download.file()].
#' @param encoding Encoding of the file, converted from with [iconv()]: one
#'   that keeps ASCII as it is, such as `"UTF-8"` (the default), `"latin1"`
#'   or `"CP1252"`, or `"UTF-16LE"` and `"UTF-16BE"` for UTF-16 files that
#'   have no byte-order mark and do not start in ASCII (others are
#'   recognised by themselves). Set names, descriptions and IDs are returned
#'   in UTF-8.
#' @param ... None: any other argument is an error (class
#'   `quillmore_error_argument`) that names the closest known one.
#' @return A named list of character vectors, one per set in file order,
#'   with the descriptions as attribute `"descriptions"`: a character vector
#'   named by set.
#' @seealso [enrichmentTable()] takes the list as it is.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' lengths(sets)
#' attr(sets, "descriptions")[1:3]
readGmt <- function(path, encoding = "UTF-8", ...) {
  checkDots("readGmt", dotNames(...), known = names(formals(readGmt)))
  if (!is.character(path) || length(path) != 1 || is.na(path))
    abortQuillmore(sprintf("'path' must be a single file path, not %s", showValue(path)),
                   "type")
  if (!is.character(encoding) || length(encoding) != 1 || is.na(encoding) || encoding == "")
    abortQuillmore(sprintf("'encoding' must be a single encoding name, such as \"latin1\", not %s",
                           showValue(encoding)), "type")
  path <- localPath(path)
  if (!file.exists(path))
    abortQuillmore(sprintf("cannot open file '%s': No such file or directory", path), "file")
  bytes <- readBytes(path)
  if (length(bytes) >= 2 && bytes[1] == as.raw(0x1f) && bytes[2] == as.raw(0x8b))
    bytes <- gunzip(bytes, path)
  utf16 <- utf16Encoding(bytes, encoding)
  if (!is.null(utf16)) {
    bytes <- fromUtf16(bytes, utf16, path)
    encoding <- "UTF-8"
  }
  lines <- decodeLines(bytes, path, encoding)
  lineNo <- which(grepl("[^[:space:]]", lines))
  if (length(lineNo) == 0) {
    warning(sprintf("'%s' has no gene sets", path), call. = FALSE)
    return(structure(stats::setNames(list(), character()),
                     descriptions = stats::setNames(character(), character())))
  }
  # Spaces around a name or ID are never part of it ("g1 " is "g1"). The
  # appended tab keeps trailing empty fields, which strsplit() drops.
  text <- gsub(" *\t *", "\t", trimws(lines[lineNo], whitespace = " "), perl = TRUE)
  fields <- strsplit(paste0(text, "\t"), "\t", fixed = TRUE)

  short <- lineNo[lengths(fields) < 2]
  if (length(short) > 0)
    abortQuillmore(sprintf(
      "%s %s of '%s' %s fewer than two tab-separated fields (name, description)",
      plural(length(short), "line"), listFew(short, 10), path,
      if (length(short) == 1) "has" else "have"), "format")

  setIds <- vapply(fields, `[[`, "", 1)
  unnamed <- lineNo[setIds == ""]
  if (length(unnamed) > 0)
    abortQuillmore(sprintf("%s %s of '%s' %s an empty set name",
                           plural(length(unnamed), "line"), listFew(unnamed, 10), path,
                           if (length(unnamed) == 1) "has" else "have"), "format")
  repeated <- unique(setIds[duplicated(setIds)])
  if (length(repeated) > 0) {
    where <- vapply(repeated, function(s) {
      sprintf("'%s' (lines %s)", s, paste(lineNo[setIds == s], collapse = ", "))
    }, "")
    abortQuillmore(sprintf("set names appear more than once in '%s': %s", path,
                           paste(utils::head(where, 5), collapse = "; ")), "format")
  }

  sets <- lapply(fields, function(f) {
    members <- f[-seq_len(2)]
    unique(members[members != ""])
  })
  names(sets) <- setIds
  descriptions <- stats::setNames(vapply(fields, `[[`, "", 2), setIds)

  empty <- lengths(sets) == 0
  if (any(empty)) {
    warning(sprintf("dropped %d %s with no members: %s", sum(empty),
                    plural(sum(empty), "set"), listFew(setIds[empty], 10)), call. = FALSE)
    sets <- sets[!empty]
    descriptions <- descriptions[!empty]
  }
  attr(sets, "descriptions") <- descriptions
  sets
}

# All bytes of the file, read once through one connection, so that a pipe
# or FIFO (which cannot be read twice) loses nothing. `raw = TRUE` keeps
# file() from peeking at the start to detect compression.
readBytes <- function(path) {
  con <- tryCatch(file(path, "rb", raw = TRUE), condition = function(e) {
    abortQuillmore(sprintf("cannot open file '%s': %s", path, conditionMessage(e)), "file")
  })
  on.exit(close(con))
  size <- file.size(path)  # 0 for a pipe
  readAll(con, if (is.na(size)) 2^20 else min(max(size + 1, 2^20), .Machine$integer.max))
}

readAll <- function(con, chunk = 2^20) {
  parts <- list()
  repeat {
    part <- readBin(con, "raw", chunk)
    if (length(part) == 0) break
    parts[[length(parts) + 1]] <- part
  }
  if (length(parts) == 0) raw() else unlist(parts, use.names = FALSE)
}

# The decompressed bytes of gzip data, or an error: corrupt data (a failed
# CRC) and truncated data are never returned in part. R's gzfile() reads
# concatenated members and checks each one's CRC where it reaches the end
# of a member, but data cut short end before any check and come back in
# part without a warning. So the trailer is checked here too: its last 4
# bytes are the size of the last member's data, mod 2^32.
gunzip <- function(bytes, path) {
  # gzfile() reads from a file by name: a copy of the bytes read, never the
  # path itself, which may be a pipe that has been read already.
  source <- tempfile(fileext = ".gz")
  on.exit(unlink(source), add = TRUE)
  writeBin(bytes, source)
  con <- gzfile(source, "rb")
  on.exit(close(con), add = TRUE)
  # zlib's complaints come as a warning or an error; either ends the reading,
  # keeping what was read, so that the message can say where the data stop.
  parts <- list()
  seen <- new.env(parent = emptyenv())  # the handlers' note of zlib's complaint
  tryCatch(withCallingHandlers(repeat {
    part <- readBin(con, "raw", 2^20)
    if (length(part) > 0) parts[[length(parts) + 1]] <- part
    if (length(part) == 0 || !is.null(seen$problem)) break
  }, warning = function(w) {
    seen$problem <- conditionMessage(w)
    invokeRestart("muffleWarning")
  }), error = function(e) if (is.null(seen$problem)) seen$problem <- conditionMessage(e))
  problem <- seen$problem
  out <- if (length(parts) == 0) raw() else unlist(parts, use.names = FALSE)
  # A member has at least a 10-byte header, 2 bytes of data and 8 of trailer.
  complete <- is.null(problem) && length(bytes) >= 20 &&
    (trailerSize(bytes) == length(out) %% 2^32 || endsInMember(bytes))
  if (!complete) {
    lines <- sum(out == as.raw(0x0a))
    atLineEnd <- length(out) > 0 && out[length(out)] == as.raw(0x0a)
    abortQuillmore(if (is.null(problem)) {
      sprintf("'%s' is truncated: its gzip data end %s line %d", path,
              if (atLineEnd) "after" else "in", lines + !atLineEnd)
    } else {
      sprintf("'%s' has truncated or corrupt gzip data (%s), readable %s line %d", path,
              trimws(strsplit(problem, "\n")[[1]][1]),
              if (atLineEnd) "up to the end of" else "into", lines + !atLineEnd)
    }, "file")
  }
  out
}

# ISIZE of the last member: the last 4 bytes, little-endian.
trailerSize <- function(bytes) {
  n <- length(bytes)
  sum(as.integer(bytes[(n - 3):n]) * 256^(0:3))
}

# For a file of several members, where the first check cannot work: whether
# some place where a member could start (the gzip magic and deflate method,
# 1f 8b 08) begins a member whose data have the size the trailer states.
endsInMember <- function(bytes) {
  n <- length(bytes)
  if (n < 40) return(FALSE)
  i <- seq.int(2, n - 20)
  starts <- i[bytes[i] == as.raw(0x1f) & bytes[i + 1] == as.raw(0x8b) &
                bytes[i + 2] == as.raw(0x08)]
  want <- trailerSize(bytes)
  for (k in rev(starts)) {
    if (identical(memberSize(bytes[k:n], want + 1) %% 2^32, want)) return(TRUE)
  }
  FALSE
}

# Bytes of data in the first member of `bytes`, reading at most `most`;
# NA if they do not decompress.
memberSize <- function(bytes, most) {
  con <- gzcon(rawConnection(bytes))
  on.exit(close(con))
  tryCatch(withCallingHandlers(length(readBin(con, "raw", min(most, .Machine$integer.max))),
                               warning = function(w) invokeRestart("muffleWarning")),
           error = function(e) NA)
}

# A local path for `path`: a file:// URL becomes its path; any other URL is
# refused, as reading from the network is the caller's choice to make.
localPath <- function(path) {
  if (!grepl("^[A-Za-z][A-Za-z0-9+.-]*://", path)) return(path)
  if (!grepl("^file://", path, ignore.case = TRUE))
    abortQuillmore(sprintf(paste("'path' is a URL ('%s'); readGmt() reads local files only:",
                                 "download it first, e.g. download.file(url, gmt <- tempfile());",
                                 "readGmt(gmt)"), path), "file")
  local <- utils::URLdecode(sub("^file://(localhost)?", "", path, ignore.case = TRUE))
  sub("^/([A-Za-z]:)", "\\1", local)  # file:///C:/x is C:/x
}

# The UTF-16 encoding of `bytes`, or NULL: from a byte-order mark, from
# `encoding`, or, without a mark, from ASCII text whose every other byte is
# NUL (which a UTF-8 or Latin-1 file cannot hold).
utf16Encoding <- function(bytes, encoding) {
  named <- toupper(gsub("[-_]", "", encoding))
  if (named %in% c("UTF16", "UTF16LE", "UTF16BE", "UCS2", "UCS2LE", "UCS2BE"))
    return(sub("^UCS2", "UTF-16", sub("^UTF16", "UTF-16", named)))
  if (length(bytes) < 2) return(NULL)
  if (bytes[1] == as.raw(0xff) && bytes[2] == as.raw(0xfe)) return("UTF-16LE")
  if (bytes[1] == as.raw(0xfe) && bytes[2] == as.raw(0xff)) return("UTF-16BE")
  head <- bytes[seq_len(min(length(bytes), 64) %/% 2 * 2)]
  odd <- head[c(TRUE, FALSE)]
  even <- head[c(FALSE, TRUE)]
  zero <- as.raw(0)
  if (all(even == zero) && all(odd != zero)) return("UTF-16LE")
  if (all(odd == zero) && all(even != zero)) return("UTF-16BE")
  NULL
}

# UTF-16 bytes as UTF-8 bytes. A byte-order mark becomes U+FEFF, which
# decodeLines() drops with a UTF-8 one.
fromUtf16 <- function(bytes, from, path) {
  if (from == "UTF-16") from <- if (bytes[1] == as.raw(0xfe)) "UTF-16BE" else "UTF-16LE"
  utf8 <- if (length(bytes) %% 2 == 0) iconv(list(bytes), from, "UTF-8", toRaw = TRUE)[[1]]
  if (is.null(utf8))
    abortQuillmore(sprintf("'%s' looks like %s text but is not valid %s; convert it to UTF-8",
                           path, from, from), "encoding")
  utf8
}

# Bytes to lines of UTF-8 text. A NUL byte, which R's strings cannot hold,
# and bytes invalid in `encoding` are errors naming the line, never silent
# loss. Line ends may be \n, \r\n or \r; a UTF-8 byte-order mark is dropped.
decodeLines <- function(bytes, path, encoding) {
  nul <- which(bytes == as.raw(0))[1]  # match() on raw bytes is a slow path
  if (!is.na(nul))
    abortQuillmore(sprintf("line %d of '%s' holds a NUL byte (byte %.0f of its text): %s",
                           sum(bytes[seq_len(nul)] == as.raw(0x0a)) + 1, path, nul,
                           paste("not a text file, a damaged one, or UTF-16 text that starts with",
                                 "other than ASCII and has no byte-order mark: convert it to UTF-8,",
                                 "or give encoding = \"UTF-16LE\"")), "file")
  if (length(bytes) == 0) return(character())
  text <- rawToChar(bytes)
  # Line ends \r\n (Windows) and \r alone (classic Mac OS) become \n.
  if (grepl("\r", text, fixed = TRUE, useBytes = TRUE))
    text <- gsub("\r\n?", "\n", text, perl = TRUE, useBytes = TRUE)
  lines <- strsplit(text, "\n", fixed = TRUE, useBytes = TRUE)[[1]]
  decoded <- tryCatch(iconv(lines, from = encoding, to = "UTF-8"), error = function(e) {
    abortQuillmore(sprintf("'encoding' is \"%s\", which this system cannot convert from; %s",
                           encoding, "iconvlist() lists the encodings it knows"), "encoding")
  })
  bad <- which(is.na(decoded))
  if (length(bad) > 0) {
    hint <- if (toupper(encoding) %in% c("UTF-8", "UTF8")) ", e.g. encoding = \"latin1\"" else ""
    abortQuillmore(sprintf(paste("line %d of '%s' is not valid %s text; give the file's",
                                 "encoding as 'encoding'%s"), bad[1], path, encoding, hint),
                   "encoding")
  }
  Encoding(decoded) <- "UTF-8"
  if (length(decoded) > 0) decoded[1] <- sub("^\ufeff", "", decoded[1])
  decoded
}
