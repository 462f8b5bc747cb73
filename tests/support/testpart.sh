#!/usr/bin/env bash
# Runs one part of a QtTest program's test functions, so that a long suite runs as several ctest entries
# side by side and ends with the rest: the functions as the program lists them, every <parts>-th from the
# <part>-th (counted from 1), by name. Together the parts run every function once; initTestCase and
# cleanupTestCase run in each.
#   testpart.sh <part> <parts> [runner...] <program>
# The runner (xvfbrun.sh for a window test) is put before the program; the list is read without a display.
set -euo pipefail
part=$1
parts=$2
shift 2
program=${!#}
functions=()
while IFS= read -r line; do
    [[ $line =~ ^([A-Za-z_][A-Za-z0-9_]*)\(\)$ ]] && functions+=("${BASH_REMATCH[1]}")
done < <(QT_QPA_PLATFORM=offscreen "$program" -functions)
if [ ${#functions[@]} -eq 0 ]; then
    echo "$program listed no test functions"
    exit 1
fi
mine=()
for ((i = part - 1; i < ${#functions[@]}; i += parts)); do
    mine+=("${functions[i]}")
done
[ ${#mine[@]} -eq 0 ] && { echo "part $part of $parts: no functions"; exit 0; }
exec "$@" "${mine[@]}"
