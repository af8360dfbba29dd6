#!/usr/bin/env bash
# Rendering from the record: every scenario of scripts/trace-scenarios is run
# once into its jsonl trace; then, per format, each scenario is run again
# directly into that format and rendered from its trace with --render, and the
# two documents must be the same bytes, with the same exit status (the trace's
# own). pdf carries the issue time fixed by SOURCE_DATE_EPOCH; an xlsx package
# stamps its creation time, so a workbook whose bytes differ is compared member
# by member, leaving out docProps/core.xml, which holds only that time.
#
#   render_from_trace_test.sh record BUILD WORK          the database and the traces
#   render_from_trace_test.sh compare BUILD WORK FORMAT  one format
set -euo pipefail
cd "$(dirname "$0")/../.."

[ $# -ge 3 ] || { echo "usage: $0 record|compare BUILD WORK [FORMAT]" >&2; exit 2; }
mode=$1 build=$2 work=$3
host="$build/bin/report-host"
export SOURCE_DATE_EPOCH=1700000000

# Calls $1 with the scenario's number (NNN) and its fields, for every scenario.
each_scenario() {
  local action=$1 n=0 line
  while IFS= read -r line; do
    n=$((n + 1))
    local -a fields=()
    IFS=$'\t' read -r -a fields <<<"$line"
    "$action" "$(printf '%03d' "$n")" "${fields[@]}"
  done < <(grep -v -e '^#' -e '^[[:space:]]*$' scripts/trace-scenarios)
}

record_one() {
  local id=$1 rc=0
  shift
  "$host" --database "$work/agency.fdb" --format jsonl --output "$work/traces/$id.jsonl" "$@" \
    2>/dev/null || rc=$?
  echo "$rc" >"$work/traces/$id.exit"
}

# Whether two xlsx packages hold the same members with the same bytes, the
# creation time aside.
same_workbook() {
  python3 - "$1" "$2" <<'PY'
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:3])
names = a.namelist()
same = names == b.namelist() and all(
    n == "docProps/core.xml" or a.read(n) == b.read(n) for n in names)
sys.exit(0 if same else 1)
PY
}

failures=0
compare_one() {
  local id=$1 expected rc_direct=0 rc_render=0
  shift
  expected=$(cat "$work/traces/$id.exit")
  local direct="$work/$format/$id.direct" rendered="$work/$format/$id.rendered"
  if [ "$format" = jsonl ]; then
    direct="$work/traces/$id.jsonl"
    rc_direct=$expected
  else
    "$host" --database "$work/agency.fdb" --format "$format" --output "$direct" "$@" \
      2>/dev/null || rc_direct=$?
  fi
  "$host" --render "$work/traces/$id.jsonl" --format "$format" --output "$rendered" "$@" \
    2>"$work/$format/$id.stderr" || rc_render=$?
  local same=yes
  if ! cmp -s "$direct" "$rendered"; then
    same=no
    if [ "$format" = xlsx ] && same_workbook "$direct" "$rendered"; then same=yes; fi
  fi
  if [ "$same" = no ] || [ "$rc_direct" != "$expected" ] || [ "$rc_render" != "$expected" ]; then
    failures=$((failures + 1))
    echo "DIFFERS $id ($format): $* -- exit: trace $expected, direct $rc_direct, rendered $rc_render"
    tail -n 1 "$work/$format/$id.stderr" | sed 's/^/  /'
  fi
}

case "$mode" in
  record)
    rm -rf "$work"
    mkdir -p "$work/traces"
    "$build/bin/agency-seed" --database "$work/agency.fdb" --scale 1 >/dev/null
    each_scenario record_one
    ;;
  compare)
    format=$4
    [ -d "$work/traces" ] || { echo "no traces in $work: run the record step" >&2; exit 2; }
    rm -rf "${work:?}/$format"
    mkdir -p "$work/$format"
    each_scenario compare_one
    total=$(ls "$work/traces" | grep -c '\.exit$')
    if [ "$failures" -gt 0 ]; then
      echo "$failures of $total scenarios render differently in $format"
      exit 1
    fi
    rm -rf "${work:?}/$format"
    echo "all $total scenarios render from their traces in $format as they ran"
    ;;
  *) echo "usage: $0 record|compare BUILD WORK [FORMAT]" >&2; exit 2 ;;
esac
