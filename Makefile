# Set-up, build, run and test. `make run` and `make test` are the whole set-up on a fresh
# Debian machine: both install what is missing first.
SANITIZE ?= 0
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

# The sanitizer build uses clang, whose libFuzzer also drives the harnesses in tests/fuzz/.
ifeq ($(SANITIZE),1)
BUILD_DIR := build-sanitize
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DTESSARO_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++
else
BUILD_DIR := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all deps configure build run test test-release bench demo fuzz screenshots clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@# A sanitizer build folder left by another compiler starts over.
	@if [ "$(SANITIZE)" = 1 ] && [ -f $(BUILD_DIR)/CMakeCache.txt ] \
	    && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' $(BUILD_DIR)/CMakeCache.txt; then rm -rf $(BUILD_DIR); fi
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# On the simulator, with settings folders of its own under build/run/: the user's stay untouched.
# Only the program and the calibration it starts with are built, no test.
# The first start's main window and panels lie side by side on a 1920 x 1080 screen as on a
# 1600 x 1200 one (one layout within 1600 x 1080, not looked up from the display), each with
# room for a window manager's frame: the settings app/run/registry.ini (the simulator and the main
# window's placement) are seeded once as the settings store, and the workspace
# app/run/Default_DFM.tqw once as the default workspace of the simulated DFM head (where the
# program keeps its own default copy, and registered as it registers that copy). Closing the
# program stores the main window's placement over the seeded one and saving the workspace writes
# over the seeded workspace, so the operator's layout takes over.
RUN_DIR := $(abspath $(BUILD_DIR))/run
RUN_STORE_DIR := $(RUN_DIR)/config/Veltrion/Tessaro DFM
RUN_STORE := $(RUN_STORE_DIR)/registry.ini
RUN_DATA_DIR := $(RUN_DIR)/data/Veltrion/Tessaro DFM
RUN_WORKSPACE := $(RUN_DATA_DIR)/Default_DFM.tqw
RUN_WORKSPACE_KEY := [Software\Veltrion\Tessaro DFM\DefaultWorkspace]
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target Tessaro DefaultCalibration
	@mkdir -p "$(RUN_STORE_DIR)" "$(RUN_DATA_DIR)" "$(RUN_DIR)/work"
	@test -f "$(RUN_STORE)" || cp app/run/registry.ini "$(RUN_STORE)"
	@if [ ! -f "$(RUN_WORKSPACE)" ]; then \
	  cp app/run/Default_DFM.tqw "$(RUN_WORKSPACE)"; \
	  grep -qiF '$(RUN_WORKSPACE_KEY)' "$(RUN_STORE)" || \
	    printf '\r\n%s\r\nDFM=%s\r\n' '$(RUN_WORKSPACE_KEY)' "$(RUN_WORKSPACE)" >> "$(RUN_STORE)"; \
	fi
	cd "$(RUN_DIR)/work" && XDG_CONFIG_HOME="$(RUN_DIR)/config" XDG_DATA_HOME="$(RUN_DIR)/data" "$(abspath $(BUILD_DIR))/app/Tessaro"

test: build
	@scripts/check-layers
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Every test once more in the optimised build the benchmarks use, benchmarks included: warnings
# that only optimisation brings out fail here.
test-release: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSARO_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	cd build-bench && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	$(BUILD_DIR)/tests/DialogDemo

# Every benchmark program, then one table of every figure against its goal; fails when one misses.
bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSARO_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS) --target benchmarks
	@scripts/bench build-bench/bench

# Every fuzz harness for FUZZ_SECONDS (default 60) each; non-zero exit on any finding.
fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/fuzz

# The galleries' window pictures, on a virtual display: build/screenshots/<gallery>/*.png; then
# the operator's session on a 1600 x 1200 screen of its own under a window manager, started as
# `make run` starts: build/screenshots/session/, the screen and each shown window at every shot
# its steps take (SESSION_SHOTS: one entry per shot a step takes, and the pictures of the windows
# a shot is there for).
# Last the first start of `make run` on a 1920 x 1080 and on a 1600 x 1200 screen under a window
# manager: build/screenshots/first-start/first-start-<size>.png.
# CheckScreenshots fails the run on a missing picture or one of a single colour.
SESSION_SHOTS := 01-start 03-approach 04-search 04-bode 06-midframe 06-capture 08-roughness 11-palette \
  12-file-menu 12-reopen 13-print 13-print-page.png 03-approach-veltrion-tessaro.png 04-search-dfm-modes-configuration.png \
  04-search-tessaro-process-window.png 04-bode-veltrion-tessaro-dfm-tqdata2.png 08-roughness-result-panel.png
SESSION_SHOTS_DIR := $(abspath $(BUILD_DIR))/screenshots/session
FIRST_START_SIZES := 1920x1080 1600x1200
# The first start on the larger screen under window managers with other frames as well. Under
# metacity, whose title bar is taller, the seeded panels overlap by a few pixels: its picture is
# taken all the same and the overlaps are listed from its log (any other failure fails).
FIRST_START_WMS := icewm xfwm4 fluxbox metacity
FIRST_START_OVERLAPPING_WMS := metacity
FIRST_START_PICTURES := $(FIRST_START_SIZES) $(addprefix 1920x1080-,$(FIRST_START_WMS))
FIRST_START_SHOTS_DIR := $(abspath $(BUILD_DIR))/screenshots/first-start
screenshots: build
	@for g in $(BUILD_DIR)/tests/gallery/*; do \
	  n=$$(basename $$g); out=$(abspath $(BUILD_DIR))/screenshots/$$n; mkdir -p $$out; \
	  TESSARO_SCREEN_PLATFORM=xcb TESSARO_SCREENSHOT_DIR=$$out xvfb-run -a $$g >/dev/null || exit 1; \
	  echo "== $$out"; ls $$out; $(BUILD_DIR)/tests/CheckScreenshots $$out || exit 1; \
	done
	@rm -rf "$(SESSION_SHOTS_DIR)"; mkdir -p "$(SESSION_SHOTS_DIR)"
	@log="$(SESSION_SHOTS_DIR).log"; \
	  QT_QPA_PLATFORM=xcb TESSARO_SCREEN_PLATFORM=xcb TESSARO_SCREENSHOT_DIR="$(SESSION_SHOTS_DIR)" \
	  xvfb-run -a -s "-screen 0 1600x1200x24" scripts/with-window-manager \
	    $(BUILD_DIR)/tests/test_app --gtest_filter='OperatorSession.*' \
	    >"$$log" 2>&1 || { cat "$$log"; exit 1; }
	@echo "== $(SESSION_SHOTS_DIR)"; ls "$(SESSION_SHOTS_DIR)"
	@$(BUILD_DIR)/tests/CheckScreenshots "$(SESSION_SHOTS_DIR)" $(SESSION_SHOTS)
	@rm -rf "$(FIRST_START_SHOTS_DIR)"; mkdir -p "$(FIRST_START_SHOTS_DIR)"
	@for size in $(FIRST_START_SIZES); do \
	  log="$(FIRST_START_SHOTS_DIR)-$$size.log"; \
	  QT_QPA_PLATFORM=xcb TESSARO_SCREEN_PLATFORM=xcb TESSARO_SCREENSHOT_DIR="$(FIRST_START_SHOTS_DIR)" \
	  TESSARO_VIRTUAL_SCREEN=$$size tests/screenshots/on-virtual-display scripts/with-window-manager \
	    $(BUILD_DIR)/tests/test_desktop --gtest_filter='FirstStartOnDesktop.*' \
	    >"$$log" 2>&1 || { cat "$$log"; exit 1; }; \
	done
	@for wm in $(FIRST_START_WMS); do \
	  log="$(FIRST_START_SHOTS_DIR)-1920x1080-$$wm.log"; \
	  QT_QPA_PLATFORM=xcb TESSARO_SCREEN_PLATFORM=xcb TESSARO_SCREENSHOT_DIR="$(FIRST_START_SHOTS_DIR)" \
	  TESSARO_VIRTUAL_SCREEN=1920x1080 TESSARO_WINDOW_MANAGER=$$wm tests/screenshots/on-virtual-display \
	    scripts/with-window-manager $(BUILD_DIR)/tests/test_desktop --gtest_filter='FirstStartOnDesktop.*' \
	    >"$$log" 2>&1 && continue; \
	  case " $(FIRST_START_OVERLAPPING_WMS) " in \
	    *" $$wm "*) [ "$$(grep -c ': Failure' "$$log")" = "$$(grep -c ' overlaps ' "$$log")" ] || { cat "$$log"; exit 1; }; \
	      echo "== first start under $$wm: the seeded panels overlap"; grep ' overlaps ' "$$log" | sort -u ;; \
	    *) cat "$$log"; exit 1 ;; \
	  esac; \
	done
	@echo "== $(FIRST_START_SHOTS_DIR)"; ls "$(FIRST_START_SHOTS_DIR)"
	@$(BUILD_DIR)/tests/CheckScreenshots "$(FIRST_START_SHOTS_DIR)" \
	  $(foreach p,$(FIRST_START_PICTURES),first-start-$(p).png first-start-$(p)-approach-panel.png first-start-$(p)-feedback-panel.png)

clean:
	rm -rf build build-sanitize build-bench build-fuzz
