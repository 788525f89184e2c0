# Pixloom: `make run` starts the editor, `make test` runs every test.
# Both install missing Debian packages first; `make help` lists the targets.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
PIXLOOM_WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=
MAKEFLAGS += --no-print-directory

# The test and measurement scripts use Debian's own python3 and its modules.
PYTHON ?= /usr/bin/python3

CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DPIXLOOM_WERROR=$(PIXLOOM_WERROR)

.PHONY: all help deps configure configure-programs build run test check-sanitize check-fuzz \
	install uninstall deb web web-run web-bench windows check-windows check-style format clean
# The targets below hand the building to cmake, which runs its own jobs; one
# at a time here, so that two package installs never run at once.
.NOTPARALLEL:

all: build

help:
	@echo "make run             install what building needs, build and start the editor (drive C: is your home directory)"
	@echo "make test            install the test tools as well, build everything and run every test"
	@echo "make build           build the programs, the tests and the benchmarks into $(BUILD_DIR)/ (the page's tests build it)"
	@echo "make install         build and install programs, manual pages, desktop entry, icons under PREFIX (and DESTDIR)"
	@echo "make uninstall       remove exactly what make install installed (same DESTDIR)"
	@echo "make web             build the page into $(WEB_DIR)/site/, a folder of static files"
	@echo "make web-run         build the page and serve it on 127.0.0.1, printing the address"
	@echo "make web-bench       the page's measurements against a blank canvas page and the native build"
	@echo "make deb             build the Debian package into build-deb/ and check it with lintian"
	@echo "make windows         cross-build pixloom.exe, pixloom-convert.exe, a zip and an installer into $(WIN_DIR)/"
	@echo "make check-windows   make windows, then the Windows programs' tests under Wine in Xvfb"
	@echo "make check-sanitize  every test again under AddressSanitizer and UndefinedBehaviorSanitizer"
	@echo "make check-fuzz      each fuzz target for FUZZ_SECONDS seconds (default 30)"
	@echo "make deps            install the Debian packages for building and testing (page included)"
	@echo "make check-style     check the C++ sources against .clang-format and .clang-tidy"
	@echo "make format          format the C++ sources by .clang-format"
	@echo "make clean           remove the build directories"
	@echo "make help            this list"

# The Debian packages each target uses (tools/install-deps.sh names the
# sets). The first step of a run installs the sets of every target make was
# asked for, all at once, before anything builds; later steps find them there.
deps_all := build testlibs
deps_build := build testlibs
deps_run := build
deps_install := build
deps_test := build testlibs window install page web
deps_deps := $(deps_test)
deps_check-sanitize := build testlibs window
deps_check-fuzz := build fuzz
deps_deb := build deb
deps_web := build web
deps_web-run := build web
deps_web-bench := build testlibs web page
deps_windows := build windows
deps_check-windows := build testlibs windows wine
deps_check-style := build testlibs style
deps_format := style
DEPS := $(sort $(foreach goal,$(or $(MAKECMDGOALS),all),$(deps_$(goal))))

deps:
	@./tools/install-deps.sh $(DEPS)

# The programs alone: no test or benchmark libraries are needed.
configure-programs:
	@./tools/install-deps.sh $(DEPS) build
	@$(CONFIGURE) -DBUILD_TESTING=OFF -DPIXLOOM_BENCH=OFF >/dev/null

configure:
	@./tools/install-deps.sh $(DEPS) build testlibs
	@$(CONFIGURE) -DBUILD_TESTING=ON -DPIXLOOM_BENCH=ON -DPIXLOOM_WEB_DIR=$(abspath $(WEB_DIR)) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

# Drive C: is the home directory, as from the desktop's menu, so that a
# first SAVE does not land among the sources.
run: configure-programs
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target pixloom
	./$(BUILD_DIR)/pixloom --home

# The page's tests build the site in $(WEB_DIR) before they run.
test: build
	cd $(BUILD_DIR) && JOBS=$(JOBS) ctest --output-on-failure -j$(JOBS)

install: configure-programs
	@cmake --build $(BUILD_DIR) -j$(JOBS)
	@DESTDIR="$(DESTDIR)" ./tools/install-tree.sh install $(BUILD_DIR) "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" ./tools/install-tree.sh uninstall $(BUILD_DIR)

# The package is built from a copy of the tree, so that its files land in
# build-deb/ and not beside the checkout.
deb:
	@./tools/install-deps.sh $(DEPS)
	@./tools/build-deb.sh build-deb

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer,
# but the page's (built by emscripten, not sanitized) and the install test
# (which builds the programs afresh, not sanitized).
check-sanitize:
	@./tools/install-deps.sh $(DEPS)
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPIXLOOM_SANITIZE=ON -DPIXLOOM_BENCH=OFF \
	  -DPIXLOOM_WERROR=$(PIXLOOM_WERROR) >/dev/null
	@cmake --build build-sanitize -j$(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j$(JOBS) -LE 'web|install'

# Every fuzz target for FUZZ_SECONDS each, from its committed seed corpus.
FUZZ_SECONDS ?= 30
check-fuzz:
	@./tools/install-deps.sh $(DEPS)
	@CXX=clang++-16 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXLOOM_FUZZ=ON \
	  -DPIXLOOM_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-fuzz -j$(JOBS)
	@./tools/run-fuzzers.sh build-fuzz/fuzz fuzz/corpus $(FUZZ_SECONDS)

# The page: a static site in build-web/site, built with Debian's emscripten.
# The glyph table and the icons come from the desktop build's generator and
# converter, made first.
WEB_DIR ?= build-web
EMSDK_ENV = NODE_PATH=/usr/share/nodejs
web:
	@./tools/install-deps.sh $(DEPS)
	@test -f $(BUILD_DIR)/CMakeCache.txt || $(CONFIGURE) -DBUILD_TESTING=OFF -DPIXLOOM_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target pixloom_font pixloom-convert
	@JOBS=$(JOBS) ./tools/build-page.sh $(WEB_DIR) $(abspath $(BUILD_DIR))/generated/font8x16.inc \
	  $(abspath $(BUILD_DIR))/pixloom-convert $(PIXLOOM_WERROR)

# The page's measurements against a blank canvas page and the native build.
web-bench: configure web
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target redraw_bench
	@$(EMSDK_ENV) cmake --build $(WEB_DIR) -j$(JOBS) --target pixloom_page_bench
	$(PYTHON) bench/page_measure.py --site $(WEB_DIR)/site --bench-site $(WEB_DIR)/bench-site \
	  --native $(BUILD_DIR)/bench/redraw_bench

# Serves the site on 127.0.0.1 at a free port and prints the address.
web-run: web
	@$(PYTHON) tools/serve-site.py $(WEB_DIR)/site

# Windows: both programs cross-built with MinGW-w64 (static, no DLLs), the
# zip and the per-user installer, in build-win/. The glyph table and the
# icon come from the desktop build's generators, made first.
WIN_DIR ?= build-win
windows:
	@./tools/install-deps.sh $(DEPS)
	@test -f $(BUILD_DIR)/CMakeCache.txt || $(CONFIGURE) -DBUILD_TESTING=OFF -DPIXLOOM_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target pixloom_font pixloom-convert
	@cmake -S . -B $(WIN_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DPIXLOOM_WERROR=$(PIXLOOM_WERROR) -DPIXLOOM_DESKTOP_BUILD=$(CURDIR)/$(BUILD_DIR) >/dev/null
	@cmake --build $(WIN_DIR) -j$(JOBS)

# The Windows programs' tests under Wine in Xvfb: the window, end-to-end and
# command-line suites against the .exe files, and the cases only Windows has.
check-windows: configure windows
	@cmake -S . -B $(BUILD_DIR) -DPIXLOOM_WINDOWS_BUILD=$(abspath $(WIN_DIR)) >/dev/null
	@cmake --build $(BUILD_DIR) -j$(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS) -L wine

# The style: every C++ source as .clang-format writes it, and the checks of
# .clang-tidy over every source the desktop build compiles (its compile
# commands, with the generated headers they include). The Windows and page
# sources are formatted but not linted here: their compilers' headers are
# not the desktop's.
CXX_SOURCES = git ls-files -- '*.cpp' '*.h'
check-style: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target pixloom_font pixloom_window_icon
	@status=0; \
	$(CXX_SOURCES) | xargs clang-format-16 --dry-run --Werror || status=1; \
	run-clang-tidy-16 -quiet -p $(BUILD_DIR) -j$(JOBS) -extra-arg=-Wno-ignored-optimization-argument \
	  "^$(CURDIR)/" >$(BUILD_DIR)/clang-tidy.log 2>&1 || \
	  { grep -E ': (warning|error):' $(BUILD_DIR)/clang-tidy.log | sort -u; \
	    echo "clang-tidy: the whole report is $(BUILD_DIR)/clang-tidy.log"; status=1; }; \
	[ $$status = 0 ] && echo "The sources keep .clang-format and .clang-tidy"; exit $$status

format:
	@./tools/install-deps.sh $(DEPS)
	@$(CXX_SOURCES) | xargs clang-format-16 -i

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-fuzz build-deb $(WEB_DIR) $(WIN_DIR)
