#!/usr/bin/env bash
# Four report-host processes printing at the same time from one database
# file opened by the embedded engine: each must print its whole report.
#   shared_database_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/agency-seed" --database "$work/agency.fdb" --scale 1 >/dev/null

reports=(SignMovementReport KeyMovementReport PropertyListReport StreetListReport)
pids=()
for report in "${reports[@]}"; do
  "$build/bin/report-host" --database "$work/agency.fdb" --format jsonl \
    --output "$work/$report.jsonl" "$report" 2>"$work/$report.err" &
  pids+=($!)
done
failed=0
for i in "${!reports[@]}"; do
  report=${reports[$i]}
  if ! wait "${pids[$i]}"; then
    echo "FAIL $report: $(tail -1 "$work/$report.err")"
    failed=1
  elif ! grep -q '"event":"section"' "$work/$report.jsonl"; then
    echo "FAIL $report printed nothing"
    failed=1
  else
    echo "ok   $report: $(wc -l <"$work/$report.jsonl") events"
  fi
done
# The same reports one after the other print the same.
for report in "${reports[@]}"; do
  "$build/bin/report-host" --database "$work/agency.fdb" --format jsonl \
    --output "$work/$report.serial.jsonl" "$report"
  cmp -s "$work/$report.jsonl" "$work/$report.serial.jsonl" ||
    { echo "FAIL $report prints otherwise alone"; failed=1; }
done
exit "$failed"
