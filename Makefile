# make run   installs what is missing, builds, and starts Linkwright on the simulated bench
# make test  installs what is missing, builds, and runs every test (also under ASan + UBSan)
# make bench builds and runs the benchmarks

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

.PHONY: deps build build-asan run test bench clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLINKWRIGHT_SANITIZE=OFF -DLINKWRIGHT_BUILD_GUI=ON -DLINKWRIGHT_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

# Every library and test, windows included, built with AddressSanitizer and UndefinedBehaviorSanitizer.
build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLINKWRIGHT_SANITIZE=ON \
	  -DLINKWRIGHT_BUILD_GUI=ON -DLINKWRIGHT_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	bash scripts/run-linkwright.sh $(BUILD)/bin/Linkwright

test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bin/instrument_bench
	$(BUILD)/bin/results_bench
	$(BUILD)/bin/sourcecal_bench
	$(BUILD)/bin/powermeter_bench
	$(BUILD)/bin/option003_bench
	bash scripts/bench-sockets.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
