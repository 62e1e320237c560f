# make run   installs what is missing, builds the page and the host, opens the app
# make test  the same set-up and build, then every test (CTest, Vitest, Playwright)
# make bench runs the benchmarks under bench/
# make package builds the Debian package; make install PREFIX=... installs the same files
# make animated-data  rewrites ui/data/animatedEmojiData.json from the datasets and tools/animated-emoji-codes.json
# make emoji-supplement regenerates the checked-in emoji font shell/fonts/emoji-supplement.ttf

BUILD    ?= build
WERROR   := $(if $(CI),ON,OFF)
APP      := $(BUILD)/src/pictorium
PREFIX   ?= /usr/local
# Without a display the app runs under Xvfb with a private session bus (see the script).
HEADLESS := $(if $(DISPLAY),,tools/run-headless.sh)

.PHONY: all setup page configure host build run test test-unit test-page test-e2e bench package install animated-data emoji-supplement clean

all: build

setup:
	@tools/install-deps.sh

page: setup
	npx vite build --logLevel warn

configure: page
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTORIUM_WERROR=$(WERROR) >/dev/null

# The application alone, for make run.
host: configure
	cmake --build $(BUILD) --target pictorium

# Everything: the application, the test build of the host, the tests and the benchmarks.
build: configure
	cmake --build $(BUILD)

run: host
	$(HEADLESS) $(APP)

test: build
	npx tsc --noEmit -p tsconfig.json
	$(MAKE) --no-print-directory test-unit test-page test-e2e

test-unit:
	xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
	  ctest --test-dir $(BUILD) --output-on-failure -j4

test-page:
	npx vitest run

test-e2e:
	npx playwright test

bench: build
	@tools/install-deps.sh --bench
	bench/run-all.sh $(BUILD)

# $(BUILD)/pictorium_<version>_<arch>.deb, from the install rules in packaging/.
package: host
	cpack --config $(BUILD)/CPackConfig.cmake

# The package's files under PREFIX instead of /usr, stripped like the package's (DESTDIR applies).
install: host
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# Not part of the build: the data file is checked in, and the page's build only copies it.
animated-data: setup
	node tools/animated-emoji-data.mjs

# Run when the catalogue or the system's emoji font changes (the font tests say when).
emoji-supplement: setup
	@tools/install-deps.sh --emoji-supplement
	tools/emoji-supplement.py

clean:
	rm -rf $(BUILD) dist dist-bundled-packages.json
