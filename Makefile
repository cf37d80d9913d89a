# make run   installs what is missing, builds the programs, and starts Linkwright on the simulated bench
# make test  installs what is missing, builds everything under ASan + UBSan, and runs every test
# make bench builds the optimised programs and benchmarks and runs the benchmarks
# make fuzz  builds the parsers' libFuzzer program with clang and fuzzes each parser for a minute
# make package builds the Debian package (build/linkwright_*.deb) and tests it

BUILD       ?= build
CHECK_BUILD ?= build-asan
FUZZ_BUILD  ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc)

.PHONY: deps build configure-asan build-asan run test bench fuzz package clean

deps:
	bash scripts/install-deps.sh

# Configures the optimised programs and benchmarks (line tables only as debug information: enough
# for a backtrace, and a third quicker to compile than full information); the targets that use it
# build what they need.
build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
	  -DLINKWRIGHT_SANITIZE=OFF -DLINKWRIGHT_BUILD_GUI=ON -DLINKWRIGHT_BUILD_TESTS=OFF -DLINKWRIGHT_BUILD_BENCH=ON

# Every library, program, window and test, built once, with AddressSanitizer and
# UndefinedBehaviorSanitizer: the build the tests run in. A library's files compile eight to a
# unit (their headers parsed once, not eight times): a clean build in about half the time, at the
# price of an edit recompiling its seven neighbours.
UNITY_BATCH ?= 8
configure-asan: deps
	cmake -S . -B $(CHECK_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
	  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=$(UNITY_BATCH) \
	  -DLINKWRIGHT_SANITIZE=ON -DLINKWRIGHT_BUILD_GUI=ON -DLINKWRIGHT_BUILD_TESTS=ON -DLINKWRIGHT_BUILD_BENCH=OFF

build-asan: configure-asan
	cmake --build $(CHECK_BUILD) -j $(JOBS)

run: build
	cmake --build $(BUILD) -j $(JOBS) --target Linkwright Burstwise
	bash scripts/run-linkwright.sh $(BUILD)/bin/Linkwright

test: build-asan
	cd $(CHECK_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bin/instrument_bench
	$(BUILD)/bin/results_bench
	$(BUILD)/bin/sourcecal_bench
	$(BUILD)/bin/powermeter_bench
	$(BUILD)/bin/option003_bench
	$(BUILD)/bin/burstwise_bench
	$(BUILD)/bin/stall_bench
	bash scripts/bench-sockets.sh $(BUILD)

# The parsers under libFuzzer with ASan and UBSan; findings land in $(FUZZ_BUILD)/fuzz-findings.
fuzz:
	bash scripts/install-deps.sh fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DLINKWRIGHT_FUZZ=ON \
	  -DLINKWRIGHT_BUILD_GUI=OFF -DLINKWRIGHT_BUILD_TESTS=OFF -DLINKWRIGHT_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_parsers
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Debian package, checked: its files, its dependencies and the installed program started.
# Its test runs the whole Linkwright once more on the package's own files, through the program
# test of the test build (already built after `make test`).
package: build configure-asan
	bash scripts/install-deps.sh package
	cmake --build $(BUILD) -j $(JOBS) --target Linkwright Burstwise t530-sim linkwright-password manpages
	cmake --build $(CHECK_BUILD) -j $(JOBS) --target installed_program_tests
	cd $(BUILD) && cpack
	bash scripts/package-test.sh $$(ls -t $(BUILD)/linkwright_*.deb | head -1) $(CHECK_BUILD)/bin/installed_program_tests

clean:
	rm -rf $(BUILD) $(CHECK_BUILD) $(FUZZ_BUILD)
