# Entry points: `make test` (set up, build, run every test), `make run`, `make bench`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# How long `make fuzz` runs each fuzz target.
FUZZ_SECONDS ?= 180
JOBS       ?= 2
CMAKE_FLAGS ?=
# A compiler cache, when there is one, makes rebuilds of unchanged files free.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: all setup configure build test test-main test-asan test-kwin test-heavy package test-package test-release format format-check check-layers fuzz run bench install clean

all: build

setup:
	@bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRIDMOOR_WERROR=ON $(LAUNCHER) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: format-check check-layers test-main test-package test-asan

# A test that hangs fails after five minutes instead of taking the whole run with it.
TEST_TIMEOUT ?= 300

test-main: build
	ctest --test-dir $(BUILD) --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS)

# The sanitizer build runs every test, the X11 ones too: they reach the server's replies, the casts
# of its events and the cached windows (about 40 seconds more on two cores).
test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRIDMOOR_SANITIZE=ON \
	  -DGRIDMOOR_WERROR=ON -DGRIDMOOR_BUILD_BENCH=OFF $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS)

# The Debian package, made by CPack from the normal build's binaries (no compile of its own):
# $(BUILD)/package/gridmoor_<version>-<revision>_<arch>.deb.
package: build
	rm -f $(BUILD)/package/gridmoor_*.deb
	cd $(BUILD) && cpack -G DEB

# lintian and the other Debian checks on the package, then the install-use-purge test (as root
# only: it installs and purges the package, and skips without the rights to).
test-package: package
	bash tests/package/check-package $(BUILD)/package/gridmoor_*.deb
	bash tests/package/install-test $(BUILD)/package/gridmoor_*.deb

# A signed release end to end, opt-in as it compiles the tree once more (build-release/): a
# throwaway key, scripts/release, then the package's checks and the install test, which then
# expects the installed copy to check as signed.
test-release: setup
	@work=$$(mktemp -d /tmp/gridmoor-release.XXXXXX); trap 'rm -rf "$$work"' EXIT; \
	openssl genpkey -algorithm ed25519 -out "$$work/key.pem" && \
	scripts/release --key "$$work/key.pem" --base-url https://example.org --out "$$work/site" && \
	bash tests/package/check-package "$$work"/site/files/gridmoor_*.deb && \
	GRIDMOOR_EXPECT_SIGNED=1 bash tests/package/install-test "$$work"/site/files/gridmoor_*.deb

# The window-manager matrix under KWin, which `make test` leaves out: it installs KWin first.
test-kwin: configure
	@bash scripts/setup kwin
	cmake --build $(BUILD) -j $(JOBS) --target x11_tests
	$(BUILD)/tests/platform/x11/x11_tests --gtest_filter='Managers/ManagerMatrixTest.*/kwin'

# Large programs users run (Firefox ESR, LibreOffice Writer), tiled, undone and restored under
# xfwm4 with its compositor, mutter and openbox; `make test` leaves them out: it installs them first.
test-heavy: configure
	@bash scripts/setup heavy
	cmake --build $(BUILD) -j $(JOBS) --target app_x11_heavy_tests
	$(BUILD)/tests/app/x11/app_x11_heavy_tests

format-check: setup
	@files=$$(git ls-files '*.cpp' '*.h' '*.c'); \
	if [ -n "$$files" ]; then clang-format --dry-run --Werror $$files; fi

check-layers:
	@bash scripts/check-layers

format:
	@files=$$(git ls-files '*.cpp' '*.h' '*.c'); \
	if [ -n "$$files" ]; then clang-format -i $$files; fi

# Each fuzz target for FUZZ_SECONDS, starting from its corpus in fuzz/corpus (only read); new
# inputs go to $(FUZZ_BUILD)/corpus, a failing input to $(FUZZ_BUILD)/crashes: once mended, add it
# to fuzz/corpus so that make test replays it for good.
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DGRIDMOOR_FUZZ=ON -DGRIDMOOR_BUILD_TESTS=OFF -DGRIDMOOR_BUILD_BENCH=OFF $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_command_url fuzz_key_combo fuzz_settings fuzz_arrangements
	@mkdir -p $(FUZZ_BUILD)/crashes
	@for t in command_url key_combo settings arrangements; do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/crashes/$$t- $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

run: build
	@bash scripts/run $(BUILD)

# Every benchmark runs even when one before it missed a goal or could not run; the target fails
# at the end, naming them.
bench: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target bench_core bench_ratios bench_kwin bench_gnome
	@missed=; \
	$(BUILD)/bench/bench_core --benchmark_counters_tabular=true || missed="$$missed bench_core"; \
	$(BUILD)/bench/bench_ratios || missed="$$missed bench_ratios"; \
	$(BUILD)/bench/bench_kwin || missed="$$missed bench_kwin"; \
	if [ -x /usr/bin/gnome-shell ]; then \
	  $(BUILD)/bench/bench_gnome || missed="$$missed bench_gnome"; \
	else \
	  echo "bench_gnome: skipped: gnome-shell is not installed" \
	    "(apt-get install --no-install-recommends gnome-shell xwayland gir1.2-gtk-3.0)"; \
	fi; \
	if [ -n "$$missed" ]; then echo "make bench: a goal was missed or a benchmark failed in:$$missed"; exit 1; fi

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
