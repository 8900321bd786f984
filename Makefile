# Set-up, build, run and test. `make run` and `make test` are the whole set-up on a fresh
# Debian machine: both install what is missing first.
SANITIZE ?= 0
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),1)
BUILD_DIR := build-sanitize
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DTESSARO_SANITIZE=ON
else
BUILD_DIR := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all deps configure build run test bench demo screenshots clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/app/Tessaro

test: build
	@scripts/check-layers
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	$(BUILD_DIR)/tests/DialogDemo

bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSARO_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS) --target benchmarks
	@for b in build-bench/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# The galleries' window pictures, on a virtual display: build/screenshots/<gallery>/*.png.
screenshots: build
	@scripts/install-deps screenshots
	@for g in $(BUILD_DIR)/tests/gallery/*; do \
	  n=$$(basename $$g); out=$(abspath $(BUILD_DIR))/screenshots/$$n; mkdir -p $$out; \
	  TESSARO_SCREEN_PLATFORM=xcb TESSARO_SCREENSHOT_DIR=$$out xvfb-run -a $$g >/dev/null || exit 1; \
	  echo "== $$out"; ls $$out; \
	done

clean:
	rm -rf build build-sanitize build-bench
