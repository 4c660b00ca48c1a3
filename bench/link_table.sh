#!/usr/bin/env bash
# The table of bench/link.sh from its "case:" and "result:" lines, which may
# sit in a whole log: one markdown table a case with files/s, Mbit/s and ours
# / the best peer in files/s (higher is better), then one "summary:" line a
# case for bench/report.sh and the memory figures of ours' runs.
#   bench/link_table.sh LOG
set -euo pipefail
log=${1:?usage: bench/link_table.sh LOG}

# field(LINE, KEY): the value of KEY=value in a line (label= and desc= are the
# rest of it).
awk '
  function field(line, key,    i, n, parts) {
    if (key == "label" || key == "desc") {
      i = index(line, " " key "=")
      return substr(line, i + length(key) + 2)
    }
    n = split(line, parts, " ")
    for (i = 1; i <= n; i++) if (index(parts[i], key "=") == 1) return substr(parts[i], length(key) + 2)
    return ""
  }
  function rate(line) { return field(line, "files") / field(line, "seconds") }
  /^case: / { cases[++case_count] = field($0, "row"); desc[field($0, "row")] = field($0, "desc") }
  /^result: / { row = field($0, "row"); lines[row, ++count[row]] = $0 }
  END {
    for (c = 1; c <= case_count; c++) table(cases[c])
    for (i = 1; i <= rows_seen; i++) print summaries[i]
    print ""
    for (i = 1; i <= memories; i++) print "memory: " memory[i]
  }
  function table(row,    best, best_peer, i, line, who, r, ratio, summary) {
    best = 0; best_peer = ""
    for (i = 1; i <= count[row]; i++) {
      line = lines[row, i]
      if (field(line, "who") ~ /^ours/) continue
      if (rate(line) > best) { best = rate(line); best_peer = field(line, "label") }
    }
    print "### " desc[row]
    print ""
    print "| Run | files | MB | seconds | files/s | Mbit/s | ours / best peer (files/s) | same files as ours |"
    print "|---|---|---|---|---|---|---|---|"
    summary = "summary: row=" row " best=" sprintf("%.4g", best)
    for (i = 1; i <= count[row]; i++) {
      line = lines[row, i]
      who = field(line, "who"); r = rate(line)
      ratio = who ~ /^ours/ && best > 0 ? sprintf("%.2f", r / best) : ""
      if (who ~ /^ours/) {
        summary = summary " " who "=" sprintf("%.4g", r) " " who "_max=" field(line, "maxConcurrent")
        memory[++memories] = row " " who ": asked=" field(line, "asked") " maxConcurrent=" \
          field(line, "maxConcurrent") " in_flight=" field(line, "in_flight") \
          " peak_rss_kib=" field(line, "peak_rss_kib") " answer_s=" field(line, "answer_s")
      }
      printf "| %s | %s | %.1f | %.2f | %.3g | %.1f | %s | %s |\n", field(line, "label"),
        field(line, "files"), field(line, "bytes") / 1e6, field(line, "seconds"), r,
        field(line, "Mbit/s"), ratio, field(line, "same")
    }
    print ""
    summaries[++rows_seen] = summary " best_peer=" best_peer " desc=" desc[row]
  }
' "$log"
