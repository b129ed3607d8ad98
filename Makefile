# Set-up, build, run and test. `make run` and `make test` work on a fresh Debian machine.
BUILD ?= build
UBSAN_BUILD ?= build-ubsan
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 20000
CLANG ?= clang-14
CLANGXX ?= clang++-14
JOBS ?= $(shell nproc)
# GoogleTest's header precompiled once per test executable (see docs/ci.md).
TEST_PCH ?= ON
# ON turns compiler warnings in the tree's own code into errors (CI sets it).
WERROR ?= OFF
PACKAGES := build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev \
            libbenchmark-dev libpng-dev zlib1g-dev libiso9660-dev \
            libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev \
            libsdl2-dev clang-14 libclang-rt-14-dev
DEMO_DISC := $(BUILD)/demo
RUN_DIR := $(BUILD)/run
# The whole demo from power-on to the end-of-demo screen; every fourth frame is written (all of
# them would take some 300 MB). The frame cap is only a safety net: the run ends by itself.
RUN_ARGS ?= --data $(DEMO_DISC) --input $(DEMO_DISC)/demo.input --memcard $(RUN_DIR)/card --dump-frames $(RUN_DIR) \
            --dump-every 4 --wav $(RUN_DIR)/audio.wav --frames 7000
# The stage 1-0 walk alone (make run-stage).
STAGE_RUN_ARGS ?= --data $(DEMO_DISC) --stage 1,0 --input $(DEMO_DISC)/walk.input --frames 1500 --dump-frames $(RUN_DIR)

.PHONY: help deps configure build run run-stage test ubsan asan clang-configure clang clang-smoke fuzz-configure fuzz-build fuzz-test fuzz bench clean
.DEFAULT_GOAL := help

help:
	@echo "make run      build the game, write the demo disc and play the whole demo headless with its scripted input (RUN_ARGS=...)"
	@echo "make run-stage  the same, but stage 1-0 alone with the scripted walk (STAGE_RUN_ARGS=...)"
	@echo "make test     build and run every test executable"
	@echo "make build    configure and build into $(BUILD)"
	@echo "make ubsan    build and run the tests under UndefinedBehaviorSanitizer (GCC)"
	@echo "make asan     build and run the tests under AddressSanitizer and UBSan (clang, the fuzz build)"
	@echo "make clang    build and run the tests with clang"
	@echo "make clang-smoke  the clang build of the game alone and its demo run (as CI runs it)"
	@echo "make fuzz     run every fuzz harness for FUZZ_SECONDS (fuzz-test: as CI runs them)"
	@echo "make bench    build and run the benchmarks"
	@echo "make deps     install the Debian packages the build needs"
	@echo "make clean    remove the build folders"
	@echo "JOBS=N limits the parallel build jobs (default: the number of cores)"

# Installs the Debian packages the build needs; does nothing when they are all present.
deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAME_WERROR=$(WERROR) -DGAME_TEST_PCH=$(TEST_PCH)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds only what it runs (the game and the data tool), writes the demo disc (modules, the
# synthetic volume and the controller scripts) and plays the whole demo on it headless, from
# power-on to the end-of-demo screen; the frames and the audio go to $(BUILD)/run.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target game_program mkdemo
	./$(BUILD)/tools/mkdemo $(DEMO_DISC)
	./$(BUILD)/host/game $(RUN_ARGS)

# The same, but stage 1-0 alone with the scripted walk, started at once without the screens.
run-stage: configure
	cmake --build $(BUILD) -j $(JOBS) --target game_program mkdemo
	./$(BUILD)/tools/mkdemo $(DEMO_DISC)
	./$(BUILD)/host/game $(STAGE_RUN_ARGS)

# Builds what the tests run (no benchmarks) and runs them.
test: configure
	cmake --build $(BUILD) -j $(JOBS) --target test_all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under UndefinedBehaviorSanitizer.
ubsan: deps
	cmake -S . -B $(UBSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAME_UBSAN=ON -DGAME_BENCH=OFF \
	  -DGAME_WERROR=$(WERROR)
	cmake --build $(UBSAN_BUILD) -j $(JOBS) --target test_all
	cd $(UBSAN_BUILD) && UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The project and its tests built with clang (optimised, without sanitizers).
clang-configure: deps
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=$(CLANG) \
	  -DCMAKE_CXX_COMPILER=$(CLANGXX) -DGAME_BENCH=OFF -DGAME_WERROR=$(WERROR) -DGAME_TEST_PCH=$(TEST_PCH)

clang: clang-configure
	cmake --build $(CLANG_BUILD) -j $(JOBS) --target test_all
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# The same build, but only the game, the data tool and the demo run (CI's check of clang's
# optimised code, which the sanitizer build's instrumentation does not show).
clang-smoke: clang-configure
	cmake --build $(CLANG_BUILD) -j $(JOBS) --target demo_smoke_tests
	cd $(CLANG_BUILD) && ctest -R '^demo_smoke_tests$$' --output-on-failure

# The fuzz build: everything compiled by clang with AddressSanitizer, UBSan and coverage; the
# libFuzzer harnesses (see docs/fuzzing.md) and the tests each build from the same libraries.
fuzz-configure: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=$(CLANG) \
	  -DCMAKE_CXX_COMPILER=$(CLANGXX) -DGAME_FUZZ=ON -DGAME_TESTS=ON -DGAME_BENCH=OFF -DGAME_WERROR=$(WERROR) \
	  -DFUZZ_RUNS=$(FUZZ_RUNS) -DGAME_TEST_PCH=$(TEST_PCH)

fuzz-build: fuzz-configure
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all

# The tests on the fuzz build. LeakSanitizer stays off: the game's memory is the EE arena.
asan: fuzz-configure
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target test_all
	cd $(FUZZ_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -L unit --output-on-failure -j $(JOBS)

# Each harness over its seeds plus FUZZ_RUNS mutations, as CI runs them.
fuzz-test: fuzz-build
	cd $(FUZZ_BUILD) && ctest -L fuzz --output-on-failure -j $(JOBS)

# Each harness in turn for FUZZ_SECONDS, growing its corpus under $(FUZZ_BUILD)/corpus/.
fuzz: fuzz-build
	./$(FUZZ_BUILD)/fuzz/fuzz_seeds $(FUZZ_BUILD)/seeds
	@for h in $(FUZZ_BUILD)/fuzz/*_fuzz; do \
	  echo "== $$h for $(FUZZ_SECONDS) s"; \
	  fuzz/run_harness.sh $$h $(FUZZ_BUILD) keep -max_total_time=$(FUZZ_SECONDS) || exit 1; \
	done

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(UBSAN_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD)
