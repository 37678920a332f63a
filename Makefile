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

test: build-test
	@scripts/run_tests.sh

bench: build-release build-test
	@python3 tests/bench/run_all.py
