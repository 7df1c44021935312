# Two entry points for a fresh Debian machine: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

PACKAGES := cmake make g++ pkg-config qt6-base-dev libgl-dev libjpeg62-turbo-dev \
            libgtest-dev libgmock-dev libbenchmark-dev \
            xvfb xauth xdotool x11-utils srecord fonts-dejavu-core fonts-liberation2 hyperfine \
            libxcb1-dev dbus-daemon libsqlite3-dev sqlite3 zlib1g-dev nlohmann-json3-dev \
            libpq-dev postgresql time \
            librsvg2-bin desktop-file-utils shared-mime-info libxml2-utils libglib2.0-bin \
            at-spi2-core python3-gi gir1.2-atspi-2.0 qt6-gtk-platformtheme openbox
# What a desktop commonly has besides, for `make test-desktop`: another monospace face, the
# session bus launcher and the German locale's data.
DESKTOP_PACKAGES := fonts-noto-mono fonts-liberation2 dbus-x11 locales fontconfig
# Where "make install" puts the program for the current user.
PREFIX ?= $(HOME)/.local

# `make fuzz` runs each fuzz target for FUZZ_SECONDS, built with clang in FUZZ_DIR.
FUZZ_PACKAGES := clang libclang-rt-dev
FUZZ_SECONDS ?= 180
FUZZ_DIR ?= build-fuzz

.PHONY: deps build run test test-desktop screenshots bench fuzz install uninstall dist format check-format clean

deps:
	@tools/install-deps.sh $(PACKAGES)

build: deps
	@cmake -S . -B $(BUILD_DIR) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@tools/run-wizard.sh $(BUILD_DIR)/dist

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The suite again as a desktop user has it (not root, German, ZELVANE_PROGRAMMER_DIR set,
# Noto Sans Mono), reusing the build of `make test`.
test-desktop: build
	@tools/install-deps.sh $(DESKTOP_PACKAGES)
	@tools/test-as-desktop-user.sh $(BUILD_DIR)

screenshots: build
	@tools/screenshots.sh $(BUILD_DIR)

bench: build
	@bench/run.sh $(BUILD_DIR)

install: build
	@cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Reads the manifest the install left, so it needs no build.
uninstall:
	@bash resources/desktop/install.sh --uninstall --prefix "$(PREFIX)"

dist: build
	@cmake --build $(BUILD_DIR) --target dist_archive

fuzz:
	@tools/install-deps.sh $(PACKAGES) $(FUZZ_PACKAGES)
	@JOBS=$(JOBS) tests/fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# The repository's .clang-format over every C++ source; CI fails on a file that differs.
format:
	@tools/install-deps.sh clang-format
	@git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format -i --style=file

check-format:
	@tools/install-deps.sh clang-format
	@tools/check-format.sh

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
