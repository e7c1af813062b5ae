# Many rankings in one enrichmentTable() call. Small fixtures: 3 rankings of
# 300 genes, 5 sets, few permutations and no multilevel runs (eps = 1),
# except where the multilevel tails are what is tested.
manyFixture <- function() {
  set.seed(11)
  genes <- sprintf("g%03d", 1:300)
  m <- matrix(round(rnorm(900), 3), 300, 3, dimnames = list(genes, c("a", "b", "c")))
  m[1:40, "b"] <- NA  # ranking b lacks 40 genes
  sets <- setNames(lapply(c(12, 20, 30, 45, 60), function(k) sample(genes, k)),
                   paste0("S", 1:5))
  sets$S1 <- c(sets$S1, "not-a-gene", NA)
  list(m = m, sets = sets)
}
fx <- manyFixture()
manyArgs <- list(minSize = 5, nperm = 300, eps = 1)

columnsOf <- function(table) setNames(lapply(names(table), function(n) table[[n]]), names(table))

rowsOf <- function(many, id) {
  rows <- many[many$ranking == id, ]
  columnsOf(rows)[-1]
}

test_that("each ranking's rows are those of a call with it alone under its derived seed", {
  many <- do.call(enrichmentTable, c(list(fx$m, fx$sets), manyArgs))
  expect_s3_class(many, c("quillmore_rankings", "quillmore_table", "data.frame"))
  expect_identical(names(many)[1], "ranking")
  expect_identical(unique(many$ranking), c("a", "b", "c"))
  seeds <- attr(many, "seeds")
  for (id in colnames(fx$m)) {
    stats <- fx$m[!is.na(fx$m[, id]), id]
    # The engine's seeds come from the ranking's seed, and R's stream is
    # neither read nor moved.
    set.seed(99)
    before <- .Random.seed
    one <- quillmore:::withEngineSeed(seeds[[id]],
                                      do.call(enrichmentTable, c(list(stats, fx$sets), manyArgs)))
    expect_identical(.Random.seed, before)
    expect_identical(rowsOf(many, id), columnsOf(one))
    expect_identical(attr(many, "memberRanks")[[id]], attr(one, "memberRanks"))
    expect_identical(attr(many, "n")[[id]], length(stats))
  }
})

test_that("a ranking's rows do not depend on its position or companions, and the caller's stream moves by one draw", {
  run <- function(stats) {
    set.seed(5)
    table <- do.call(enrichmentTable, c(list(stats, fx$sets), manyArgs))
    list(table = table, after = runif(1))
  }
  all <- run(fx$m)
  alone <- run(fx$m[, "c", drop = FALSE])
  moved <- run(fx$m[, c("c", "b", "a")])
  asList <- run(lapply(c(b = "b", c = "c"), function(id) fx$m[!is.na(fx$m[, id]), id]))
  for (other in list(alone, moved, asList)) {
    expect_identical(rowsOf(other$table, "c"), rowsOf(all$table, "c"))
    expect_identical(attr(other$table, "seeds")[["c"]], attr(all$table, "seeds")[["c"]])
  }
  expect_identical(rowsOf(asList$table, "b"), rowsOf(all$table, "b"))
  set.seed(5)
  expect_identical(all$after, runif(2)[2])
  # Without permutations nothing is drawn.
  set.seed(5)
  enrichmentTable(fx$m, fx$sets, minSize = 5, nperm = 0)
  expect_identical(runif(1), { set.seed(5); runif(1) })
})

test_that("the seeds are FNV-1a hashes of the draw and the name", {
  # Published FNV-1a 32-bit test values.
  expect_identical(quillmore:::fnv1a32(charToRaw("")), 2166136261)
  expect_identical(quillmore:::fnv1a32(charToRaw("a")), 3826002220)
  expect_identical(quillmore:::fnv1a32(charToRaw("foobar")), 3214735720)
  # A second transcription in 16-bit halves, for the draw's bytes and a
  # non-ASCII name.
  fnvHalves <- function(bytes) {
    hi <- 0x811c; lo <- 0x9dc5
    for (b in as.integer(bytes)) {
      lo <- bitwXor(lo, b)
      # (hi * 2^16 + lo) * (2^24 + 403) mod 2^32
      loProduct <- lo * 403
      hiPart <- (hi * 403 + (lo %% 256) * 256 + loProduct %/% 65536) %% 65536
      lo <- loProduct %% 65536
      hi <- hiPart
    }
    hi * 65536 + lo
  }
  draw <- 3000000000
  name <- "\u03b1-24h"
  bytes <- c(as.raw(c(0x00, 0x5e, 0xd0, 0xb2)), charToRaw(enc2utf8(name)))
  expect_identical(draw, sum(as.integer(bytes[1:4]) * 256^(0:3)))
  expect_identical(quillmore:::rankingSeeds(draw, name),
                   setNames(as.integer(fnvHalves(bytes) %% 2^31), name))
})

test_that("a matrix, a list and a long table of the same rankings give the same table", {
  set.seed(3)
  fromMatrix <- do.call(enrichmentTable, c(list(fx$m, fx$sets), manyArgs))
  list3 <- lapply(setNames(nm = colnames(fx$m)), function(id) fx$m[, id])
  set.seed(3)
  fromList <- do.call(enrichmentTable, c(list(list3, fx$sets), manyArgs))
  long <- data.frame(cluster = rep(colnames(fx$m), each = 300),
                     gene = rep(rownames(fx$m), 3), avg_log2FC = c(fx$m))
  set.seed(3)
  fromLong <- do.call(enrichmentTable, c(list(long, fx$sets), manyArgs))
  # No known column names: ranking, gene, then the first numeric column.
  unnamed <- data.frame(x = factor(long$cluster), y = long$gene, z = long$avg_log2FC)
  set.seed(3)
  byPosition <- do.call(enrichmentTable, c(list(unnamed, fx$sets), manyArgs))
  expect_identical(columnsOf(fromList), columnsOf(fromMatrix))
  expect_identical(columnsOf(fromLong), columnsOf(fromMatrix))
  expect_identical(columnsOf(byPosition), columnsOf(fromMatrix))
})

test_that("the sets are matched once per distinct gene universe", {
  rankings <- lapply(setNames(nm = colnames(fx$m)), function(id) fx$m[!is.na(fx$m[, id]), id])
  # Same genes in another order: the same universe.
  rankings <- c(rankings, list(d = rankings$a, e = rev(rankings$b)))
  universes <- quillmore:::setsPerUniverse(fx$sets, rankings)
  expect_identical(universes$of, c(1L, 2L, 1L, 1L, 2L))
  expect_length(universes$sets, 2)
  expect_identical(universes$sets[[2]]$S2, sort(intersect(fx$sets$S2, names(rankings$b))))
  expect_identical(universes$setSize, setNames(lengths(lapply(fx$sets, function(s)
    unique(s[!is.na(s)]))), names(fx$sets)))
})

test_that("each worker gets one chunk: its own rankings and only their universes' sets", {
  jobs <- lapply(1:7, function(i) list(id = letters[i], universe = c(1L, 1L, 2L, 1L, 3L, 3L, 3L)[i]))
  sets <- list("sets of 1", "sets of 2", "sets of 3")
  chunks <- quillmore:::rankingChunks(jobs, sets, 3)
  ids <- lapply(chunks, function(chunk) vapply(chunk$jobs, `[[`, "", "id"))
  expect_identical(ids, list(c("a", "b"), c("c", "d"), c("e", "f", "g")))
  expect_identical(lapply(chunks, `[[`, "sets"),
                   list(list("1" = "sets of 1"), list("2" = "sets of 2", "1" = "sets of 1"),
                        list("3" = "sets of 3")))
  expect_length(quillmore:::rankingChunks(jobs[1:2], sets, 8), 2)
})

test_that("BH runs within each ranking by default, over all rows on request", {
  set.seed(2)
  within <- do.call(enrichmentTable, c(list(fx$m, fx$sets), manyArgs))
  set.seed(2)
  pooled <- do.call(enrichmentTable, c(list(fx$m, fx$sets, padjust = "all"), manyArgs))
  expect_identical(pooled$pval, within$pval)
  expect_identical(pooled$padj, p.adjust(within$pval, "BH"))
  expect_identical(within$padj, unname(unlist(tapply(within$pval, factor(within$ranking,
    unique(within$ranking)), p.adjust, method = "BH"))))
  expect_identical(attr(pooled, "padjust"), "all")
})

test_that("results are identical on SerialParam, MulticoreParam(2) and SnowParam(2)", {
  skip_if_not_installed("BiocParallel")
  m <- cbind(fx$m, d = fx$m[, "a"] * 2, e = -fx$m[, "c"])
  run <- function(BPPARAM) {
    set.seed(7)
    do.call(enrichmentTable, c(list(m, fx$sets, BPPARAM = BPPARAM, threads = 2), manyArgs))
  }
  serial <- run(NULL)
  backends <- list(BiocParallel::SerialParam(), BiocParallel::SnowParam(2))
  if (.Platform$OS.type != "windows") backends <- c(backends, BiocParallel::MulticoreParam(2))
  for (backend in backends) expect_identical(run(backend), serial)
  # An error on the workers names the rankings it came from (arguments are
  # checked once, before any worker starts).
  expect_error(enrichmentTable(m, list(absent = c("x1", "x2")), nperm = 0,
                               BPPARAM = BiocParallel::SnowParam(2)),
               "^in rankings 'a', 'b', 'c', 'd', 'e': none of the 1 set has a member",
               class = "quillmore_error_empty_set")
  expect_error(enrichmentTable(m, fx$sets, maxSize = "big", nperm = 0,
                               BPPARAM = BiocParallel::SnowParam(2)),
               "^'maxSize' must be a single number", class = "quillmore_error_type")
})

test_that("bad rankings get errors and messages naming them", {
  m <- fx$m
  noColumns <- m
  colnames(noColumns) <- NULL
  twice <- m
  colnames(twice) <- c("a", "b", "a")
  blank <- m
  colnames(blank)[2] <- ""
  infinite <- m
  infinite[5, "c"] <- Inf
  cases <- list(
    list(noColumns, "matrix without column names", "names"),
    list(list(m[, 1], m[, 2]), "list without names", "names"),
    list(twice, "1 duplicated ranking name: 'a'", "names"),
    list(blank, "1 ranking without a name; the first is number 2", "names"),
    list(infinite, "in ranking 'c': 'stats' has 1 NA, NaN or infinite value; the first is for 'g005'",
         "value"),
    list(list(a = m[, 1], b = letters), "ranking 'b' of 'stats' must be a named numeric vector",
         "type"),
    list(data.frame(ranking = c("a", NA), gene = c("x", "y"), t = 1:2),
         "column 'ranking' of 'stats' \\(ranking names\\) has 1 NA or empty value; the first is row 2",
         "names"),
    list(cbind(a = c(x = NA_real_, y = NA_real_)), "none of the 1 ranking", "empty_set")
  )
  for (case in cases)
    expect_error(suppressMessages(enrichmentTable(case[[1]], fx$sets, nperm = 0)), case[[2]],
                 class = paste0("quillmore_error_", case[[3]]))
  m[, "b"] <- NA
  expect_message(table <- enrichmentTable(m, fx$sets, minSize = 5, nperm = 0),
                 "left out 1 ranking without any statistic \\(all NA\\): 'b'")
  expect_identical(unique(table$ranking), c("a", "c"))
  small <- list(a = fx$m[, "a"], tiny = fx$m[1:3, "c"])
  expect_message(table <- enrichmentTable(small, fx$sets, minSize = 5, nperm = 0),
                 "fewer genes than 'minSize' \\(5\\): tiny \\(3\\)")
  expect_identical(unique(table$ranking), "a")
  expect_error(enrichmentTable(fx$m, fx$sets, padjust = "none"), "'padjust' must be",
               class = "quillmore_error_value")
  expect_error(enrichmentTable(fx$m, fx$sets, BPPARAM = 2), "'BPPARAM' must be NULL",
               class = "quillmore_error_type")
})

test_that("the tables' messages are given once, with the rankings that gave them", {
  expect_message(enrichmentTable(fx$m, fx$sets, minSize = 15, nperm = 0),
                 "^in rankings 'a', 'b', 'c': left out 1 of 5 sets")
})

test_that("BPPARAM = NULL runs on the registered back-end once BiocParallel is loaded", {
  skip_if_not_installed("BiocParallel")
  skip_on_os("windows")
  m <- cbind(fx$m, d = fx$m[, "a"] * 2, e = -fx$m[, "c"])
  run <- function() {
    set.seed(7)
    do.call(enrichmentTable, c(list(m, fx$sets), manyArgs))
  }
  # Not loaded, or a serial or one-worker back-end registered: this session.
  expect_null(quillmore:::rankingsBackend(NULL, loaded = FALSE))
  old <- BiocParallel::bpparam()
  on.exit(BiocParallel::register(old), add = TRUE)
  BiocParallel::register(BiocParallel::SerialParam())
  expect_null(quillmore:::rankingsBackend(NULL))
  serial <- run()
  # The back-end runRankings() is given, seen by a tracer.
  used <- new.env()
  suppressMessages(trace("runRankings", where = asNamespace("quillmore"), print = FALSE,
                         tracer = bquote(assign("backend", BPPARAM, envir = .(used)))))
  on.exit(suppressMessages(untrace("runRankings", where = asNamespace("quillmore"))),
          add = TRUE, after = FALSE)
  BiocParallel::register(BiocParallel::MulticoreParam(2))
  expect_identical(run(), serial)
  expect_s4_class(used$backend, "MulticoreParam")
  expect_identical(BiocParallel::bpnworkers(used$backend), 2L)
  expect_false(BiocParallel::bpisup(used$backend))  # started and stopped by the call
  # A back-end given is used as it is, whatever is registered.
  expect_identical(suppressWarnings({
    set.seed(7)
    do.call(enrichmentTable, c(list(m, fx$sets, BPPARAM = BiocParallel::SerialParam()), manyArgs))
  }), serial)
  expect_s4_class(used$backend, "SerialParam")
})

test_that("a factor ranking column orders the rankings by its levels, characters by appearance", {
  skip_if_not_installed("dplyr")
  long <- data.frame(cluster = rep(colnames(fx$m), each = 300), gene = rep(rownames(fx$m), 3),
                     avg_log2FC = as.vector(fx$m))
  set.seed(3)
  scrambled <- dplyr::arrange(long[sample(nrow(long)), ], dplyr::desc(avg_log2FC))
  appearance <- unique(scrambled$cluster[!is.na(scrambled$avg_log2FC)])
  expect_false(identical(appearance, c("a", "b", "c")))
  run <- function(stats) {
    set.seed(5)
    suppressMessages(do.call(enrichmentTable, c(list(stats, fx$sets), manyArgs)))
  }
  byAppearance <- run(scrambled)
  expect_identical(unique(byAppearance$ranking), appearance)
  levelled <- scrambled
  levelled$cluster <- factor(levelled$cluster, levels = c("unused", "c", "a", "b"))
  byLevels <- run(levelled)
  expect_identical(unique(byLevels$ranking), c("c", "a", "b"))
  expect_identical(names(attr(byLevels, "seeds")), c("c", "a", "b"))
  # The same rows for each ranking, wherever it comes.
  for (id in c("a", "b", "c")) expect_identical(rowsOf(byLevels, id), rowsOf(byAppearance, id))
  sorted <- dplyr::arrange(levelled, gene, dplyr::desc(as.character(cluster)))
  expect_identical(unique(as.character(sorted$cluster)), c("c", "b", "a"))
  expect_identical(unique(run(sorted)$ranking), c("c", "a", "b"))
})

# Stopping a run of many rankings. Four rankings of about 5 s each (two per
# worker), so that a stop that waited for the workers would take seconds.
stopFixture <- function() {
  set.seed(1)
  genes <- sprintf("G%04d", 1:5000)
  list(m = matrix(rnorm(20000), 5000, 4, dimnames = list(genes, paste0("r", 1:4))),
       sets = setNames(lapply(1:300, function(i) sample(genes, sample(15:300, 1))),
                       sprintf("S%03d", 1:300)))
}
longRun <- function(fx, BPPARAM) {
  enrichmentTable(fx$m, fx$sets, nperm = 200000, eps = 1, BPPARAM = BPPARAM)
}
stopBackends <- function() {
  backends <- list(serial = quote(NULL), snow = quote(BiocParallel::SnowParam(2)))
  if (.Platform$OS.type != "windows")
    backends$multicore <- quote(BiocParallel::MulticoreParam(2))
  backends
}
# A back-end started by the caller, not by the call.
startedSnow <- quote(BiocParallel::bpstart(BiocParallel::SnowParam(2)))

test_that("an interrupt stops a many-rankings run and the workers it started within a second", {
  skip_on_os("windows")  # signals
  skip_if_not_installed("BiocParallel")
  dir <- tempfile("interrupt")
  dir.create(dir)
  backends <- c(stopBackends(), started = startedSnow)
  for (name in names(backends)) {
    tag <- sprintf("%s-%s-%d", basename(dir), name, Sys.getpid())
    files <- file.path(dir, paste0(name, c(".R", ".pid", ".out")))
    writeLines(c(
      sprintf("Sys.setenv(QM_STOP_TAG = %s)", deparse(tag)),
      sprintf("suppressPackageStartupMessages(library(quillmore, lib.loc = %s))",
              deparse(dirname(find.package("quillmore")))),
      sprintf("fx <- (%s)()", paste(deparse(stopFixture), collapse = "\n")),
      sprintf("bp <- %s", deparse(backends[[name]])),
      sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(files[2])),
      sprintf("got <- tryCatch({ (%s)(fx, bp); 'finished' },",
              paste(deparse(longRun), collapse = "\n")),
      "  interrupt = function(i) paste(class(i), collapse = ' '),",
      "  error = function(e) conditionMessage(e))",
      # A back-end the caller started is down, and starts and runs again.
      "up <- !is.null(bp) && BiocParallel::bpisup(bp)",
      "again <- if (!is.null(bp)) { BiocParallel::bpstart(bp); fx$m <- fx$m[1:500, ]",
      "  nrow(enrichmentTable(fx$m, fx$sets, nperm = 100, eps = 1, BPPARAM = bp)) > 0 }",
      sprintf("writeLines(c(got, up, isTRUE(again) || is.null(bp)), %s)", deparse(files[3]))),
      files[1])
    system2(file.path(R.home("bin"), "Rscript"), files[1], wait = FALSE, stdout = FALSE,
            stderr = FALSE, env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
    deadline <- Sys.time() + 20
    while (!file.exists(files[2]) && Sys.time() < deadline) Sys.sleep(0.05)
    Sys.sleep(2.5)  # past loading and starting the workers: the rankings run
    tools::pskill(as.integer(readLines(files[2])), tools::SIGINT)
    sent <- Sys.time()
    while (!file.exists(files[3]) && Sys.time() < deadline) Sys.sleep(0.02)
    took <- as.numeric(Sys.time() - sent, units = "secs")
    Sys.sleep(0.5)  # the back-end started again and used
    expect_identical(readLines(files[3]), c("interrupt condition", "FALSE", "TRUE"), info = name)
    expect_lt(took, 1)
    # The workers the call started, found by the tag in their environment.
    Sys.sleep(0.3)
    tagged <- Filter(function(pid) {
      env <- tryCatch(suppressWarnings(readBin(file.path("/proc", pid, "environ"), "raw", 1e6)),
                      error = function(e) raw())
      length(env) > 0 && grepl(tag, rawToChar(env[env != as.raw(0)]), fixed = TRUE) &&
        !grepl("^Z", sub(".*\\) ", "", suppressWarnings(readLines(file.path("/proc", pid, "stat")))))
    }, list.files("/proc", pattern = "^[0-9]+$"))
    expect_length(tagged, 0)
  }
})

test_that("an elapsed time limit stops a many-rankings run on every back-end", {
  skip_if_not_installed("BiocParallel")
  fx <- stopFixture()
  on.exit(setTimeLimit())
  for (name in names(stopBackends())) {
    BPPARAM <- eval(stopBackends()[[name]])
    start <- Sys.time()
    err <- tryCatch({
      setTimeLimit(elapsed = 1.5, transient = TRUE)
      longRun(fx, BPPARAM)
    }, error = identity)
    setTimeLimit()
    took <- as.numeric(Sys.time() - start, units = "secs")
    expect_match(conditionMessage(err), "reached elapsed time limit", info = name)
    expect_false(inherits(err, "quillmore_error"))
    expect_lt(took, 3)
  }
})

test_that("a worker that dies gives an error naming its rankings", {
  skip_on_os("windows")
  skip_if_not_installed("BiocParallel")
  fx <- stopFixture()
  BPPARAM <- BiocParallel::SnowParam(2)
  BiocParallel::bpstart(BPPARAM)
  on.exit(if (BiocParallel::bpisup(BPPARAM)) try(BiocParallel::bpstop(BPPARAM), silent = TRUE))
  pids <- quillmore:::localWorkers(BiocParallel::bpbackend(BPPARAM))
  system(sprintf("(sleep 1.5; kill -9 %d) &", pids[2]))
  start <- Sys.time()
  expect_error(longRun(fx, BPPARAM),
               "^the worker running ranking 'r2' failed: error reading from connection",
               class = "quillmore_error_worker")
  expect_lt(as.numeric(Sys.time() - start, units = "secs"), 3)
  # Gone already: the chunk cannot be sent.
  BPPARAM <- BiocParallel::SnowParam(2)
  BiocParallel::bpstart(BPPARAM)
  pids <- quillmore:::localWorkers(BiocParallel::bpbackend(BPPARAM))
  tools::pskill(pids[1], 9)
  Sys.sleep(0.3)
  expect_error(longRun(fx, BPPARAM), "^the worker running ranking 'r1' failed",
               class = "quillmore_error_worker")
  tools::pskill(pids[2], 9)
})

test_that("a worker keeps a universe's sets for the call that sent them, and tables travel packed", {
  q <- asNamespace("quillmore")
  stats <- fx$m[, "a"]
  sets <- q$setsPerUniverse(q$asGeneSets(fx$sets), list(a = stats))$sets[[1]]
  job <- list(id = "a", stats = stats, universe = 1L, seed = 5L)
  args <- q$pipelineSettings(manyArgs$minSize, Inf,
                             q$checkSignificanceArgs(manyArgs$nperm, "both", 1L, manyArgs$eps), 1)
  first <- q$runWorkerRanking(job, "call-1", serialize(sets, NULL), args)
  again <- q$runWorkerRanking(job, "call-1", NULL, args)
  result <- unserialize(first[[1]])
  expect_identical(unserialize(again[[1]])$table, result$table)
  expect_error(q$runWorkerRanking(job, "call-2", NULL, args), "not found")
  expect_s3_class(attr(result$table, "stats"), "quillmore_packed")
  expect_identical(q$unpackTable(result$table, stats), q$runRanking(job, sets, args)$table)
})
