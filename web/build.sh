#!/usr/bin/env bash
# Builds the web page into build-web/site/ under the repository root: the
# static files of web/site/ beside the converter compiled to WebAssembly.
# Needs Debian's emscripten. Serve the folder with any static server, e.g.
#   cd build-web/site && python3 -m http.server
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wasm_build=$root/build-web/wasm
site=$root/build-web/site

for tool in emcmake em++ node; do
  if ! command -v "$tool" >/dev/null; then
    echo "web/build.sh: $tool not found (Debian: apt-get install emscripten)" >&2
    exit 1
  fi
done

# Debian's emscripten keeps the JavaScript modules its optimiser needs
# (acorn) in /usr/share/nodejs, where a Node.js from elsewhere does not look.
if [[ -d /usr/share/nodejs ]]; then
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
fi

mkdir -p "$wasm_build"
if ! emcmake cmake -S "$root" -B "$wasm_build" -DCMAKE_BUILD_TYPE=Release -DTESSERA_WERROR=ON \
  -DTESSERA_BUILD_TESTS=OFF -DTESSERA_BUILD_BENCH=OFF >"$wasm_build/configure.log" 2>&1; then
  cat "$wasm_build/configure.log" >&2
  echo "web/build.sh: configuring the WebAssembly build failed" >&2
  exit 1
fi
cmake --build "$wasm_build" --target tessera_web tessera_web_relaxed tessera_web_threads \
  tessera_web_threads_relaxed -j "${TESSERA_WEB_JOBS:-4}"

# The two modules share one script: theirs differ in nothing but the name of
# the .wasm, which the page's workers fetch and compile themselves.
if ! sed 's/tessera_web_relaxed\.wasm/tessera_web.wasm/g' "$wasm_build"/web/tessera_web_relaxed.js |
  cmp -s - "$wasm_build"/web/tessera_web.js; then
  echo "web/build.sh: the two modules' scripts differ in more than their .wasm" >&2
  exit 1
fi

# The site is laid anew, so that no file of an earlier build lingers.
rm -rf "$site"
mkdir -p "$site"
cp -R "$root"/web/site/. "$site"/
# The sample, for the page's "Try the sample picture".
cp "$root"/samples/sample.ppm "$site"/
cp "$wasm_build"/web/tessera_web.js "$wasm_build"/web/tessera_web.wasm "$site"/
# The modules with threads, for pages that are cross-origin isolated, each
# with its own script (an address in it differs) and its threads' workers'.
cp "$wasm_build"/web/tessera_web_threads.js "$wasm_build"/web/tessera_web_threads.wasm \
  "$wasm_build"/web/tessera_web_threads.worker.js "$wasm_build"/web/tessera_web_threads_relaxed.js \
  "$wasm_build"/web/tessera_web_threads_relaxed.worker.js "$site"/
"$root"/web/tools/relaxed_module.sh "$wasm_build"/web/tessera_web_relaxed.wasm "$site"/tessera_web_relaxed.wasm
"$root"/web/tools/relaxed_module.sh "$wasm_build"/web/tessera_web_threads_relaxed.wasm \
  "$site"/tessera_web_threads_relaxed.wasm
# The layout of the screen file, from docs/file-formats.md, for the page's "What now";
# then the service worker's list of the site's files, made last.
node "$root"/web/tools/screen_file_page.mjs "$root"/docs/file-formats.md "$site"/screen-file.html
node "$root"/web/tools/stamp_service_worker.mjs "$site"
echo "web/build.sh: the page is in build-web/site/"
