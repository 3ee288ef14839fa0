# The two commands of the README, and the rest of the work around them.
BUILD ?= build
JOBS ?= $(shell nproc)
PROGRAM := $(BUILD)/bin/tarvelin

.PHONY: all deps build run test bench fuzz test-sanitize package artwork clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "tarvelin needs a display: run it on a desktop, or under a virtual one: xvfb-run make run"; exit 1; fi
	cd archive && ../$(PROGRAM)

test: deps build
	scripts/run-tests.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-*

bench: deps
	scripts/bench.sh

fuzz: deps
	scripts/fuzz.sh

test-sanitize: deps
	scripts/test-sanitize.sh

package: deps build
	scripts/package.sh $(BUILD)

artwork:
	/usr/bin/python3 tools/make_artwork.py
