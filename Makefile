# Thin wrappers over scripts/install-deps, CMake and CTest; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=
DEMO_DB ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/quorvex/qvrx7.db

.PHONY: deps configure build run test demo-db bench clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo-db: build
	@if [ ! -s "$(DEMO_DB)" ]; then \
	  mkdir -p "$(dir $(DEMO_DB))" && \
	  $(BUILD)/tools/mkdb/quorvex-mkdb --private 20000 --plants 2000 "$(DEMO_DB).part" && \
	  mv "$(DEMO_DB).part" "$(DEMO_DB)"; \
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

clean:
	rm -rf $(BUILD)
