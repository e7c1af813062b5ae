# Running the rankings' tables: in this session, or on the workers of a
# BiocParallel back-end.

# The rankings are cut into one chunk per worker, each with its rankings'
# statistics and the sets of their gene universes only, so that every worker
# receives the sets once whatever the back-end's task settings.
runRankings <- function(jobs, sets, settings, BPPARAM) {
  workers <- if (is.null(BPPARAM)) 1L else BiocParallel::bpnworkers(BPPARAM)
  chunks <- rankingChunks(jobs, sets, workers)
  if (is.null(BPPARAM)) return(unlist(lapply(chunks, runRankingChunk, settings = settings),
                                      recursive = FALSE))
  # A back-end started here is stopped here. Stopping only asks the workers to
  # quit once their task is done, so when the run ends early (an interrupt, an
  # error) the workers it started on this machine are ended at once.
  if (!BiocParallel::bpisup(BPPARAM)) {
    BiocParallel::bpstart(BPPARAM)
    on.exit(BiocParallel::bpstop(BPPARAM), add = TRUE)
    local <- localWorkers(BPPARAM)
    on.exit(if (!finished) endWorkers(local), add = TRUE, after = FALSE)
  }
  finished <- FALSE
  done <- BiocParallel::bptry(BiocParallel::bplapply(chunks, runRankingChunk,
                                                     settings = settings, BPPARAM = BPPARAM))
  finished <- TRUE
  lost <- which(!BiocParallel::bpok(done))
  if (length(lost) > 0) {
    ids <- vapply(chunks[[lost[1]]]$jobs, `[[`, "", "id")
    abortQuillmore(sprintf("the worker running %s %s failed: %s", plural(length(ids), "ranking"),
                           listFew(ids), conditionMessage(done[[lost[1]]])), "worker")
  }
  unlist(done, recursive = FALSE)
}

# Consecutive rankings in `workers` chunks of nearly equal counts, each with
# the sets of the universes its rankings use, named by universe number.
rankingChunks <- function(jobs, sets, workers) {
  count <- min(workers, length(jobs))
  chunkOf <- ceiling(seq_along(jobs) * count / length(jobs))
  lapply(unname(split(jobs, chunkOf)), function(chunkJobs) {
    used <- unique(vapply(chunkJobs, `[[`, 0L, "universe"))
    list(jobs = chunkJobs, sets = stats::setNames(sets[used], used))
  })
}

runRankingChunk <- function(chunk, settings) {
  lapply(chunk$jobs, function(job) runRanking(job, chunk$sets[[as.character(job$universe)]],
                                              settings))
}

# One ranking's table under its own seed, with the messages, warnings and
# error it gave kept for the caller instead of shown here.
runRanking <- function(job, sets, settings) {
  kept <- new.env(parent = emptyenv())  # what the handlers keep
  kept$messages <- kept$warnings <- character()
  withCallingHandlers(
    table <- tryCatch(rankingTable(job, sets, settings), error = function(e) {
      kept$error <- e
      NULL
    }),
    message = function(m) {
      kept$messages <- c(kept$messages, sub("\n$", "", conditionMessage(m)))
      invokeRestart("muffleMessage")
    },
    warning = function(w) {
      kept$warnings <- c(kept$warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  list(id = job$id, table = table, error = kept$error, messages = kept$messages,
       warnings = kept$warnings)
}

# `settings` are the request's pipelineSettings() with the members given per
# set (`setSize`), as the sets here are cut down to the ranking's universe.
rankingTable <- function(job, sets, settings) {
  run <- function() runPipeline(job$stats, sets, settings, settings$setSize)
  if (is.na(job$seed)) run() else withEngineSeed(job$seed, run())
}

# The process IDs of the workers of a socket or fork back-end that run on
# this machine (one task per worker); none for other back-ends.
localWorkers <- function(BPPARAM) {
  if (!inherits(BPPARAM, "SnowParam")) return(integer())
  host <- Sys.info()[["nodename"]]
  ids <- BiocParallel::bplapply(seq_len(BiocParallel::bpnworkers(BPPARAM)), function(i)
    c(host = Sys.info()[["nodename"]], pid = Sys.getpid()), BPPARAM = BPPARAM)
  ids <- do.call(rbind, ids)
  as.integer(ids[ids[, "host"] == host, "pid"])
}

endWorkers <- function(pids) {
  if (length(pids) > 0) tools::pskill(pids, tools::SIGTERM)
}
