# Thin wrapper over CMake for the README's commands.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test demo bench bench-kernel install package clean

all: build

$(BUILD)/CMakeCache.txt:
	./scripts/setup.sh
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	./scripts/demo.sh $(BUILD)/tavix

bench: build
	./bench/run.sh $(BUILD)/tavix

# Tracing against a ray tracing kernel library's on the same rays
# (bench/kernel.sh); nothing is measured without Embree 3.
bench-kernel: build
	./bench/kernel.sh $(BUILD)/tavix

# PREFIX=/some/where installs there (default /usr/local); DESTDIR stages it.
install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# A Debian package of what install installs, under /usr: $(BUILD)/tavix_*.deb
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
