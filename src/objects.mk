# The source lists of both shared objects, included by Makevars and
# Makevars.win: the one place to edit when a source file is added, removed
# or renamed. Plain POSIX make (macros and one rule, no GNU extensions).

# quillmore: the running-sum kernels, their exported forwarders and getEs.
KERNELS = absolute.o cumsum.o hits.o misses.o
CORE_OBJECTS = $(KERNELS) exports.o get_es.o

# quillmorestats: the engine, linked with the same kernel objects.
ENGINE_OBJECTS = quillmorestats/checks.o quillmorestats/init.o \
  quillmorestats/match_sets_call.o \
  quillmorestats/parallel.o quillmorestats/score_at_members.o \
  quillmorestats/score_sets_call.o quillmorestats/null_prefix.o \
  quillmorestats/permute_sets.o quillmorestats/permute_sets_call.o \
  quillmorestats/multilevel.o quillmorestats/multilevel_swap.o \
  quillmorestats/multilevel_call.o

# Headers and included sources of the engine: a change to any of them
# rebuilds every engine object.
ENGINE_HEADERS = quillmorestats/engine.h quillmorestats/checks.h \
  quillmorestats/parallel.h quillmorestats/rng.h quillmorestats/null.h \
  quillmorestats/null_kernel.inc quillmorestats/simd_variants.inc \
  quillmorestats/simd_build.inc quillmorestats/multilevel.h \
  quillmorestats/multilevel_kernel.inc quillmore.h

$(ENGINE_OBJECTS): $(ENGINE_HEADERS)
