# The latency distributions of docs/performance.md, from the cdf-*.dat files
# that kiv-bench.exe writes ("microseconds fraction" per line).
#
#   gnuplot -e "data='DIR'; output='FILE.png'" bench/latency_chart.gp
#
# A case whose file is missing or empty (it did not run) is left out. The
# bare protocol is drawn over the library, which it mostly hides.

if (!exists("data")) data = "."
if (!exists("output")) output = "performance-latency.png"

all = "native.futex lib.cmd3 lib.cmd1 bare.cmd3 pipe.transact pipe.write_read threads.16 procs.4x4"
present = system(sprintf("for c in %s; do test -s '%s/cdf-'$c.dat && printf '%%s ' $c; done", all, data))

label(c) = c eq "native.futex" ? "Native Linux futex ping-pong (for scale)" : \
           c eq "bare.cmd3" ? "Bare protocol by hand, command 3" : \
           c eq "lib.cmd3" ? "Library, ClientCommand3" : \
           c eq "lib.cmd1" ? "Library, ClientCommand1" : \
           c eq "pipe.transact" ? "Named pipe, TransactNamedPipe" : \
           c eq "pipe.write_read" ? "Named pipe, WriteFile + ReadFile" : \
           c eq "threads.16" ? "Library, 16 threads at once (queueing included)" : \
           c eq "procs.4x4" ? "Library, 4 processes x 4 threads (queueing included)" : c
colour(c) = c eq "native.futex" ? "#7f7f7f" : c eq "bare.cmd3" ? "#1f77b4" : c eq "lib.cmd3" ? "#d62728" : \
            c eq "lib.cmd1" ? "#ff7f0e" : c eq "pipe.transact" ? "#2ca02c" : c eq "pipe.write_read" ? "#17becf" : \
            c eq "threads.16" ? "#9467bd" : "#8c564b"
dash(c) = c eq "native.futex" ? 3 : c eq "bare.cmd3" ? 2 : (c eq "pipe.transact" || c eq "pipe.write_read") ? 4 : \
          c eq "procs.4x4" ? 2 : 1
width(c) = c eq "bare.cmd3" ? 3.5 : 2

set terminal pngcairo size 1200,720 enhanced font "DejaVu Sans,11"
set output output
set title "Latency of one exchange: distribution over all rounds" font ",14"
set xlabel "microseconds per call (log scale)"
set ylabel "fraction of calls taking at most that long"
set logscale x 10
set format x "10^{%T}"
set mxtics 10
set yrange [0:1.0]
set ytics 0.1
set grid xtics mxtics ytics lc rgb "#dddddd" lw 0.6
set key left top box opaque spacing 1.15 font ",10"

plot for [i=1:words(present)] sprintf("%s/cdf-%s.dat", data, word(present, i)) using 1:2 with steps \
     lc rgb colour(word(present, i)) dt dash(word(present, i)) lw width(word(present, i)) \
     title label(word(present, i))
