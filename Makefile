# The two commands of a fresh machine: `make demo` and `make test`.
BUILD       ?= build
WIN_BUILD   ?= build/windows
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build demo test test-native test-windows test-fuzz-replay test-locks windows bench asan tsan fuzz format clean

all: build

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

windows: deps
	@cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)

# Only what the demo runs: a cold `make demo` compiles a fraction of the full build.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target daubrix-demo-programs
	@tools/run-demo $(BUILD)

test: build windows
	@$(MAKE) --no-print-directory test-native test-windows test-fuzz-replay test-locks

test-native:
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Wine and GDI+ want a display; xvfb-run gives each run its own. One wine server serves the whole run
# (tools/wine-session), so no test starts while the last one's server stops.
test-windows:
	@cd $(WIN_BUILD) && xvfb-run -a $(CURDIR)/tools/wine-session ctest --output-on-failure -j 2

# The inputs the fuzz targets kept, replayed under AddressSanitizer and UndefinedBehaviorSanitizer: a Debug
# tree of only the replay tests and the libraries they link (about 9 minutes on 2 cores).
test-fuzz-replay: deps
	@cmake -S . -B $(BUILD)-fuzz-replay -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDAUBRIX_SANITIZE=address >/dev/null
	@cmake --build $(BUILD)-fuzz-replay -j $(JOBS) --target daubrix-fuzz-replays
	@cd $(BUILD)-fuzz-replay && ASAN_OPTIONS=intercept_tls_get_addr=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan-suppressions.txt ctest -L fuzz-replay --output-on-failure -j $(JOBS)

# The tests that guard a lock shared by threads, under ThreadSanitizer: a Debug tree of only those tests and
# what they link or load, where a step that skips a lock is a reported race rather than a chance hang.
test-locks: deps
	@cmake -S . -B $(BUILD)-locks -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDAUBRIX_SANITIZE=thread >/dev/null
	@cmake --build $(BUILD)-locks -j $(JOBS) --target daubrix-lock-tests
	@cd $(BUILD)-locks && ctest -L locks --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target daubrix-benchmarks
	@tools/run-benchmarks $(BUILD)-bench

# The leak checker's walk of thread-local storage crashes on plug-ins the host has unloaded unless the
# sanitizer leaves __tls_get_addr alone; leaks of system libraries are listed in tools/lsan-suppressions.txt.
asan: deps
	@cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDAUBRIX_SANITIZE=address >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ASAN_OPTIONS=intercept_tls_get_addr=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan-suppressions.txt ctest --output-on-failure -j $(JOBS)

tsan: deps
	@cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDAUBRIX_SANITIZE=thread >/dev/null
	@cmake --build $(BUILD)-tsan -j $(JOBS)
	@cd $(BUILD)-tsan && ctest --output-on-failure -j $(JOBS)

fuzz: deps
	@JOBS=$(JOBS) tools/run-fuzz

format:
	@git ls-files '*.cpp' '*.h' '*.hpp' | xargs -r clang-format -i

clean:
	@rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz-replay $(BUILD)-locks
