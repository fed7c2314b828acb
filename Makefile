# Quorvane: `make run` builds and starts the application (and only what it
# links), `make test` builds everything and runs every test.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# How long `make test` fuzzes the archive reader.
FUZZ_SECONDS ?= 20
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure app build run test test-asan test-tsan test-fuzz install clean

all: build

deps:
	@bash tools/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON $(CMAKE_FLAGS)

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE_THREAD=ON $(CMAKE_FLAGS)

# The application and the libraries it links, nothing else.
app: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target quorvane

# Everything: the application, the tests, the benchmarks and the tools.
build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: app
	./$(BUILD)/app/quorvane

test: build test-asan test-tsan test-fuzz
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The engine, scan database, cleanup and browser tests under
# ThreadSanitizer: a test whose run reports a race fails (exit status 66).
# tests/thread-sanitizer.supp names the libraries not built with it whose
# internals it cannot see.
test-tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target engine_tests cleanup_tests browser_tests
	cd $(TSAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  TSAN_OPTIONS="suppressions=$(CURDIR)/tests/thread-sanitizer.supp die_after_fork=0 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS)

# The legacy archive reader under libFuzzer (clang, its own project): the
# seeds come from the tests' archive writer; inputs found are kept in
# $(FUZZ_BUILD)/corpus for the next run.
test-fuzz: deps
	CC=clang CXX=clang++ cmake -S tests/fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	rm -rf $(FUZZ_BUILD)/seeds
	./$(FUZZ_BUILD)/qv-archive-seeds $(FUZZ_BUILD)/seeds
	mkdir -p $(FUZZ_BUILD)/corpus
	cd $(FUZZ_BUILD) && ./qv-archive-fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -print_final_stats=1 corpus seeds

install: app
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
