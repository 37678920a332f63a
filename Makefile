# The two commands of the README. Both run the set-up script first, so a fresh Debian
# machine needs nothing else.
.PHONY: run test setup build-release build-test bench

JOBS ?= $(shell nproc)

setup:
	@scripts/setup.sh

build-release: setup
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWARDEN_TEST_HOOKS=OFF >/dev/null
	@ninja -C build/release -j $(JOBS) tidewarden-desktop tidewarden

build-test: setup
	@cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEWARDEN_TEST_HOOKS=ON >/dev/null
	@ninja -C build/test -j $(JOBS)

run: build-release
	./build/release/tidewarden-desktop

# Started as root, the suites run as the unprivileged test user that setup.sh creates
# (scripts/test_user.sh); the variable reaches setup.sh through the build's prerequisites.
test: export TIDEWARDEN_TEST_USER := 1

# `make test SAN=1`: the C++ and end-to-end suites against an ASan+UBSan build in build/asan.
ifeq ($(SAN),1)
test: build-asan
	@TIDEWARDEN_BUILD=$(CURDIR)/build/asan TIDEWARDEN_SAN=1 scripts/run_tests.sh
else
test: build-test
	@scripts/run_tests.sh
endif

# Fuzzing, the kill trial and the sanitizer build (make fuzz, make kill-trial, SAN=1).
include scripts/hardening.mk

bench: build-release build-test
	@python3 tests/bench/run_all.py
