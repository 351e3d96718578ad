#!/usr/bin/env bash
# The demonstration: runs the tarn tool of a build through the library's main jobs.
# Usage: tools/demo.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: tools/demo.sh BUILD_DIR}
tarn="$build/tools/tarn"
out=$(mktemp -d "${TMPDIR:-/tmp}/tarn-demo.XXXXXX")
step() { printf '\n== %s\n' "$*"; }

step "Result codes by name"
"$tarn" result 0 105 1702 100038 42

step "Identifiers from one process-wide counter"
"$tarn" id --count 4

echo
echo "Demonstration output is in $out"
