# Entry points:
#   make demo    build the example installer, install it under Wine and uninstall it again
#   make test    build everything and run every test
#   make bench   run the benchmarks
#   make install PREFIX=DIR   install lanthorn-build with both installer programs (default /usr/local)
#   make package              the Debian package, in build/package
# Each first installs what is missing on a fresh Debian machine.

JOBS    ?= $(shell nproc)
BUILD   := build
CMAKE   := cmake
CTEST   := ctest --output-on-failure --no-tests=error -j$(JOBS)
NATIVE_FLAGS := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
PREFIX  ?= /usr/local
# The installer programs that the native tree installs and packages
# (cmake/Packaging.cmake): the mingw trees' outputs.
INSTALL_STUBS := -DLANTHORN_INSTALL_STUB_X64=$(CURDIR)/$(BUILD)/win64/lanthorn-stub.exe \
                 -DLANTHORN_INSTALL_STUB_X86=$(CURDIR)/$(BUILD)/win32/lanthorn-stub.exe

.PHONY: all deps native asan win64 win32 stubs install package test test-native test-asan test-win64 fuzz-check fuzz bench demo screenshots docs-pictures clean

all: native win64 win32

deps:
	@sh scripts/install-deps.sh

$(BUILD)/native/Makefile: | deps
	$(CMAKE) -S . -B $(BUILD)/native -DCMAKE_BUILD_TYPE=RelWithDebInfo $(NATIVE_FLAGS) \
	    -DLANTHORN_OUTPUT_DIR=$(CURDIR)/$(BUILD)/bin -DLANTHORN_FUZZ=ON -DLANTHORN_BENCH=ON $(INSTALL_STUBS)

$(BUILD)/asan/Makefile: | deps
	$(CMAKE) -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug $(NATIVE_FLAGS) -DLANTHORN_SANITIZE=ON

$(BUILD)/mingw64/Makefile: | deps
	$(CMAKE) -S . -B $(BUILD)/mingw64 -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-x86_64.cmake -DLANTHORN_OUTPUT_DIR=$(CURDIR)/$(BUILD)/win64

$(BUILD)/mingw32/Makefile: | deps
	$(CMAKE) -S . -B $(BUILD)/mingw32 -DCMAKE_BUILD_TYPE=Release -DLANTHORN_TESTS=OFF \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DLANTHORN_OUTPUT_DIR=$(CURDIR)/$(BUILD)/win32

native: $(BUILD)/native/Makefile
	$(CMAKE) --build $(BUILD)/native -j$(JOBS)
asan: $(BUILD)/asan/Makefile
	$(CMAKE) --build $(BUILD)/asan -j$(JOBS)
win64: $(BUILD)/mingw64/Makefile
	$(CMAKE) --build $(BUILD)/mingw64 -j$(JOBS)
win32: $(BUILD)/mingw32/Makefile
	$(CMAKE) --build $(BUILD)/mingw32 -j$(JOBS)

# The two installer programs alone, without the Windows tests.
stubs: $(BUILD)/mingw64/Makefile $(BUILD)/mingw32/Makefile
	$(CMAKE) --build $(BUILD)/mingw64 -j$(JOBS) --target lanthorn-stub
	$(CMAKE) --build $(BUILD)/mingw32 -j$(JOBS) --target lanthorn-stub

# lanthorn-build, both installer programs, the CMake package, the scripts of
# residue-check and the docs, below PREFIX (see README.md).
install: native stubs
	$(CMAKE) --install $(BUILD)/native --prefix $(PREFIX) --strip

# The same as a Debian package: build/package/lanthorn_<version>_amd64.deb.
package: native stubs
	cd $(BUILD)/native && cpack -G DEB -B $(CURDIR)/$(BUILD)/package

test-native: native
	cd $(BUILD)/native && $(CTEST)
test-asan: asan
	cd $(BUILD)/asan && $(CTEST)
# The Windows tests also check the imports of the 32-bit program.
test-win64: win64 win32 native
	cd $(BUILD)/mingw64 && $(CTEST)
# The fuzz targets over their kept inputs and a fixed-seed run: the same
# every time (part of make test).
fuzz-check: native
	sh scripts/fuzz.sh $(BUILD)/native check
# Open-ended fuzzing, not part of make test: FUZZ_SECONDS per target.
fuzz: native
	sh scripts/fuzz.sh $(BUILD)/native explore

# Every test: native, sanitizers, the fuzz targets' fixed runs, Windows tests under
# wine64; the 32-bit program must build as well.
test: deps
	$(MAKE) win32
	$(MAKE) test-native
	$(MAKE) test-asan
	$(MAKE) fuzz-check
	$(MAKE) test-win64

# The codec benchmark, then the installer benchmark (installs NSIS when it is
# missing; BENCH_RUNS runs per figure, default 3) and its large-payload run.
bench: native win64 win32
	sh scripts/bench.sh $(BUILD)

demo: deps native win64
	bash scripts/demo.sh $(BUILD)

# PNGs of every page, the progress dialog and the summary at 96 and 144 DPI,
# in build/screenshots/.
screenshots: deps native win64
	bash scripts/screenshots.sh $(BUILD)

# The few pictures docs/ shows, copied from a fresh make screenshots.
DOCS_PICTURES := 02-welcome-96 06-folder-96 07-start-menu-144 07-cancel-question-96 08-progress-96 09-summary-144
docs-pictures: screenshots
	mkdir -p docs/images
	for name in $(DOCS_PICTURES); do cp $(BUILD)/screenshots/$$name.png docs/images/; done

clean:
	rm -rf $(BUILD)
