# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The koble developers
# Convenience targets over the CMake presets.
.PHONY: deps build run test asan clean install package check-package

deps:
	@scripts/install-deps

# Only the two programs: the test programs are built by make test.
build: deps
	cmake --preset release
	cmake --build --preset release --target koble scroller

# Assembles the example program; its output files appear next to it in examples/.
run: build
	build/release/koble examples/hello.asm

test: deps
	cmake --preset debug
	cmake --build --preset debug
	ctest --preset debug

asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

install: build
	cmake --install build/release

# The Debian package, build/package/koble_<version>_<arch>.deb, built by CPack
# and refused when lintian finds an error in it (docs/packaging.md).
package:
	@scripts/install-deps dpkg-dev file lintian
	cmake --preset package
	cmake --build --preset package
	rm -rf build/package/*.deb build/package/_CPack_Packages
	cpack --preset package
	rm -rf build/package/_CPack_Packages
	lintian --fail-on error build/package/*.deb

# make package, then what the package must hold and do (tests/package/check-package).
check-package: package
	tests/package/check-package

clean:
	rm -rf build
