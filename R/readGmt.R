#' Read gene sets from a GMT file
#'
#' Reads the Gene Matrix Transposed format of the Broad Institute's MSigDB:
#' one set per line, tab-separated: the set's name, a description, then its
#' member IDs. Gzip-compressed files are read directly.
#'
#' Empty lines are skipped and Windows line endings accepted. Duplicate IDs
#' within a set are removed, keeping the first. A set with no members is
#' dropped with a warning naming it. A line with fewer than two fields, or a
#' set name that appears on two lines, is an error naming the line numbers.
#'
#' @param path Path to a `.gmt` or `.gmt.gz` file.
#' @return A named list of character vectors, one per set in file order,
#'   with the descriptions as attribute `"descriptions"`: a character vector
#'   named by set.
#' @seealso [enrichmentTable()] takes the list as it is.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' lengths(sets)
#' attr(sets, "descriptions")[1:3]
readGmt <- function(path) {
  if (!is.character(path) || length(path) != 1 || is.na(path))
    stop("'path' must be a single file path", call. = FALSE)
  if (!file.exists(path))
    stop(sprintf("cannot open file '%s': No such file or directory", path), call. = FALSE)
  con <- gzfile(path, "rt")  # reads plain text too
  on.exit(close(con))
  lines <- sub("\r$", "", readLines(con, warn = FALSE))
  lineNo <- which(grepl("[^[:space:]]", lines))
  # The appended tab keeps trailing empty fields, which strsplit() drops.
  fields <- strsplit(paste0(lines[lineNo], "\t"), "\t", fixed = TRUE)

  short <- lineNo[lengths(fields) < 2]
  if (length(short) > 0)
    stop(sprintf("%s %s of '%s' %s fewer than two tab-separated fields (name, description)",
                 plural(length(short), "line"), listFew(short, 10), path,
                 if (length(short) == 1) "has" else "have"), call. = FALSE)

  setIds <- vapply(fields, `[[`, "", 1)
  unnamed <- lineNo[setIds == ""]
  if (length(unnamed) > 0)
    stop(sprintf("%s %s of '%s' %s an empty set name", plural(length(unnamed), "line"),
                 listFew(unnamed, 10), path, if (length(unnamed) == 1) "has" else "have"),
         call. = FALSE)
  repeated <- unique(setIds[duplicated(setIds)])
  if (length(repeated) > 0) {
    where <- vapply(repeated, function(s) {
      sprintf("'%s' (lines %s)", s, paste(lineNo[setIds == s], collapse = ", "))
    }, "")
    stop(sprintf("set names appear more than once in '%s': %s", path,
                 paste(utils::head(where, 5), collapse = "; ")), call. = FALSE)
  }

  sets <- lapply(fields, function(f) {
    members <- f[-(1:2)]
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
