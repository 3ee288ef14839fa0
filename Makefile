# The two commands of the README, and the rest of the work around them. Each target installs
# only the groups of Debian packages it needs (scripts/install-deps.sh lists them).
BUILD ?= build
JOBS ?= $(shell nproc)
PROGRAM := $(BUILD)/bin/tarvelin
DEPS := scripts/install-deps.sh
# The package's tests need the test group, unless they are left out.
PACKAGE_GROUPS := build $(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),,run test) package

.PHONY: all build run test bench fuzz test-sanitize package check-package screenshots artwork clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Without a display the window has nowhere to go: say so before installing or building anything.
run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: there is no display here, so the window has nowhere to show." >&2; \
	  echo "Run it in a terminal on a desktop, or from a desktop over ssh -X: ssh -X this-machine, then make run." >&2; \
	  echo "(make test needs no display: it starts a virtual one of its own.)" >&2; \
	  exit 1; fi
	@$(DEPS) build run
	@$(MAKE) --no-print-directory build
	cd archive && ../$(PROGRAM)

test:
	@$(DEPS) build run test
	@$(MAKE) --no-print-directory build
	scripts/run-tests.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-*

bench:
	@$(DEPS) build run test bench
	scripts/bench.sh

fuzz:
	@$(DEPS) build fuzz
	scripts/fuzz.sh

test-sanitize:
	@$(DEPS) build run test
	scripts/test-sanitize.sh

# The Debian package, in build-deb/; DEB_BUILD_OPTIONS=nocheck leaves the tests out.
package:
	@$(DEPS) $(PACKAGE_GROUPS)
	scripts/package.sh build-deb

# The package installed on this machine beside dictd and removed again (as root): the system's
# DICT server answers for the dictionary in between, and no longer after.
check-package:
	packaging/check-package.sh

# The screenshots of the AppStream metainfo, taken by the end-to-end driver.
screenshots:
	@$(DEPS) build run test
	@$(MAKE) --no-print-directory build
	/usr/bin/python3 tests/e2e/e2e.py --program $(PROGRAM) --archive archive --group main \
	  --case screenshots --screenshots packaging/screenshots

artwork:
	/usr/bin/python3 tools/make_artwork.py
