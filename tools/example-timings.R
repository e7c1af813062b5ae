# Runs the examples of every help page as R CMD check runs them (code in
# \donttest{} left out), each in a fresh R session, and reports the pages
# that CRAN would note or that are slow for a reason that varies by machine:
#   - CPU time (user + system) over LIMIT seconds (CRAN notes 5 s; CPU time,
#     not elapsed, so that a busy machine does not make a page slow);
#   - a suggested package loaded (GSEABase takes seconds to load: such
#     examples belong in \donttest{}).
# Prints one line per page and "RESULT slow=N".
#   Rscript tools/example-timings.R LIBRARY [LIMIT]
args <- commandArgs(trailingOnly = TRUE)
lib <- args[1]
limit <- if (length(args) > 1) as.numeric(args[2]) else 5
rscript <- file.path(R.home("bin"), "Rscript")
suggests <- trimws(strsplit(utils::packageDescription("quillmore", lib.loc = lib)$Suggests,
                            ",")[[1]])
suggests <- sub("[ (].*", "", suggests)
db <- tools::Rd_db("quillmore", lib.loc = lib)
dir <- tempfile("examples")
dir.create(dir)

# CPU seconds of one page's examples and the suggested packages they load.
runPage <- function(page) {
  file <- file.path(dir, sub("\\.Rd$", ".R", page))
  tools::Rd2ex(db[[page]], file, commentDonttest = TRUE)
  if (!file.exists(file)) return(list(cpu = 0, loaded = character()))
  script <- file.path(dir, paste0("run-", basename(file)))
  # In the temporary folder, with plots to a null device: nothing is left
  # in the caller's working directory.
  writeLines(c(sprintf("setwd(%s)", deparse(dir)), "grDevices::pdf(NULL)",
               "suppressPackageStartupMessages(library(quillmore))",
               "cpu <- function() sum(proc.time()[c('user.self', 'sys.self')])",
               "t0 <- cpu()",
               sprintf("source(%s, echo = FALSE)", deparse(file)),
               "cat('loaded', loadedNamespaces(), '\\n')",
               "cat(cpu() - t0, '\\n')"), script)
  out <- system2(rscript, c("--vanilla", shQuote(script)), stdout = TRUE, stderr = FALSE,
                 env = paste0("R_LIBS=", shQuote(lib)))
  loaded <- strsplit(grep("^loaded ", out, value = TRUE), " ")[[1]]
  cpu <- suppressWarnings(as.numeric(utils::tail(out, 1)))
  list(cpu = if (length(cpu) && !is.na(cpu)) cpu else Inf,  # a failed page counts
       loaded = intersect(loaded, suggests))
}
slow <- 0
for (page in names(db)) {
  r <- runPage(page)
  bad <- r$cpu > limit || length(r$loaded) > 0
  slow <- slow + bad
  cat(sprintf("  %-32s %6.2f s CPU%s%s\n", page, r$cpu,
              if (length(r$loaded)) paste0(", loads ", paste(r$loaded, collapse = ", ")) else "",
              if (bad) "  <- too slow for CRAN" else ""))
}
cat(sprintf("RESULT slow=%d\n", slow))
