# Entry points: `make demo` and `make test` work on a fresh machine.
PYTHON ?= /usr/bin/python3
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
CMAKE_FLAGS = -G Ninja -DPython3_EXECUTABLE=$(PYTHON)

.PHONY: deps build test test-cpp test-python demo sanitize bench fuzz fuzz-build format clean

deps:
	./scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test-cpp: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --no-tests=error

test-python: build
	PYTHONPATH=python $(PYTHON) -m pytest -q tests/python

test: test-cpp test-python

demo: build
	PYTHONPATH=python $(PYTHON) examples/demo.py

sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) $(CMAKE_FLAGS) -DZUB_SANITIZE=ON -DZUB_PYTHON=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target zub_tests
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) --no-tests=error

bench: deps
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_FLAGS) -DZUB_BENCH=ON -DZUB_PYTHON=OFF -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench_*; do echo "== $$b"; $$b; done
	$(MAKE) build
	@echo "== bench/query_vs_sqlite.py"
	PYTHONPATH=python $(PYTHON) bench/query_vs_sqlite.py

# The libFuzzer targets (fuzz/fuzz_*.cpp) under ASan+UBSan, each run for FUZZ_SECONDS; fails on
# any finding (crash files land in $(FUZZ_BUILD)/findings/).
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 -DZUB_FUZZ=ON -DZUB_PYTHON=OFF \
	  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -gline-tables-only"
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target zub_fuzz_targets

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) $(PYTHON) fuzz/run.py $(FUZZ_BUILD)

format:
	clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/cpp/*.cpp' 'bench/*.cpp')

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) python/zub/_zub*.so
