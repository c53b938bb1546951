#!/bin/sh
# Writes the shipped conversion tables: a pair of tables (to and from
# UTF-8) for each code page listed in tables/charsets, made by
# seqconv-table; the tables that spell text in ASCII, made by
# make-ascii-tables.py; and those that undo mojibake, made by
# make-mojibake-tables.py (which reads the translations seqconv-guess's
# letter pairs are made from).
# usage: make-tables.sh SEQCONV_TABLE [DIR]   (DIR defaults to tables/ here)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
maker=$1
dir=${2:-$here/tables}
mkdir -p "$dir"
grep -v '^#' "$here/tables/charsets" | while read -r file name codec; do
    "$maker" -o "$dir/$file-to-utf8.tab" "$name" UTF-8
    "$maker" -o "$dir/utf8-to-$file.tab" UTF-8 "$name"
done
python3 "$here/make-ascii-tables.py" "$dir"
python3 "$here/make-mojibake-tables.py" "$dir" >/dev/null
