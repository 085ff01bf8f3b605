# Front door: `make run` builds and starts the suite, `make test` builds and runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs under `make fuzz`.
FUZZ_SECONDS ?= 5
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run run-mirror test test-asan test-tsan test-clang fuzz clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run.sh $(BUILD)

# The mirror program, as `make run` starts the main program.
run-mirror: build
	bash scripts/run.sh $(BUILD) mirror

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

# The same tests once more under AddressSanitizer and UndefinedBehaviorSanitizer. The leak check's
# scan of dynamically loaded modules' thread-local blocks crashes this runtime at exit in processes
# that host a filter module (LeakSanitizer's "Tracer caught signal 11"), so it is left out.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTX_SANITIZE=ON -DTX_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

# The checking builds below are optimised as the shipped build is, with line tables only: all a
# report's stack needs, built in two thirds of the time.
CHECK_FLAGS = -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

# Once more under ThreadSanitizer: a report fails its test.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTX_TSAN=ON -DTX_BENCH=OFF $(CHECK_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" ctest --test-dir $(TSAN_BUILD) -j $(JOBS) --output-on-failure

# The whole project built with clang, and its tests.
test-clang: deps
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTX_BENCH=ON \
	  $(CHECK_FLAGS)
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	ctest --test-dir $(CLANG_BUILD) -j $(JOBS) --output-on-failure

# The libFuzzer targets (clang), each run a few seconds from its seeds.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTX_FUZZ=ON -DTX_BENCH=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD)
