#!/usr/bin/env bash
# Builds the web page (web/build.sh) and the native program beside it, then
# runs the page's tests in headless Chromium with Node.js's test runner, and
# those of the exact path in headless Firefox too. The native program's files
# are what the page's are judged against.
#
# Needs emscripten, chromium, firefox-esr, Node.js with npm, and what the
# native build needs (cmake, a C++20 compiler). CHROMIUM and FIREFOX name the
# browsers when they are not on PATH as chromium and firefox-esr (or
# firefox); TESSERA_NATIVE names a native tessera to use instead of building
# one.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
web=$root/web
jobs=${TESSERA_WEB_JOBS:-4}

"$web"/build.sh

# The search kernels as the two modules run them, the SIMD128 set and the
# relaxed one, held bit for bit to the literal search by the native
# differential tests built for WebAssembly, with the relaxed instructions
# moved to the standard's numbers as in the page's module; run in a Node.js
# with relaxed SIMD and without fetch (see web/CMakeLists.txt). The portable
# set, which the modules never pick, and the whole-search comparisons, the
# slow ones, run natively: the search around the kernels is the same code.
if [[ -d /usr/share/nodejs ]]; then
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
fi
cmake --build "$root"/build-web/wasm --target tessera_kernel_tests -j "$jobs"
# The link's own .wasm stays as it is, for the next build to find.
kernel_tests=$root/build-web/kernel-tests
mkdir -p "$kernel_tests"
cp "$root"/build-web/wasm/web/tessera_kernel_tests.js "$kernel_tests"/
"$web"/tools/relaxed_module.sh "$root"/build-web/wasm/web/tessera_kernel_tests.wasm \
  "$kernel_tests"/tessera_kernel_tests.wasm
node --no-experimental-fetch --experimental-wasm-relaxed-simd "$kernel_tests"/tessera_kernel_tests.js \
  --gtest_filter='*/simd128:*/relaxed_simd128:-*WholeRun*'

if [[ -z ${TESSERA_NATIVE:-} ]]; then
  native_build=$root/build-web/native
  cmake -S "$root" -B "$native_build" -DCMAKE_BUILD_TYPE=Release -DTESSERA_WERROR=ON \
    -DTESSERA_BUILD_TESTS=OFF -DTESSERA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$native_build" --target tessera tessera-view tessera-frames fixed_colours -j "$jobs"
  export TESSERA_NATIVE=$native_build/bin/tessera
fi

# The test packages exactly as the lockfile pins them, installed again only
# when the lockfile changes.
stamp=$web/node_modules/.tessera-package-lock.json
if ! cmp -s "$web"/package-lock.json "$stamp"; then
  (cd "$web" && npm ci --no-audit --no-fund)
  cp "$web"/package-lock.json "$stamp"
fi

mkdir -p "$root"/build-web/screenshots
export TESSERA_WEB_SITE=$root/build-web/site
export TESSERA_WEB_SCREENSHOTS=$root/build-web/screenshots
cd "$web"
# Test files side by side, as Node.js runs them (one fewer than the
# processors), but at least two: a page test spends much of its time waiting
# on its browser (Firefox takes seconds to start), which on two processors
# the other file's work fills.
files_at_once=$(($(nproc) - 1))
((files_at_once < 2)) && files_at_once=2
# The tests by folder: tests/node/ run in Node.js alone; tests/browser/ run
# a page, in Chromium and then in Firefox; tests/cross_browser/ drive both
# browsers themselves, once.
node --test --test-concurrency="$files_at_once" tests/node/*.test.mjs
TESSERA_WEB_BROWSER=chromium node --test --test-concurrency="$files_at_once" tests/browser/*.test.mjs \
  tests/cross_browser/*.test.mjs
TESSERA_WEB_BROWSER=firefox node --test --test-concurrency="$files_at_once" tests/browser/*.test.mjs
