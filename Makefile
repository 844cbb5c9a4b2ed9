# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The koble developers
# Convenience targets over the CMake presets.
.PHONY: deps build run test asan clean install package install-package remove-package check-package

deps:
	@scripts/install-deps

# Only the two programs: the test programs are built by make test.
build: deps
	cmake --preset release
	cmake --build --preset release --target koble scroller

# Assembles the example program; its output files appear next to it in examples/.
run: build
	build/release/koble examples/hello.asm

test:
	@scripts/install-deps --tests
	cmake --preset debug
	cmake --build --preset debug
	ctest --preset debug

asan:
	@scripts/install-deps --tests
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# Right after make build (the manual pages are built with the programs);
# DESTDIR and PREFIX as usual, e.g. make install DESTDIR=/tmp/stage PREFIX=/usr.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build/release $(if $(PREFIX),--prefix "$(PREFIX)")

# The Debian packages, build/package/koble_<version>_<arch>.deb and
# koble-scroller_<version>_<arch>.deb, built by CPack and refused when lintian
# finds an error or a warning in them (docs/packaging.md). Their time stamps
# are the last commit's, so that two builds of one commit give the same bytes.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || echo 0)
export SOURCE_DATE_EPOCH
package:
	@scripts/install-deps dpkg-dev file lintian
	cmake --preset package
	cmake --build --preset package
	rm -rf build/package/*.deb build/package/_CPack_Packages
	cpack --preset package
	rm -rf build/package/_CPack_Packages
	lintian --fail-on error,warning build/package/*.deb

# The packages built above, installed with the libraries they need, and
# removed again: apt-get as root, through sudo otherwise. PACKAGES names which
# (koble, koble-scroller).
PACKAGES ?= koble
AS_ROOT := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
install-package:
	$(AS_ROOT) apt-get install -y $(foreach p,$(PACKAGES),./build/package/$(p)_*.deb)

remove-package:
	$(AS_ROOT) apt-get remove -y $(PACKAGES)

# make package, then what the package must hold and do (tests/package/check-package).
check-package: package
	tests/package/check-package

clean:
	rm -rf build
