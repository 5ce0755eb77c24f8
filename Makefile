# The two set-up commands: `make run` and `make test`. Both install the Debian packages
# the project needs when any is missing, configure and build.

JOBS ?= $(shell nproc)
RELEASE := build/release
ASAN := build/asan
FUZZ := build/fuzz
CLANG := build/clang
WERROR := $(if $(CORVELLE_WERROR),ON,OFF)

# A bare `make` says what there is to make; it builds nothing.
help:
	@echo "make run     build and start Corvelle (without a display: the headless demo)"
	@echo "make test    build with AddressSanitizer and UBSan, run every test and the fuzz targets"
	@echo "make bench   build the release and print what a capture, a fast copy, the disc catalogue, encoding, the best fit, a long list of audio files and the command line's start cost"
	@echo "make format  format the C++ sources with clang-format"

# Benchmarks, in the release build; their figures are not tests.
bench: build-release
	@cmake --build $(RELEASE) --target bench-capture bench-wavein bench-catalogue bench-fastcopy bench-compress bench-bestfit bench-filelist bench-cli -j $(JOBS)
	@$(RELEASE)/tools/bench-capture
	@$(RELEASE)/tools/bench-wavein
	@$(RELEASE)/tools/bench-catalogue
	@$(RELEASE)/tools/bench-fastcopy
	@$(RELEASE)/tools/bench-compress
	@$(RELEASE)/tools/bench-bestfit
	@$(RELEASE)/tools/bench-filelist
	@$(RELEASE)/tools/bench-cli

.PHONY: help bench run test deps build-release build-asan build-fuzz build-clang format format-check

deps:
	@tools/install-deps.sh

build-release: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_TESTS=OFF -DCORVELLE_WERROR=$(WERROR) >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVELLE_SANITIZE=ON -DCORVELLE_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)

# The fuzz targets need clang's libFuzzer, so they have a build of their own.
build-fuzz: deps
	@cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCORVELLE_FUZZ=ON -DCORVELLE_TESTS=OFF -DCORVELLE_WERROR=$(WERROR) >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)

# The whole program with clang too (no optimisation, no tests), so that code one of the two
# compilers rejects never lands.
build-clang: deps
	@cmake -S . -B $(CLANG) -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=clang++ -DCORVELLE_TESTS=OFF -DCORVELLE_WERROR=$(WERROR) >/dev/null
	@cmake --build $(CLANG) -j $(JOBS)

run: build-release
	@tools/run.sh $(RELEASE)/Corvelle

test: build-asan build-fuzz build-clang
	@cd $(ASAN) && ctest --output-on-failure -j $(JOBS) --timeout 300
	@cd $(FUZZ) && ctest --output-on-failure -j $(JOBS) --timeout 300

format:
	@git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
