#!/bin/sh
# The Windows build, tested under wine: cross-builds both programs with
# warnings as errors, runs the unit tests, the case tables and the
# examples against the .exe files, compares their output with the Linux
# build's byte for byte, and checks the ZIP package. Installs Debian's
# mingw-w64 compilers and wine when they are missing (about 230 MB).
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc)

missing=
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing="$missing g++-mingw-w64-x86-64-posix"
[ -x /usr/lib/wine/wine64 ] || missing="$missing wine wine64"
[ -f /usr/src/googletest/CMakeLists.txt ] || missing="$missing googletest"
# shellcheck disable=SC2086  # one word per package
tests/install-debian.sh $missing

# Wine keeps its state in a folder of its own here, never in the home
# folder. One wineserver serves every run; wineboot makes the prefix
# first, its helpers' output kept off our pipes (ctest would wait on them).
# Debian's wine64 has no preloader, so address randomisation is turned off
# for each start (setarch -R), and it is called directly: Debian's wine
# script, like any shell, may reorder the environment.
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
export WINEPREFIX="$tmp/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$tmp"
}
trap stop_wine EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
mkdir "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
wine="/usr/bin/setarch $(uname -m) -R /usr/lib/wine/wine64"
wine_env="WINEPREFIX=$WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml="

echo "== Windows: cross-build, warnings as errors"
win=build/windows
cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DFILTERS_WERROR=ON \
    -DFILTERS_GTEST_SOURCE=/usr/src/googletest \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$(echo "$wine" | tr ' ' ';')" >/dev/null
cmake --build "$win" -j "$jobs" </dev/null

echo "== Windows: unit tests under wine"
ctest --test-dir "$win" --output-on-failure -j "$jobs" </dev/null

echo "== Windows: the case tables against the .exe files"
host=build/windows-host
cmake -S . -B "$host" -G Ninja -DFILTERS_WERROR=ON >/dev/null
cmake --build "$host" -j "$jobs" --target run_cases seqconv txtclean >/dev/null
RUN_CASES_SEQCONV="$PWD/$win/seqconv/seqconv.exe" RUN_CASES_TXTCLEAN="$PWD/$win/txtclean/txtclean.exe" \
    RUN_CASES_PLATFORM=windows RUN_CASES_EMULATOR="$wine" RUN_CASES_EMULATOR_ENV="$wine_env" \
    "$host/tests/run_cases" --gtest_filter='seqconv.*:txtclean.*' --gtest_brief=1 </dev/null

echo "== Windows: the examples against the .exe files"
for program in seqconv txtclean; do
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$wine" "$PWD/$win/$program/$program.exe" >"$tmp/$program"
    chmod +x "$tmp/$program"
done
sh tests/examples.sh "$tmp/seqconv" "$tmp/txtclean" "$PWD" </dev/null

echo "== Windows: seqconv-convert.exe against the Linux build"
cmake --build "$host" -j "$jobs" --target seqconv-convert >/dev/null
# shellcheck disable=SC2086  # the wine command's words
sh tests/convert_windows.sh "$host/seqconv-convert/seqconv-convert" "$win/seqconv-convert/seqconv-convert.exe" $wine </dev/null

echo "== Windows and Linux builds, byte for byte"
COMPARE_EMULATOR="$wine" COMPARE_EMULATOR_ENV="$wine_env" python3 tests/compare_builds.py "$PWD" \
    "$host/seqconv/seqconv" "$host/txtclean/txtclean" "$win/seqconv/seqconv.exe" "$win/txtclean/txtclean.exe" </dev/null

echo "== Windows: the ZIP package"
(cd "$win" && cpack -G ZIP -B "$tmp/pkg" >/dev/null)
python3 - "$tmp/pkg" "$PWD" <<'PY'
import glob, os, sys, zipfile
pkg, src = sys.argv[1:]
zips = glob.glob(os.path.join(pkg, "*.zip"))
assert len(zips) == 1, zips
names = {n.split("/", 1)[1] for n in zipfile.ZipFile(zips[0]).namelist() if "/" in n}
tables = {"share/seqconv/" + t for t in os.listdir(os.path.join(src, "examples", "tables")) if t.endswith(".tab")}
wanted = {"bin/seqconv.exe", "bin/txtclean.exe", "bin/seqconv-convert.exe", "doc/seqconv.txt", "doc/txtclean.txt",
          "doc/seqconv-convert.txt", "doc/LICENSE.txt", "share/seqconv/mojibake-chains"} | tables
lacking = wanted - names
assert not lacking, "missing in the ZIP: %s" % sorted(lacking)
assert not any("seqconv-table" in n for n in names), "seqconv-table needs iconv: not for Windows"
import re
archive = zipfile.ZipFile(zips[0])
def member(tail):
    return archive.read([n for n in archive.namelist() if n.endswith(tail)][0])
for page in ("seqconv", "txtclean"):
    text = member("doc/%s.txt" % page)
    assert text.count(b"\n") > 20 and text.count(b"\n") == text.count(b"\r\n"), "%s.txt: not CR LF line ends" % page
    pages = set(re.findall(rb"([a-z][a-z-]*)\(1\)", text))
    assert pages <= {b"seqconv", b"txtclean"}, "%s.txt names pages the ZIP lacks: %s" % (page, pages)
    assert b"cmd /c" in text and b"rem cmd.exe" in text, "%s.txt: no cmd or PowerShell example" % page
    assert b"SIGPIPE" not in text, "%s.txt speaks of SIGPIPE" % page
text = member("doc/seqconv-convert.txt")
assert text.count(b"\n") > 100 and text.count(b"\n") == text.count(b"\r\n"), "seqconv-convert.txt: not CR LF"
pages = set(re.findall(rb"([a-z][a-z-]*)\(1\)", text))
assert pages <= {b"seqconv", b"txtclean"}, "seqconv-convert.txt names pages the ZIP lacks: %s" % pages
assert b"TMPDIR" not in text and b"ReplaceFile" in text, "seqconv-convert.txt keeps the POSIX page's words"
text = member("doc/seqconv.txt")
assert b"set SEQCONVTAB=C:\\textfilters\\share\\seqconv\\cp437-to-utf8.tab" in text, "doc/seqconv.txt: cmd example"
assert b'$env:SEQCONVTAB = "C:\\textfilters\\share\\seqconv\\cp437-to-utf8.tab"' in text, "doc/seqconv.txt: PowerShell"
assert b"SEQCONVTAB=/" not in text and b"printf" not in text, "doc/seqconv.txt keeps a POSIX shell example"
# Stripped: no symbol table left in the programs.
for exe in ("bin/seqconv.exe", "bin/txtclean.exe", "bin/seqconv-convert.exe"):
    data = member(exe)
    pe = int.from_bytes(data[0x3C:0x40], "little")
    symbols = int.from_bytes(data[pe + 12:pe + 16], "little")
    assert symbols == 0, "%s is not stripped (%d bytes)" % (exe, len(data))
print("%s holds the programs, %d tables, the manual pages and the licence" % (os.path.basename(zips[0]), len(tables)))
PY
