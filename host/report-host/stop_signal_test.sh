#!/usr/bin/env bash
# report-host asked to stop (SIGTERM, SIGINT) at every stage of a run: while
# it starts, while it attaches, inside its query, while it prints. Each time
# it exits 1 with "relatório cancelado", its jsonl ending in that error, and
# after all of them a fresh run still prints its whole report: nothing of the
# database engine was left locked.
#   stop_signal_test.sh BUILD_DIR
set -uo pipefail
reader=
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/agency-seed" --database "$work/agency.fdb" --scale 3 >/dev/null || exit 1

run=(--database "$work/agency.fdb" --format jsonl SignMovementReport
     pDataInicial=01/01/2022 pDataFinal=31/12/2024)
# Keeps the engine busy for many seconds inside the report's own query.
slow_query='select count(*) from PLACAMOVIMENTO a, PLACAMOVIMENTO b'
failed=0

# Starts report-host on `$@`, its jsonl in $work/out.jsonl.
start() {
  rm -f "$work/out.jsonl"
  "$build/bin/report-host" "$@" --output "$work/out.jsonl" 2>"$work/err" &
  pid=$!
}

# Starts report-host on `$@` writing to a pipe whose reader stops after the
# first megabyte until $work/go exists: the run is held in the middle of its
# printing. Everything read goes to $work/out.jsonl.
start_held_in_printing() {
  rm -f "$work/out.jsonl" "$work/held" "$work/go" "$work/pipe"
  mkfifo "$work/pipe"
  { head -c 1000000; touch "$work/held"
    while [ ! -e "$work/go" ]; do sleep 0.05; done; cat; } <"$work/pipe" >"$work/out.jsonl" &
  reader=$!
  "$build/bin/report-host" "$@" >"$work/pipe" 2>"$work/err" &
  pid=$!
}

# Waits (bounded) until `condition` holds for the run started last.
wait_until() {
  for _ in $(seq 600); do
    eval "$1" && return 0
    sleep 0.05
  done
  return 1
}
holds_database() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -q 'agency\.fdb'; }
is_held() { [ -e "$work/held" ]; }
# The run has ended (a zombie waiting to be reaped, or gone).
has_ended() { ! [ -e "/proc/$pid" ] || grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; }

# Sends `signal` to the run and checks how it ended.
stop_and_check() {
  local moment=$1 signal=$2
  # Whether main has blocked the stop signals yet (bit 15, SIGTERM, of SigBlk):
  # before that the default action ends the process, which has not loaded the
  # engine yet. A slow start (a loaded machine, the sanitizers) makes that
  # window longer than any fixed delay.
  local blocked=0
  if grep -q '^SigBlk:' "/proc/$pid/status" 2>/dev/null &&
     (( 0x$(awk '/^SigBlk:/ {print $2}' "/proc/$pid/status") & 0x4000 )); then
    blocked=1
  fi
  kill "-$signal" "$pid"
  touch "$work/go"
  wait_until has_ended || kill -KILL "$pid"
  wait "$pid"
  local status=$?
  [ -n "${reader:-}" ] && wait "$reader"
  reader=
  local message
  message=$(tail -1 "$work/err")
  if [ "$status" -eq 143 ] && [ "$blocked" -eq 0 ] && [ ! -s "$work/err" ]; then
    # Signalled before main began (nothing of the engine loaded yet).
    echo "ok   $moment ($signal): ended before it began"
  elif [ "$status" -ne 1 ] || [ "$message" != "relatório cancelado" ]; then
    echo "FAIL $moment ($signal): exit $status, '$message'"
    failed=1
  elif [ -s "$work/out.jsonl" ] &&
       [ "$(tail -1 "$work/out.jsonl")" != '{"event":"error","message":"relatório cancelado"}' ]; then
    echo "FAIL $moment ($signal): the jsonl ends otherwise: $(tail -c 200 "$work/out.jsonl")"
    failed=1
  else
    echo "ok   $moment ($signal)"
  fi
}

for delay in 0 0.005 0.01 0.02 0.04 0.08 0.15; do
  start "${run[@]}"
  sleep "$delay"
  stop_and_check "after ${delay}s" TERM
done

start "${run[@]}" --query "$slow_query"
if wait_until holds_database; then
  sleep 0.5
  stop_and_check "inside the query" TERM
else
  echo "FAIL the run never opened the database"; failed=1; kill -KILL "$pid"
fi

for signal in TERM INT; do
  start_held_in_printing "${run[@]}"
  if wait_until is_held; then
    stop_and_check "while printing" "$signal"
  else
    echo "FAIL the run printed nothing: $(tail -1 "$work/err")"; failed=1
    kill -KILL "$pid" "$reader"
  fi
done

# The engine is sound: a whole run, bounded.
if timeout 120 "$build/bin/report-host" "${run[@]}" --output "$work/whole.jsonl" 2>"$work/err" &&
   grep -q '"event":"section"' "$work/whole.jsonl"; then
  echo "ok   a fresh run prints its whole report"
else
  echo "FAIL a fresh run after the stops: $(tail -1 "$work/err")"
  failed=1
fi
exit "$failed"
