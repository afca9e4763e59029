# Top-level commands. `make test`: install what is missing, configure, build, run every test.
# `make run`: install, build in release mode, run the sample job. `make bench`: the benchmarks.
JOBS ?= $(shell nproc)
# No "Entering directory" lines from the make that cmake --build runs.
MAKEFLAGS += --no-print-directory
TEST_BUILD := build/test
RELEASE_BUILD := build/release

.PHONY: deps test build release quiet-release run install deb bench clean

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)

test: build
	@cd $(TEST_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

release: deps
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DEXTRAIO_TESTS=OFF -DEXTRAIO_BENCH=ON >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)

# The release build of `make run`, `make install` and `make deb`, without the build's chatter: its
# output goes to build/release/build.log and is shown only when the build fails.
quiet-release: deps
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DEXTRAIO_TESTS=OFF -DEXTRAIO_BENCH=ON >/dev/null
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
	@cd $(RELEASE_BUILD) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@ls $(RELEASE_BUILD)/*.deb

bench: release
	@bash scripts/run-bench.sh $(RELEASE_BUILD)/bin

clean:
	rm -rf build
