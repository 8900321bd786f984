#!/bin/sh
# A harness started with relative paths replays every input it was given and leaves its
# finding where it was started, although it works in a folder of its own while it runs.
# Usage: RelativePaths.sh <harness> <folder of inputs>
set -eu
harness=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$2" "$scratch/inputs"
cd "$scratch"

count=$(ls inputs | wc -l)
runs=$("$harness" -runs=0 -print_final_stats=1 inputs 2>&1 | sed -n 's/^stat::number_of_executed_units: *//p')
if [ "${runs:-0}" -lt "$count" ]; then
  echo "replayed ${runs:-0} runs for $count inputs"
  exit 1
fi

# Starting the application allocates more than 1 MB at once: a finding of the first input.
"$harness" -runs=0 -malloc_limit_mb=1 inputs >log 2>&1 || true
if ! ls oom-* >/dev/null 2>&1; then
  echo "no finding in the folder the run started in:"
  grep -a -E 'out-of-memory|Test unit written' log || tail -5 log
  exit 1
fi
echo "replayed $runs runs for $count inputs; the finding is $(ls oom-*)"
