# VELM Inkwarden: `make run` starts the editor, `make test` runs every suite.
# Both install what is missing first (Debian packages and npm ci; run as root on a fresh machine).

JOBS        ?= $(shell nproc)
HOST_BUILD  := build/host
WINDOWS_BUILD := build/windows
WINDOWS_CXX := x86_64-w64-mingw32-g++-posix
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_WERROR=ON
# A test that hangs fails after five minutes instead of holding up its suite, and a test file
# ends when its tests have, even if a failed test left a process or a browser running; CTest's
# limit is per test program.
NODE_TEST   := node --test --test-reporter=tap --test-timeout=300000 --test-force-exit
CTEST_LIMIT := --timeout 600

# $(call configure,FOLDER): cmake for the top-level CMakeLists.txt into FOLDER, with the flags that
# follow. A folder first configured from another source folder (host/, before there was a
# top-level CMakeLists.txt) is configured afresh instead of failing.
configure = cmake -S . -B $(1) -G Ninja \
  $(if $(shell grep -qsx 'CMAKE_HOME_DIRECTORY:INTERNAL=$(CURDIR)' $(1)/CMakeCache.txt || echo stale),--fresh)

.PHONY: all deps build build-frontend build-host build-windows run test test-js test-cpp test-sanitize fuzz \
        test-browser test-desktop bench format format-check clean

all: build

deps:
	@tools/install-deps.sh

build: build-frontend build-host build-windows

build-frontend:
	@node tools/build-frontend.mjs

build-host: build-frontend
	@$(call configure,$(HOST_BUILD)) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(HOST_BUILD) -j $(JOBS)

# The Windows editor and the portable suites, cross-built where mingw-w64 is installed (after the
# Linux build, whose asset embedder the cross build runs); CTest runs their programs under wine.
build-windows: build-host
	@if command -v $(WINDOWS_CXX) >/dev/null 2>&1; then \
	  $(call configure,$(WINDOWS_BUILD)) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/host/windows/toolchain-mingw-w64.cmake $(CMAKE_FLAGS) >/dev/null && \
	  cmake --build $(WINDOWS_BUILD) -j $(JOBS); \
	else echo "build-windows: no $(WINDOWS_CXX), so the Windows programs are not built (make deps installs it)"; fi

run: deps build
	$(HOST_BUILD)/velm-inkwarden

# The suites run at the same time (tools/run-suites.sh), each one's output printed whole when it
# ends; every suite runs even when another fails, and the target fails if any did. One run at a
# time on a machine: two at once starve each other's browsers and windows into time-outs.
SUITES_LOCK ?= /tmp/velm-make-test.lock

test: deps build
	@flock -n $(SUITES_LOCK) true || echo "make test: waiting for the other make test on this machine to end"
	@flock $(SUITES_LOCK) tools/run-suites.sh test-js test-cpp test-sanitize fuzz FUZZ_SECONDS=10 test-browser test-desktop

# Every folder of tests/ with *.test.mjs files is a node suite; browser and desktop suites run apart.
JS_UNIT_SUITES := $(filter-out tests/browser tests/desktop,$(patsubst %/,%,$(sort $(dir $(wildcard tests/*/*.test.mjs)))))

test-js:
	@if [ -n "$(JS_UNIT_SUITES)" ]; then $(NODE_TEST) --import ./tests/support/polyfills.mjs $(JS_UNIT_SUITES); fi

test-cpp:
	ctest --test-dir $(HOST_BUILD) --output-on-failure $(CTEST_LIMIT) -j $(JOBS)

# The C++ suites once more, built with AddressSanitizer (and LeakSanitizer) and
# UndefinedBehaviorSanitizer; any finding fails its test. Unoptimised: it builds in a third of the
# time, and the suites run quickly either way.
SANITIZE_BUILD := build/sanitize
SANITIZE_FLAGS := -O0 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all

test-sanitize: build-frontend
	@$(call configure,$(SANITIZE_BUILD)) -DCMAKE_BUILD_TYPE=Debug \
	  "-DCMAKE_C_FLAGS=$(SANITIZE_FLAGS)" "-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE_FLAGS)" >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target velm-cpp-suites
	@# The Windows programs that wine runs are the cross build's, not sanitized; test-cpp runs them.
	UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(SANITIZE_BUILD) --output-on-failure $(CTEST_LIMIT) -j $(JOBS) \
	  -E '^windows\.'

# libFuzzer targets for the parsers of what a page sends (tests/fuzz/), built with clang into
# build/fuzz and run FUZZ_SECONDS each, several at once.
FUZZ_BUILD   := build/fuzz
FUZZ_SECONDS ?= 60

fuzz:
	@$(call configure,$(FUZZ_BUILD)) -DVELM_LIBFUZZER=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE= >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

# Test files run side by side: the browser files share a few Chromiums (a fresh context for each
# test), each desktop test starts its hosts on X servers of their own.
BROWSER_CONCURRENCY ?= 8
DESKTOP_CONCURRENCY ?= 3

# A file that takes a Chromium's CPU and gigabytes for minutes runs after the others, alone:
# beside them it starved whole files past the time limit.
BROWSER_ALONE := tests/browser/save-many-stamps.test.mjs
BROWSER_SIDE_BY_SIDE = $(filter-out $(BROWSER_ALONE),$(wildcard tests/browser/*.test.mjs))

test-browser:
	@if [ -d tests/browser ]; then \
	  node tests/support/browser-server.mjs $(NODE_TEST) --test-concurrency=$(BROWSER_CONCURRENCY) $(BROWSER_SIDE_BY_SIDE) && \
	  BROWSER_SERVERS=1 node tests/support/browser-server.mjs $(NODE_TEST) $(BROWSER_ALONE); fi

test-desktop:
	@if [ -d tests/desktop ]; then $(NODE_TEST) --test-concurrency=$(DESKTOP_CONCURRENCY) tests/desktop; fi

bench: deps build
	node bench/run.mjs

# The C and C++ of host/, tests/, bench/ and tools/ in the style of .clang-format.
FORMAT_FILES = $(shell git ls-files 'host/*.[ch]' 'host/*.[ch]pp' 'tests/*.[ch]' 'tests/*.[ch]pp' \
                 'bench/*.[ch]' 'bench/*.[ch]pp' 'tools/*.[ch]' 'tools/*.[ch]pp')

format:
	@clang-format -i $(FORMAT_FILES)

format-check:
	@clang-format --dry-run --Werror $(FORMAT_FILES)

clean:
	rm -rf build desktop-dist
