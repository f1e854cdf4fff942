# Set-up-and-go entry points.  See README.md.
BUILD   ?= build
ASAN    ?= build-asan
JOBS    ?= $(shell nproc)
EXAMPLE ?= examples/queens-8.xml
CTEST    = ctest --output-on-failure -j $(JOBS) --timeout 600

.PHONY: all deps configure build build-asan run test test-release test-asan format format-check bench fuzz clean

all: build

deps:
	@scripts/deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_SANITIZE=ON
	cmake --build $(ASAN) -j $(JOBS)

# Builds only the program, then solves the example and says what the exit
# status means (10 and 20 are answers, not failures).
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target vantor
	@scripts/run-example.sh $(BUILD)/vantor $(EXAMPLE)

test-release: build
	cd $(BUILD) && $(CTEST)

test-asan: build-asan
	cd $(ASAN) && $(CTEST)

# The whole suite, once in Release and once under ASan+UBSan, after the
# format check.
test: format-check
	$(MAKE) test-release
	$(MAKE) test-asan

format-check: deps
	@scripts/format-check.sh

format:
	@scripts/format-check.sh --fix

bench: build
	bench/run.sh $(BUILD)

fuzz:
	@scripts/deps.sh --fuzz
	fuzz/run.sh

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz
