#!/bin/sh
# Builds the web page and the npm package into OUTDIR: the commands'
# core compiled to WebAssembly with Debian's emscripten, twice (portable,
# and with SIMD128 for the browsers and Node that have it), the page's
# own files beside it, and the package packed by npm pack
# (OUTDIR/npm/seqconv-*.tgz). Installs emscripten from Debian when it is
# missing.
# usage: web/build.sh OUTDIR [BUILD_DIR]   (BUILD_DIR default: build/web)
set -eu
[ "$#" -ge 1 ] || { echo "usage: web/build.sh OUTDIR [BUILD_DIR]" >&2; exit 2; }
cd "$(dirname "$0")/.."
out=$1
builds=${2:-build/web}
command -v emcc >/dev/null || tests/install-debian.sh emscripten
# Debian's emscripten runs its tools on the node first on PATH, which may
# not be Debian's: it finds Debian's modules (acorn) by NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=$(nproc)
for form in portable simd; do
    flags=
    # (With -msse2 the kernels' SSE2 forms are built, in SIMD128, and
    # chosen as on a processor: measured 10-20% faster on code pages.)
    [ "$form" = simd ] && flags="-msimd128 -msse2"
    emcmake cmake -S . -B "$builds/$form" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFILTERS_WERROR=ON -DFILTERS_TESTS=OFF \
        "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=${flags% -msse2}" >/dev/null
    cmake --build "$builds/$form" -j "$jobs" --target seqconv-web </dev/null
done
mkdir -p "$out" "$out/npm"
for place in "$out" "$out/npm"; do
    cp "$builds/portable/web/seqconv-web.js" "$place/seqconv-web.js"
    cp "$builds/portable/web/seqconv-web.wasm" "$place/seqconv-web.wasm"
    cp "$builds/simd/web/seqconv-web.js" "$place/seqconv-web-simd.js"
    cp "$builds/simd/web/seqconv-web.wasm" "$place/seqconv-web-simd.wasm"
    cp web/core.js "$place/core.js"
done
cp web/page/* "$out/"
cp web/npm/package.json web/npm/index.cjs web/npm/index.mjs web/npm/index.d.ts web/npm/README.md "$out/npm/"
cp LICENSE "$out/npm/LICENSE"
(cd "$out/npm" && rm -f seqconv-*.tgz && npm pack --silent >/dev/null)
echo "web/build.sh: the page in $out (index.html), the package $(ls "$out"/npm/seqconv-*.tgz)"
