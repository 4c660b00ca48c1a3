#!/usr/bin/env bash
# The table of bench/link.sh from its rows (ROW, a tab, what it measures) and
# its "result:" lines, which may sit in a whole log: one markdown table a row
# with files/s, Mbit/s and ours / the best peer in files/s (higher is better),
# then one "summary:" line a row for bench/report.sh and the memory figures.
#   bench/link_table.sh ROWS RESULTS
set -euo pipefail
rows=${1:?usage: bench/link_table.sh ROWS RESULTS}
results=${2:?usage: bench/link_table.sh ROWS RESULTS}

# field LINE KEY: the value of KEY=value in a result line (label= is the rest).
awk -F'\t' -v results="$results" '
  function field(line, key,    i, n, parts) {
    if (key == "label") { i = index(line, " label="); return substr(line, i + 7) }
    n = split(line, parts, " ")
    for (i = 1; i <= n; i++) if (index(parts[i], key "=") == 1) return substr(parts[i], length(key) + 2)
    return ""
  }
  BEGIN {
    while ((getline line < results) > 0) {
      if (line !~ /^result: /) continue
      row = field(line, "row")
      lines[row, ++count[row]] = line
    }
  }
  {
    row = $1
    best = 0; best_peer = ""
    for (i = 1; i <= count[row]; i++) {
      line = lines[row, i]
      if (field(line, "who") ~ /^ours/) continue
      if (field(line, "files/s") + 0 > best) { best = field(line, "files/s") + 0; best_peer = field(line, "label") }
    }
    print "### " $2
    print ""
    print "| Run | files | MB | seconds | files/s | Mbit/s | ours / best peer (files/s) | same files as ours |"
    print "|---|---|---|---|---|---|---|---|"
    summary = "summary: row=" row " best=" best
    for (i = 1; i <= count[row]; i++) {
      line = lines[row, i]
      who = field(line, "who"); rate = field(line, "files/s") + 0
      ratio = who ~ /^ours/ && best > 0 ? sprintf("%.2f", rate / best) : ""
      if (who ~ /^ours/) {
        summary = summary " " who "=" rate " " who "_max=" field(line, "maxConcurrent")
        memory[++memories] = row " " who ": asked=" field(line, "asked") " maxConcurrent=" \
          field(line, "maxConcurrent") " in_flight=" field(line, "in_flight") \
          " peak_rss_kib=" field(line, "peak_rss_kib") " answer_s=" field(line, "answer_s")
      }
      printf "| %s | %s | %.1f | %.2f | %.1f | %.1f | %s | %s |\n", field(line, "label"),
        field(line, "files"), field(line, "bytes") / 1e6, field(line, "seconds"), rate,
        field(line, "Mbit/s"), ratio, field(line, "same")
    }
    print ""
    summaries[++rows_seen] = summary " best_peer=" best_peer " desc=" $2
  }
  END {
    for (i = 1; i <= rows_seen; i++) print summaries[i]
    print ""
    for (i = 1; i <= memories; i++) print "memory: " memory[i]
  }
' "$rows"
