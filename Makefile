# Convenience targets over the CMake presets.
.PHONY: deps build run test asan clean install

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

clean:
	rm -rf build
