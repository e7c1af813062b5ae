# A stand-in for the make rules R on Windows adds to src/Makevars.win
# (R_HOME/etc/x64/Makeconf and share/make/winshlib.mk), so that the
# package's DLLs can be cross-built here with Debian's mingw-w64 compiler:
#   make -f Makevars.win -f win-shlib.mk SHLIB=quillmore.dll \
#     R_INCLUDE=... RWIN_INCLUDE=... RWIN_LIB=...
# Only what the package's build uses. R_INCLUDE is R's headers (the same
# files on every platform but Rconfig.h, which RWIN_INCLUDE replaces by
# Windows' settings); RWIN_LIB holds an import library libR.a for R.dll.
CXX = x86_64-w64-mingw32-g++-posix
NM = x86_64-w64-mingw32-nm
CXXFLAGS = -O2 -Wall -mfpmath=sse -msse2 -mstackrealign
CPPFLAGS = -DNDEBUG -I$(RWIN_INCLUDE) -I$(R_INCLUDE)
SHLIB_CXXLD = $(CXX)
DLLFLAGS = -static-libgcc
LIBR = -L$(RWIN_LIB) -lR

.SUFFIXES:
.SUFFIXES: .cpp .o
.cpp.o:
	$(CXX) $(CPPFLAGS) $(PKG_CPPFLAGS) $(CXXFLAGS) $(PKG_CXXFLAGS) -c $< -o $@

# As R does: link with <library>-win.def when the package has one, else
# with a list that exports every global symbol of the objects.
$(SHLIB): $(OBJECTS)
	def=`basename $(SHLIB) .dll`-win.def; \
	  if test ! -f $$def; then def=tmp.def; echo EXPORTS > $$def; \
	    $(NM) $(OBJECTS) | sed -n 's/^[0-9a-f]* [BCDRT] //p' | sort -u >> $$def; fi; \
	  $(SHLIB_CXXLD) -shared $(DLLFLAGS) -o $@ $$def $(OBJECTS) $(PKG_LIBS) $(LIBR); \
	  rm -f tmp.def
