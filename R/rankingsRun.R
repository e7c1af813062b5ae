# Running the rankings' tables: in this session, or on the workers of a
# BiocParallel back-end.

# For back-ends other than socket and fork workers, the rankings are cut
# into one chunk per worker, each with its rankings' statistics and the sets
# of their gene universes only, so that every worker receives the sets once
# whatever the back-end's task settings.
runRankings <- function(jobs, sets, settings, BPPARAM) {
  if (is.null(BPPARAM) || inherits(BPPARAM, "SerialParam")) {
    chunks <- rankingChunks(jobs, sets, 1L)
    return(unlist(lapply(chunks, runRankingChunk, settings = settings), recursive = FALSE))
  }
  if (inherits(BPPARAM, "SnowParam")) {
    done <- runOnCluster(jobs, sets, settings, BPPARAM)
    if (!is.null(done)) return(done)
  }
  chunks <- rankingChunks(jobs, sets, BiocParallel::bpnworkers(BPPARAM))
  done <- BiocParallel::bptry(BiocParallel::bplapply(chunks, runRankingChunk, settings = settings,
                                                     BPPARAM = BPPARAM))
  lost <- which(!BiocParallel::bpok(done))
  if (length(lost) > 0) abortLostRankings(chunks[[lost[1]]]$jobs, conditionMessage(done[[lost[1]]]))
  unlist(done, recursive = FALSE)
}

abortLostRankings <- function(jobs, why) {
  ids <- vapply(jobs, `[[`, "", "id")
  # BiocParallel puts its own step in front of what the connection said.
  why <- gsub("\\s+", " ", sub("^'\\.(recv|send)\\(\\)' data failed:\\s*", "", why))
  abortQuillmore(sprintf("the worker running %s %s failed: %s", plural(length(ids), "ranking"),
                         listFew(ids), trimws(why)), "worker")
}

# The rankings on the socket or fork workers of a SnowParam or
# MulticoreParam, sent one at a time to whichever worker is free, longest
# first, so that no worker idles while another still holds several; each
# worker receives the sets of a gene universe once, with its first ranking
# of that universe. The rankings are sent and collected here rather than by
# bplapply(): waiting for the workers in 0.1 s steps lets an interrupt or a
# time limit stop the call at once, where bplapply() would first wait for
# every task it sent. A call that ends early (interrupt, time limit, failed
# worker) ends the workers of the back-end on this machine, and stops the
# back-end: a worker still busy with a ranking could serve no other call.
# NULL for workers that are not reached through sockets.
runOnCluster <- function(jobs, sets, settings, BPPARAM) {
  started <- !BiocParallel::bpisup(BPPARAM)
  finished <- FALSE
  local <- integer()
  # Taken now, not loaded while unwinding from a time limit.
  kill <- tools::pskill
  term <- tools::SIGTERM
  # Set before the workers start, so that an interrupt while they start
  # stops them too.
  on.exit(if (started || !finished) {
    # Stopped first, while its workers can still be told goodbye, so that
    # the back-end is down; a worker that is gone makes that fail to write.
    tryCatch(BiocParallel::bpstop(BPPARAM), error = function(e) NULL)
    if (!finished && length(local) > 0) kill(local, term)
  })
  if (started) BiocParallel::bpstart(BPPARAM)
  backend <- BiocParallel::bpbackend(BPPARAM)
  # Workers without a socket of their own (MPI) are left to bplapply().
  if (!all(vapply(backend, function(node) is.list(node) && inherits(node$con, "sockconn"), NA))) {
    finished <- TRUE
    return(NULL)
  }
  local <- localWorkers(backend)
  call <- sprintf("%d-%.0f", Sys.getpid(), as.numeric(Sys.time()) * 1e6)
  # Serialised once here, not once per worker; a raw vector crosses a
  # connection in one piece, where a list of character vectors goes string
  # by string.
  packed <- lapply(sets, serialize, connection = NULL)
  # What the loop and send() share: the rankings not yet sent, longest
  # first; the ranking each worker holds; the universes each has; when each
  # ranking was sent.
  run <- new.env(parent = emptyenv())
  run$queue <- order(-lengths(lapply(jobs, `[[`, "stats")))
  run$held <- rep(NA_integer_, length(backend))
  run$has <- replicate(length(backend), integer(), simplify = FALSE)
  run$sent <- rep(NA_real_, length(jobs))
  send <- function(node) {
    j <- run$queue[1]
    run$queue <- run$queue[-1]
    universe <- jobs[[j]]$universe
    given <- if (!universe %in% run$has[[node]]) packed[[universe]]
    task <- workerTask(j, runWorkerRanking, list(job = jobs[[j]], call = call, sets = given,
                                                 settings = settings))
    run$held[node] <- j
    # Writing to a worker that is gone raises SIGPIPE's error.
    tryCatch(BiocParallel::.send_to(backend, node, task),
             error = function(e) abortLostRankings(jobs[j], conditionMessage(e)))
    run$has[[node]] <- union(run$has[[node]], universe)
    run$sent[j] <- Sys.time()
  }
  lastRun$called <- Sys.time()
  for (node in seq_len(min(length(backend), length(jobs)))) send(node)
  done <- vector("list", length(jobs))
  while (any(!is.na(run$held))) {
    busy <- which(!is.na(run$held))
    for (node in busy[socketSelect(lapply(backend[busy], `[[`, "con"), timeout = 0.1)]) {
      j <- run$held[node]
      reply <- BiocParallel::.recv(backend[[node]])
      if (inherits(reply, "error")) abortLostRankings(jobs[j], conditionMessage(reply))
      if (!isTRUE(reply$success))
        abortLostRankings(jobs[j], conditionMessage(reply$value[[1]]))
      run$held[node] <- NA_integer_
      # The worker's next ranking first, then this one's table read.
      if (length(run$queue) > 0) send(node)
      done[[j]] <- unserialize(reply$value[[1]])
      done[[j]]$table <- unpackTable(done[[j]]$table, jobs[[j]]$stats)
    }
  }
  finished <- TRUE
  lastRun$sent <- run$sent
  done
}

# The sets of the universes a worker has been given, for the call that gave
# them; a new call's first ranking drops those of the one before.
workerSets <- new.env(parent = emptyenv())

# One ranking on a worker of runOnCluster(). A fork worker inherits the time
# limit of the session it was forked from; that limit is the caller's to
# watch, so that the call ends with the limit's own error.
runWorkerRanking <- function(job, call, sets, settings) {
  setTimeLimit()
  if (!identical(workerSets$call, call)) {
    rm(list = ls(workerSets, all.names = TRUE), envir = workerSets)
    workerSets$call <- call
  }
  key <- as.character(job$universe)
  if (!is.null(sets)) assign(key, unserialize(sets), envir = workerSets)
  result <- runRanking(job, get(key, envir = workerSets), settings)
  result$table <- packTable(result$table, names(job$stats))
  # In a list: BiocParallel looks at each element of what a task returns.
  list(serialize(result, NULL))
}

# A table's gene IDs as positions among the ranking's genes, which the
# caller holds already: reading a string back costs a look-up in R's string
# cache, which made reading the tables the caller's main work. The sorted
# statistics become their order, each list column of IDs its positions and
# lengths; unpackTable() gives the identical table back.
packTable <- function(table, genes) {
  if (is.null(table)) return(NULL)
  sorted <- attr(table, "stats")
  order <- match(names(sorted), genes)
  if (!anyNA(order)) attr(table, "stats") <- structure(list(order = order),
                                                       class = "quillmore_packed")
  kind <- oldClass(table)
  columns <- idListColumns(table)
  oldClass(table) <- NULL  # columns of another length
  for (j in columns) {
    column <- table[[j]]
    if (!all(vapply(column, is.character, NA))) next
    at <- match(unlist(column, use.names = FALSE), genes)
    if (anyNA(at) || !is.null(names(column)) ||
        any(vapply(column, function(ids) !is.null(attributes(ids)), NA))) next
    table[[j]] <- structure(list(at = at, size = lengths(column),
                                 attributes = attributes(column)), class = "quillmore_packed")
  }
  oldClass(table) <- kind
  table
}

unpackTable <- function(table, stats) {
  if (is.null(table)) return(NULL)
  genes <- names(stats)
  if (inherits(attr(table, "stats"), "quillmore_packed"))
    attr(table, "stats") <- stats[attr(table, "stats")$order]
  kind <- oldClass(table)
  oldClass(table) <- NULL
  for (j in seq_along(table)) {
    column <- table[[j]]
    if (!inherits(column, "quillmore_packed")) next
    ids <- engineCall("qmSplitByCounts", genes[column$at], column$size)
    attributes(ids) <- column$attributes
    table[[j]] <- ids
  }
  oldClass(table) <- kind
  table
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
# error of this package it gave kept for the caller instead of shown here.
# Other conditions go on: an interrupt or a time limit stops the whole run,
# not the ranking.
runRanking <- function(job, sets, settings) {
  kept <- new.env(parent = emptyenv())  # what the handlers keep
  kept$messages <- kept$warnings <- character()
  start <- Sys.time()
  withCallingHandlers(
    table <- tryCatch(rankingTable(job, sets, settings), quillmore_error = function(e) {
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
       warnings = kept$warnings, pid = Sys.getpid(), time = c(start, Sys.time()))
}

# `settings` are the request's pipelineSettings() with the members given per
# set (`setSize`), as the sets here are cut down to the ranking's universe.
rankingTable <- function(job, sets, settings) {
  run <- function() runPipeline(job$stats, sets, settings, settings$setSize)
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

# Which process ran each ranking of the last many-rankings call, from when
# to when (seconds since the epoch): quillmore:::lastRun$timeline, for the
# benchmarks' per-worker time lines.
lastRun <- new.env(parent = emptyenv())

keepTimeline <- function(results) {
  time <- vapply(results, function(r) as.numeric(r$time), c(0, 0))
  lastRun$timeline <- data.frame(ranking = vapply(results, `[[`, "", "id"),
                                 pid = vapply(results, `[[`, 0L, "pid"),
                                 start = time[1, ], end = time[2, ])
}
