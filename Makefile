# The two commands of the README:
#   make demo   builds ZELK and plots examples/helix.dat with zelkps
#   make test   builds ZELK and runs every test (installing Ghostscript and
#               hp2xx first when they are missing and we are root)
BUILD ?= build
JOBS ?= 2

.PHONY: all build demo test tools sanitize install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

demo: build
	BUILD=$(BUILD) scripts/demo.sh

tools:
	scripts/install-test-tools.sh

test: tools build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: tools
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DZELK_SANITIZE=ON
	cmake --build build-sanitize -j$(JOBS)
	cd build-sanitize && ctest --output-on-failure -j$(JOBS)

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) build-sanitize
