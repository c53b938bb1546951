#!/bin/sh
# The WebAssembly build, the web page and the npm package: builds them
# (web/build.sh), runs the package's own tests under Node's test runner
# against the native commands (both builds, portable and SIMD128, the
# package installed from its .tgz), and the page in Debian's chromium,
# driven by playwright-core, against the native seqconv-convert. Installs
# emscripten and chromium from Debian and playwright-core from npm (into
# build/web-test/node, a folder of its own; it uses the system's chromium
# and downloads no browser) when they are missing. Keeps the page's
# screenshots in build/web-test/artefacts.
# usage: tests/web.sh NATIVE_BUILD   (a build of the commands, e.g. build/test-gcc)
set -eu
cd "$(dirname "$0")/.."
native=$(cd "$1" && pwd)
work=$PWD/build/web-test
missing=
command -v emcc >/dev/null || missing="$missing emscripten"
command -v chromium >/dev/null || missing="$missing chromium"
# shellcheck disable=SC2086  # one word per package
tests/install-debian.sh $missing
if [ ! -f "$work/node/node_modules/playwright-core/package.json" ]; then
    echo "== installing playwright-core from npm into $work/node"
    mkdir -p "$work/node"
    npm install --prefix "$work/node" --no-audit --no-fund --silent playwright-core@1 >/dev/null
fi

echo "== the web page and the npm package: web/build.sh"
rm -rf "$work/page" "$work/package" "$work/artefacts"
sh web/build.sh "$work/page" "$work/build" </dev/null | tail -1
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
/usr/bin/python3 tests/make_kinds.py "$tmp/kinds"

echo "== the npm package, installed from its .tgz, under node --test"
mkdir -p "$work/package"
npm install --prefix "$work/package" --offline --no-audit --no-fund --silent "$work"/page/npm/seqconv-*.tgz >/dev/null
for form in portable simd; do
    SEQCONV_PACKAGE="$work/package" SEQCONV_BIN="$native" SEQCONV_SAMPLES="$tmp/kinds" SEQCONV_FORM=$form \
        node --test --test-reporter=dot web/npm/test/ </dev/null
    echo "ok: the package's tests, $form build"
done

echo "== the page in chromium"
mkdir -p "$work/artefacts"
node tests/web_browser.mjs "$work/page" "$native" "$tmp/kinds" "$work/node/node_modules/playwright-core" "$work/artefacts" </dev/null
