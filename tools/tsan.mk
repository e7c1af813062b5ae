# Private Makevars for a ThreadSanitizer build of the package (GCC's TSan),
# passed through R_MAKEVARS_USER by tools/run-tests.sh; R runs the threaded
# tests with libtsan preloaded. Any report makes R exit with status 66.
TSAN = -fsanitize=thread -fno-omit-frame-pointer
CFLAGS = -g -O1 $(TSAN)
CXXFLAGS = -g -O1 $(TSAN)
CXX11FLAGS = -g -O1 $(TSAN)
CXX14FLAGS = -g -O1 $(TSAN)
CXX17FLAGS = -g -O1 $(TSAN)
LDFLAGS = $(TSAN)
