#!/bin/sh
# The test scripts themselves, where no temporary folder can be made
# (TMPDIR names a folder inside a plain file): each must fail at once
# (or say it is skipped), and touch nothing: not the folder it runs in,
# not the root of the file system. (windows.sh and install-debian.sh are
# left out: they install Debian packages before anything else; run-all.sh
# runs the others.)
# usage: scripts_without_tmp.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
failed=0
: >"$tmp/plain"
mkdir "$tmp/here"

t=$src/tests
for case in \
    "check_fifo.sh|$build/seqconv-check/seqconv-check $src/examples/tables" \
    "convert_in_place.sh|$build/seqconv-convert/seqconv-convert $build/tests/libfault_shim.so" \
    "convert_jobs.sh|$build/seqconv-convert/seqconv-convert $build/tests/libfault_shim.so" \
    "examples.sh|$build/seqconv/seqconv $build/txtclean/txtclean $src" \
    "guess_second_look.sh|$build/seqconv-guess/seqconv-guess" \
    "guess_table_recipe.sh|$build/seqconv-guess/seqconv-guess $build/seqconv/seqconv $src" \
    "guess_tsv.sh|$build/seqconv-guess/seqconv-guess" \
    "install.sh|$build $src" \
    "many_files.sh|$build $src" \
    "many_hosts.sh|$build $src" \
    "output.sh|$build/seqconv-table/seqconv-table" \
    "output_faults.sh|$build/seqconv-table/seqconv-table $build/tests/libfault_shim.so" \
    "tables.sh|$build/seqconv-table/seqconv-table $build/seqconv/seqconv $build/seqconv-check/seqconv-check $src" \
    "mutants.sh|"; do
    script=${case%%|*} args=${case#*|}
    root_before=$(ls -A /)
    # shellcheck disable=SC2086  # the arguments, a word each
    (cd "$tmp/here" && TMPDIR=$tmp/plain/none exec timeout 120 sh "$t/$script" $args) >"$tmp/out" 2>&1
    status=$?
    if grep -q 'skipped' "$tmp/out" && [ "$status" -eq 0 ]; then
        echo "ok: $script is skipped here, touching nothing"
    elif [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
        echo "FAILED: $script without a temporary folder: status $status, $(head -c 300 "$tmp/out")"
        failed=1
    else
        echo "ok: $script without a temporary folder: status $status"
    fi
    [ -z "$(ls -A "$tmp/here")" ] || { echo "FAILED: $script made $(ls -A "$tmp/here") where it ran"; failed=1; }
    rm -rf "${tmp:?}/here"/* "${tmp:?}/here"/.[!.]* 2>/dev/null
    [ "$(ls -A /)" = "$root_before" ] || { echo "FAILED: $script changed the root folder"; failed=1; }
done
exit $failed
