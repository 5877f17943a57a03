# Thin wrappers over scripts/install-deps, CMake and CTest; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=
DEMO_DB ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/quorvex/qvrx7.db
FUZZ_SECONDS ?= 60
# The threading tests: the directory folder, the shell tests that run searches, the call
# journal's thread and the reception of caller numbers that writes to it, and the check of the
# ThreadSanitizer set-up itself.
TSAN_TESTS ?= ^directory_|^shell_test_directory_search$$|^shell_test_output_menu$$|^journal_|^shell_test_call_journal(_control|_model)?$$|^shell_test_caller_number_reception$$|^tsan_
FUZZ_FLAGS = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF \
  -DQUORVEX_FUZZ=ON -DQUORVEX_SANITIZE=fuzzer-no-link,address,undefined
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Debian's Qt is not built with ThreadSanitizer: accesses inside it are not checked, and a
# preloaded library tells the sanitizer about Qt's queued hand-overs (tests/tsan). The
# children that QProcess forks go straight to exec: the sanitizer need not stop them.
TSAN_ENV = TSAN_OPTIONS=ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0 \
  LD_PRELOAD=$(CURDIR)/build-tsan/tests/tsan/libquorvex_tsan_qt.so

.PHONY: deps configure build programs run test demo-db bench fuzz test-asan test-tsan install deb clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The programs alone, without the test suite: what `make run` needs.
programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quorvex ringbridge quorvex-mkdb quorvex-dial

demo-db: programs
	@if [ ! -s "$(DEMO_DB)" ]; then \
	  mkdir -p "$(dir $(DEMO_DB))" && \
	  $(BUILD)/tools/mkdb/quorvex-mkdb --private 20000 --plants 2000 "$(DEMO_DB)"; \
	fi
	@echo "Demo directory database: $(DEMO_DB)"

run: demo-db
	@if [ -x $(BUILD)/src/shell/quorvex ]; then \
	  QUORVEX_DATABASE="$(DEMO_DB)" $(BUILD)/src/shell/quorvex; \
	fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@cmake --build $(BUILD) --target bench

fuzz: deps
	@cmake -S . -B build-fuzz $(FUZZ_FLAGS) >/dev/null
	@cmake --build build-fuzz --target fuzz_targets -j $(JOBS)
	@tests/fuzz/run-fuzzers build-fuzz $(FUZZ_SECONDS)

test-asan: deps
	@cmake -S . -B build-asan -DQUORVEX_SANITIZE=address,undefined $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 600

test-tsan: deps
	@cmake -S . -B build-tsan -DQUORVEX_SANITIZE=thread $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) --timeout 600 \
	  -R '$(TSAN_TESTS)'

# PREFIX is where the programs will live; DESTDIR, when set, is a staging root in front of it.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb: build
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
