# Top-level commands. `make test`: install what is missing, configure, build, run every test.
# `make run`: install, build in release mode, run the sample job. `make bench`: the benchmarks.
# `make check-asan`: every test under ASan and UBSan. `make check-tsan`: the tests labelled
# `threads` under TSan. `make fuzz FUZZ_SECONDS=N`: each fuzz target for N seconds.
# Each target installs the Debian packages of the sets it needs (scripts/install-deps.sh): `make
# run` and `make install` only what extraio needs to build and run, and build no benchmarks.
JOBS ?= $(shell nproc)
# No "Entering directory" lines from the make that cmake --build runs.
MAKEFLAGS += --no-print-directory
TEST_BUILD := build/test
RELEASE_BUILD := build/release
ASAN_BUILD := build/asan
TSAN_BUILD := build/tsan
FUZZ_BUILD := build/fuzz
FUZZ_SECONDS ?= 60
CLANG := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
DEPS := bash scripts/install-deps.sh

.PHONY: deps test build release quiet-release run install deb bench clean check-asan check-tsan fuzz

# Every set: what all the targets need.
deps:
	@$(DEPS)

build:
	@$(DEPS) build test
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)

test: build
	@cd $(TEST_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The release build with the benchmarks, for `make bench`.
release:
	@$(DEPS) build bench
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DEXTRAIO_TESTS=OFF -DEXTRAIO_BENCH=ON >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)

# The release build of `make run`, `make install` and `make deb`, without the benchmarks and the
# build's chatter: its output goes to build/release/build.log and is shown only when the build fails.
quiet-release:
	@$(DEPS) build
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DEXTRAIO_TESTS=OFF -DEXTRAIO_BENCH=OFF >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS) >$(RELEASE_BUILD)/build.log 2>&1 || { cat $(RELEASE_BUILD)/build.log; exit 1; }

run: quiet-release
	@bash scripts/run-sample.sh $(RELEASE_BUILD)/bin

# make install PREFIX=DIR: extraio in DIR/bin, the rest in DIR/lib/extraio.
PREFIX ?= /usr/local
install: quiet-release
	@cmake --install $(RELEASE_BUILD) --prefix "$(PREFIX)" >/dev/null
	@echo "Installed extraio into $(PREFIX)/bin (module, host library and libcrypto link in $(PREFIX)/lib/extraio)."

# make deb: build/release/extraio_VERSION_ARCH.deb.
deb: quiet-release
	@$(DEPS) package
	@cd $(RELEASE_BUILD) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@ls $(RELEASE_BUILD)/*.deb

bench: release
	@bash scripts/run-bench.sh $(RELEASE_BUILD)/bin

check-asan:
	@$(DEPS) build test sanitize
	@cmake -S . -B $(ASAN_BUILD) $(CLANG) -DEXTRAIO_SANITIZE=address >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --no-tests=error -j $(JOBS)

check-tsan:
	@$(DEPS) build test sanitize
	@cmake -S . -B $(TSAN_BUILD) $(CLANG) -DEXTRAIO_SANITIZE=thread >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@# Address randomisation off (setarch -R): clang 14's TSan cannot place its shadow memory under
	@# the larger randomisation that newer kernels may use.
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 atexit_sleep_ms=0 suppressions=$(CURDIR)/tests/sanitizers/tsan.supp" \
	  setarch $$(uname -m) -R ctest --output-on-failure --no-tests=error -L threads -j $(JOBS)

fuzz:
	@$(DEPS) build fuzz
	@cmake -S . -B $(FUZZ_BUILD) $(CLANG) -DEXTRAIO_SANITIZE=fuzzer -DEXTRAIO_TESTS=OFF -DEXTRAIO_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@bash scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf build
