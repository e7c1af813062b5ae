# Headless Chromium for the report's browser test: the binary, and one run
# of it on a page with a fresh profile and nothing that reaches the network.

chromiumPath <- function() {
  for (name in c(Sys.getenv("QUILLMORE_CHROMIUM"), "chromium", "chromium-browser",
                 "google-chrome"))
    if (nzchar(name) && nzchar(Sys.which(name))) return(unname(Sys.which(name)))
  ""
}

# Runs Chromium on `url` with `mode` (e.g. "--dump-dom" or
# "--screenshot=path"); gives its standard output and error as lines.
runChromium <- function(url, mode, width = 1280, height = 1000, extra = character()) {
  profile <- tempfile("chromium-profile-")
  dir.create(profile)
  on.exit(unlink(profile, recursive = TRUE), add = TRUE)
  err <- tempfile(fileext = ".log")
  on.exit(unlink(err), add = TRUE)
  root <- identical(unname(Sys.info()[["effective_user"]]), "root")
  args <- c("--headless", if (root) "--no-sandbox", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", paste0("--user-data-dir=", profile), "--enable-logging=stderr",
            "--v=0", "--hide-scrollbars", sprintf("--window-size=%d,%d", width, height),
            "--virtual-time-budget=10000", extra, mode, url)
  out <- suppressWarnings(system2(chromiumPath(), shQuote(args), stdout = TRUE, stderr = err,
                                  timeout = 120))
  list(stdout = out, stderr = readLines(err, warn = FALSE))
}

fileUrl <- function(path) paste0("file://", normalizePath(path, winslash = "/"))

# The console messages a run logged (Chromium logs every level as INFO).
consoleLines <- function(run) grep(":CONSOLE", run$stderr, value = TRUE, fixed = TRUE)
