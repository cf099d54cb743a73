#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (every warning an error) over each source
# file under src/ in the compile database of a build made by scripts/test.sh (default build/),
# which must be built already: the toolkit's generated files are part of what is read.
#   scripts/tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
tidy=$(command -v clang-tidy-19 || command -v clang-tidy)
runner=$(command -v run-clang-tidy-19 || command -v run-clang-tidy)
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build first" >&2; exit 1; }

# A build made through a compiler launcher (ccache) names the launcher first; clang-tidy
# takes the first word for the compiler, so it reads a copy without it.
database=$(mktemp -d)
trap 'rm -rf "$database"' EXIT
sed -E 's#"command": "[^" ]*ccache #"command": "#' "$build/compile_commands.json" >"$database/compile_commands.json"

"$tidy" --version | grep -i version
"$runner" -quiet -p "$database" -clang-tidy-binary "$tidy" -j "$(nproc)" "^$PWD/src/" >"$database/out" 2>&1 || {
  # Its runner colours the findings whatever the output is: the colour is taken off.
  sed 's/\x1b\[[0-9;]*m//g' "$database/out" |
    grep -v "^$tidy " | grep -v '^[0-9]* warnings\? generated\.$\|^Suppressed [0-9]* warnings\|^Use -header-filter\|^$' >&2
  exit 1
}
echo "clang-tidy: no findings"
