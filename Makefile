# The two commands of the README:
#   make demo   installs what building needs when it is missing (as root;
#               anyone else is told what to install), builds the programs
#               alone (no tests, no GoogleTest needed) and plots
#               examples/helix.dat with each of them
#   make test   builds everything and runs every test (installing what the
#               tests need first when it is missing and we are root)
#   make python builds the Python module zelk and points Debian's python3
#               at it (see scripts/python-module.sh)
# CMAKE_ARGS passes options to CMake, such as -DZELK_CAIRO=OFF to build
# without zelkpdf and zelkpng.
BUILD ?= build
JOBS ?= 2
CMAKE_ARGS ?=

.PHONY: all build demo test tools sanitize golden install clean python

all: build

# A first configuration leaves the tests out when GoogleTest is missing;
# `make test` asks for them.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) \
	      $(if $(wildcard /usr/include/gtest/gtest.h),,-DZELK_TESTS=OFF)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

# Configured every time: a configuration that stopped for want of a
# package is taken up again once it is there.
demo:
	scripts/build-deps.sh $(if $(findstring ZELK_CAIRO=OFF,$(CMAKE_ARGS)),--no-cairo)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) \
	      $(if $(wildcard /usr/include/gtest/gtest.h),,-DZELK_TESTS=OFF)
	cmake --build $(BUILD) --target programs -j$(JOBS)
	BUILD=$(BUILD) scripts/demo.sh

# The Python module (no download: Debian's python3, numpy and pybind11,
# installed first when missing and we are root).
python:
	scripts/build-deps.sh --python $(if $(findstring ZELK_CAIRO=OFF,$(CMAKE_ARGS)),--no-cairo)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_PYTHON=ON $(CMAKE_ARGS) \
	      $(if $(wildcard /usr/include/gtest/gtest.h),,-DZELK_TESTS=OFF)
	cmake --build $(BUILD) --target zelk_python -j$(JOBS)
	scripts/python-module.sh $(BUILD)

tools:
	scripts/install-test-tools.sh --browser

test: tools
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_TESTS=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
# (What fontconfig and the libraries under cairo keep for the whole process
# is not counted as leaked: fuzz/lsan.supp.)
sanitize: tools
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DZELK_SANITIZE=ON
	cmake --build build-sanitize -j$(JOBS)
	cd build-sanitize && LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0 \
	    ctest --output-on-failure -j$(JOBS)

# Records every program's results again in interfaces/*/golden/: only for a
# deliberate change of output, to be explained in its commit.
golden: build
	cd $(BUILD) && ZELK_RECORD_GOLDEN=1 ./tests/golden_test

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz
