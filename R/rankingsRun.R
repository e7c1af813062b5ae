# Running the rankings' tables: in this session, or on the workers of a
# BiocParallel back-end.

# The rankings are cut into one chunk per worker, each with its rankings'
# statistics and the sets of their gene universes only, so that every worker
# receives the sets once whatever the back-end's task settings.
runRankings <- function(jobs, sets, args, BPPARAM) {
  if (is.null(BPPARAM) || inherits(BPPARAM, "SerialParam")) {
    chunks <- rankingChunks(jobs, sets, 1L)
    return(unlist(lapply(chunks, runRankingChunk, args = args), recursive = FALSE))
  }
  chunks <- rankingChunks(jobs, sets, BiocParallel::bpnworkers(BPPARAM))
  done <- if (inherits(BPPARAM, "SnowParam")) runOnCluster(chunks, args, BPPARAM)
          else BiocParallel::bptry(BiocParallel::bplapply(chunks, runRankingChunk, args = args,
                                                           BPPARAM = BPPARAM))
  lost <- which(!BiocParallel::bpok(done))
  if (length(lost) > 0) abortLostChunk(chunks[[lost[1]]], conditionMessage(done[[lost[1]]]))
  unlist(done, recursive = FALSE)
}

abortLostChunk <- function(chunk, why) {
  ids <- vapply(chunk$jobs, `[[`, "", "id")
  # BiocParallel puts its own step in front of what the connection said.
  why <- gsub("\\s+", " ", sub("^'\\.(recv|send)\\(\\)' data failed:\\s*", "", why))
  abortQuillmore(sprintf("the worker running %s %s failed: %s", plural(length(ids), "ranking"),
                         listFew(ids), trimws(why)), "worker")
}

# The chunks on the socket or fork workers of a SnowParam or MulticoreParam,
# one chunk per worker, sent and collected here rather than by bplapply():
# waiting for the workers in 0.1 s steps lets an interrupt or a time limit
# stop the call at once, where bplapply() would first wait for every task
# it sent. A call that ends early (interrupt, time limit, failed worker) ends
# the workers of the back-end on this machine, and stops the back-end: a
# worker still busy with a chunk could serve no other call.
runOnCluster <- function(chunks, args, BPPARAM) {
  started <- !BiocParallel::bpisup(BPPARAM)
  if (started) BiocParallel::bpstart(BPPARAM)
  finished <- FALSE
  local <- integer()
  # Taken now, not loaded while unwinding from a time limit.
  kill <- tools::pskill
  term <- tools::SIGTERM
  on.exit(if (started || !finished) {
    if (!finished && length(local) > 0) kill(local, term)
    # A worker that is gone makes the goodbye fail to write.
    tryCatch(BiocParallel::bpstop(BPPARAM), error = function(e) NULL)
  })
  backend <- BiocParallel::bpbackend(BPPARAM)
  local <- localWorkers(backend)
  for (i in seq_along(chunks)) {
    task <- workerTask(i, runWorkerChunk, list(chunk = chunks[[i]], args = args))
    # Writing to a worker that is gone raises SIGPIPE's error.
    tryCatch(BiocParallel::.send_to(backend, i, task),
             error = function(e) abortLostChunk(chunks[[i]], conditionMessage(e)))
  }
  done <- vector("list", length(chunks))
  waiting <- seq_along(chunks)
  while (length(waiting) > 0) {
    ready <- waiting[socketSelect(lapply(backend[waiting], `[[`, "con"), timeout = 0.1)]
    for (i in ready) {
      reply <- BiocParallel::.recv(backend[[i]])
      if (inherits(reply, "error")) abortLostChunk(chunks[[i]], conditionMessage(reply))
      if (!isTRUE(reply$success)) abortLostChunk(chunks[[i]], conditionMessage(reply$value[[1]]))
      done[[i]] <- reply$value
      waiting <- setdiff(waiting, i)
    }
  }
  finished <- TRUE
  done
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

# On a worker of runOnCluster(). A fork worker inherits the time limit of
# the session it was forked from; that limit is the caller's to watch, so
# that the call ends with the limit's own error.
runWorkerChunk <- function(chunk, args) {
  setTimeLimit()
  runRankingChunk(chunk, args)
}

runRankingChunk <- function(chunk, args) {
  lapply(chunk$jobs, function(job) runRanking(job, chunk$sets[[as.character(job$universe)]],
                                              args))
}

# One ranking's table under its own seed, with the messages, warnings and
# error of this package it gave kept for the caller instead of shown here.
# Other conditions go on: an interrupt or a time limit stops the whole run,
# not the ranking.
runRanking <- function(job, sets, args) {
  kept <- new.env(parent = emptyenv())  # what the handlers keep
  kept$messages <- kept$warnings <- character()
  withCallingHandlers(
    table <- tryCatch(rankingTable(job, sets, args), quillmore_error = function(e) {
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

rankingTable <- function(job, sets, args) {
  run <- function() {
    table <- enrichmentTable(job$stats, sets, minSize = args$minSize, maxSize = args$maxSize,
                             nperm = args$nperm, tail = args$tail, threads = args$threads,
                             eps = args$eps, weight = args$weight)
    if (!is.null(args$setSize)) table$setSize <- unname(args$setSize[table$set])
    table
  }
  if (is.na(job$seed)) run() else withEngineSeed(job$seed, run())
}

# The process IDs of the workers of a socket or fork back-end that run on
# this machine, asked of each node in turn.
localWorkers <- function(backend) {
  host <- Sys.info()[["nodename"]]
  ask <- function() c(host = Sys.info()[["nodename"]], pid = Sys.getpid())
  ids <- vapply(seq_along(backend), function(i) {
    BiocParallel::.send_to(backend, i, workerTask(i, ask, list()))
    reply <- BiocParallel::.recv(backend[[i]])
    if (inherits(reply, "error") || !isTRUE(reply$success)) return(NA_integer_)
    if (reply$value[["host"]] == host) as.integer(reply$value[["pid"]]) else NA_integer_
  }, 0L)
  ids[!is.na(ids)]
}

# A task in the form the workers of BiocParallel read.
workerTask <- function(tag, fun, args) {
  list(type = "EXEC", data = list(tag = tag, fun = fun, args = args), static.fun = FALSE,
       static.args = NULL)
}
