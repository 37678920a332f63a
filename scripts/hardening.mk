# Included by the Makefile: the checks beside `make test` (none of them is part of CI).
.PHONY: fuzz build-fuzz build-asan kill-trial

SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

build-asan: setup
	@cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEWARDEN_TEST_HOOKS=ON \
	  "-DCMAKE_CXX_FLAGS=$(SAN_FLAGS)" "-DCMAKE_C_FLAGS=$(SAN_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
	@ninja -C build/asan -j $(JOBS)

# `make fuzz`: builds the libFuzzer targets (clang, ASan+UBSan) in build/fuzz and runs each
# for FUZZ_SECONDS. Not part of `make test`.
FUZZ_SECONDS ?= 60
FUZZ_FLAGS := -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer \
  -Wno-unknown-warning-option
build-fuzz: setup
	@scripts/setup_fuzz.sh
	@cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEWARDEN_TEST_HOOKS=OFF \
	  -DTIDEWARDEN_FUZZ=ON -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
	  "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" "-DCMAKE_C_FLAGS=$(FUZZ_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
	@ninja -C build/fuzz -j $(JOBS) fuzz-targets

fuzz: build-fuzz
	@scripts/fuzz.sh $(FUZZ_SECONDS)

# Sudden death during saves: KILL_TRIALS (default 500) saves killed at random moments.
KILL_TRIALS ?= 500
kill-trial: build-test
	@python3 tests/crash/kill_trial.py --trials $(KILL_TRIALS)

