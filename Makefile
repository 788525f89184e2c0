# Pixloom: `make run` starts the editor, `make test` runs every test.
# Both install missing Debian packages first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
PIXLOOM_WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build run test check-sanitize check-fuzz clean web web-run web-bench

all: build

deps:
	@./tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DPIXLOOM_WERROR=$(PIXLOOM_WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

run: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target pixloom
	./$(BUILD_DIR)/pixloom

# The page's tests run on the site, so it is built first.
test: build web
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
check-sanitize: deps
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPIXLOOM_SANITIZE=ON -DPIXLOOM_BENCH=OFF \
	  -DPIXLOOM_WERROR=$(PIXLOOM_WERROR) >/dev/null
	@cmake --build build-sanitize -j$(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j$(JOBS)

# Every fuzz target for FUZZ_SECONDS each, from its committed seed corpus.
FUZZ_SECONDS ?= 30
check-fuzz: deps
	@CXX=clang++-16 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXLOOM_FUZZ=ON \
	  -DPIXLOOM_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j$(JOBS)
	@./tools/run-fuzzers.sh build-fuzz/fuzz fuzz/corpus $(FUZZ_SECONDS)

# The page: a static site in build-web/site, built with Debian's emscripten.
# The glyph table comes from the desktop build's generator, made first.
WEB_DIR ?= build-web
EMSDK_ENV = NODE_PATH=/usr/share/nodejs
web: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target pixloom_font
	@$(EMSDK_ENV) emcmake cmake -S . -B $(WEB_DIR) -DCMAKE_BUILD_TYPE=Release -DPIXLOOM_WERROR=$(PIXLOOM_WERROR) \
	  -DPIXLOOM_FONT_TABLE_SOURCE=$(CURDIR)/$(BUILD_DIR)/generated/font8x16.inc >/dev/null
	@$(EMSDK_ENV) cmake --build $(WEB_DIR) -j$(JOBS)

# The page's measurements against a blank canvas page and the native build.
web-bench: web
	@$(EMSDK_ENV) cmake --build $(WEB_DIR) -j$(JOBS) --target pixloom_page_bench
	python3 bench/page_measure.py --site $(WEB_DIR)/site --bench-site $(WEB_DIR)/bench-site \
	  --native $(BUILD_DIR)/bench/redraw_bench

# Serves the site on 127.0.0.1 at a free port and prints the address.
web-run: web
	@python3 tools/serve-site.py $(WEB_DIR)/site

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-fuzz $(WEB_DIR)
