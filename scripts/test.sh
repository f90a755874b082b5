#!/usr/bin/env bash
# Runs the suite in the optimised tree that scripts/build.sh builds (build/,
# the code that ships, with the kernels chosen at run time); then builds it
# with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and
# runs it; then builds the threaded tests with ThreadSanitizer into
# build-tsan/ and runs those.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

# Every C and C++ source follows the house style (check only). Outside a git
# checkout the sources are listed from the tree, build folders left out.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.c' '*.cpp' '*.h'
else
  find . \( -name 'build' -o -name 'build-*' -o -name '.*' ! -name '.' \) -prune -o \
    -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0
fi | xargs -0 clang-format --dry-run -Werror

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS" --timeout 900)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVLM_SANITIZE=address
cmake --build build-asan -j "$JOBS"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -j "$JOBS" --timeout 900)

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVLM_SANITIZE=thread
cmake --build build-tsan -j "$JOBS" --target threaded_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
   ctest --output-on-failure -j "$JOBS" -L threads --timeout 900)
