#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan and runs every test there. Any report fails its test: UBSan
# stops at the first, ASan and LeakSanitizer end the process with an error.
# Arguments go to ctest (e.g. -R SecondStart).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
sanitizers="-fsanitize=address,undefined"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Optimised lightly, with frame pointers, so that reports name whole stacks;
# the benchmarks measure nothing useful here and are left out. Warnings are
# the normal build's to judge: GCC warns falsely under the sanitizers.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_CXX_FLAGS="$sanitizers -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" "${launcher[@]}" >/dev/null
cmake --build build-asan
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
