#!/usr/bin/env bash
# Set-up, build and every test: the plain build first, then the libraries and
# their tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the service client's tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The kit installs and an outside application finds it with find_package.
rm -rf build/stage build/consumer
cmake --install build --prefix "$PWD/build/stage" >/dev/null
cmake -S tests/consumer -B build/consumer -G Ninja -DCMAKE_PREFIX_PATH="$PWD/build/stage" >/dev/null
cmake --build build/consumer >/dev/null
LD_LIBRARY_PATH="$PWD/build/stage/lib" build/consumer/consumer

# A C application built with pkg-config's flags alone: the C example, from the
# staged install, against its dictionary and the stand-in server.
pcdir=$(dirname "$(find build/stage -name svckit.pc)")
pcflags=$(PKG_CONFIG_PATH="$PWD/$pcdir" pkg-config --cflags --libs svckit)
pclibdir=$(PKG_CONFIG_PATH="$PWD/$pcdir" pkg-config --variable=libdir svckit)
"${CC:-cc}" -o build/consumer/untyped_call examples/untyped_call.c $pcflags
LD_LIBRARY_PATH="$pclibdir" bash examples/untyped_call_test.sh build/consumer/untyped_call \
  build/bin/svckit-example-typed build/bin/svckit-standin-server build/bin/svckit-keytool \
  build/stage/share/svckit/msg_dictionary.xml >build/consumer/untyped_call.log ||
  { cat build/consumer/untyped_call.log; exit 1; }

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSVCKIT_SANITIZE=ON \
  -DSVCKIT_BUILD_BENCH=OFF -DSVCKIT_BUILD_EXAMPLES=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# The service client's tests again under ThreadSanitizer: set-up and calls on
# several threads at once.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSVCKIT_TSAN=ON -DSVCKIT_BUILD_SCHEMA=OFF \
  -DSVCKIT_BUILD_BENCH=OFF -DSVCKIT_BUILD_EXAMPLES=OFF
cmake --build build-tsan -j"$jobs" --target client_tests client_c_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -R '^Client' --output-on-failure -j"$jobs"
