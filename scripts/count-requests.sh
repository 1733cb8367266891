#!/usr/bin/env bash
# Kernel requests per step, from a wineserver trace (wineserver -f -d1) of a
# run of kiv-bench.exe --only=requests, which opens the made-up mutex names
# MARK-<step>-begin and MARK-<step>-end around each step on its thread.
#
#   scripts/count-requests.sh TRACE RECORDS
#
# RECORDS is the record count of the full install history (kiv-bench prints
# "requests.history_records N"). Prints the figures as "key value" lines:
#   requests.call_client          the caller's requests for one ClientCommand3
#   requests.call_platform        every other thread's meanwhile (the platform)
#   requests.init_held            ClientInit with the session held
#   requests.init_built           ClientInit that builds the session
#   requests.per_history_record   (decision with full history - without) / RECORDS
# Each step runs several times; the most frequent count is taken (the
# smaller one on a tie): a thread that wakes by itself (the platform's
# presence check) only adds now and then, and a request issued just after
# the end mark (the platform's next wait, when it is a request of its own)
# only misses now and then, so the least or the greatest count would
# misstate the usual one.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 TRACE RECORDS" >&2; exit 2; }
awk -v records="$2" '
  # A request is "TID: name( args )"; its reply reads "TID: name() = ...".
  !match($0, /^[0-9a-f]+: [a-z_0-9]+\( /) { next }
  {
    tid = substr($0, 1, index($0, ":") - 1)
    if (match($0, /name=L"MARK-[a-z_]+-(begin|end)"/)) {
      mark = substr($0, RSTART + 12, RLENGTH - 13)
      edge = mark; sub(/.*-/, "", edge)
      step = mark; sub(/-(begin|end)$/, "", step)
      if (edge == "begin") { open = step; owner = tid; own = 0; other = 0; next }
      if (edge == "end" && open == step && owner == tid) {
        seenOwn[step, own]++; seenOther[step, other]++
        if (seenOwn[step, own] > modeOwnCount[step] || (seenOwn[step, own] == modeOwnCount[step] && own < bestOwn[step])) {
          modeOwnCount[step] = seenOwn[step, own]; bestOwn[step] = own
        }
        if (seenOther[step, other] > modeOtherCount[step] || (seenOther[step, other] == modeOtherCount[step] && other < bestOther[step])) {
          modeOtherCount[step] = seenOther[step, other]; bestOther[step] = other
        }
        open = ""
      }
      next
    }
    if (open == "") next
    if (tid == owner) own++; else other++
  }
  END {
    split("call init_held init_built decide_none decide_full", steps, " ")
    for (i in steps) if (!(steps[i] in bestOwn)) { print "no marked step " steps[i] " in the trace" > "/dev/stderr"; bad = 1 }
    if (bad || records <= 0) exit 1
    printf "requests.call_client %d\n", bestOwn["call"]
    printf "requests.call_platform %d\n", bestOther["call"]
    printf "requests.init_held %d\n", bestOwn["init_held"]
    printf "requests.init_built %d\n", bestOwn["init_built"]
    printf "requests.per_history_record %.2f\n", (bestOwn["decide_full"] - bestOwn["decide_none"]) / records
    printf "requests.decide_none %d\n", bestOwn["decide_none"]
    printf "requests.decide_full %d\n", bestOwn["decide_full"]
    if ("install_dir" in bestOwn) printf "requests.install_dir %d\n", bestOwn["install_dir"]
  }' "$1"
