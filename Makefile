# Pixloom: `make run` starts the editor, `make test` runs every test.
# Both install missing Debian packages first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
PIXLOOM_WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build run test check-sanitize check-fuzz clean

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

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
check-sanitize: deps
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPIXLOOM_SANITIZE=ON -DPIXLOOM_BENCH=OFF \
	  -DPIXLOOM_WERROR=$(PIXLOOM_WERROR) >/dev/null
	@cmake --build build-sanitize -j$(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j$(JOBS)

# Every fuzz target for FUZZ_SECONDS each, from its committed seed corpus.
FUZZ_SECONDS ?= 30
check-fuzz: deps
	@CXX=clang++-16 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXLOOM_FUZZ=ON \
	  -DPIXLOOM_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j$(JOBS)
	@./tools/run-fuzzers.sh build-fuzz/fuzz fuzz/corpus $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-fuzz
