# Summarises run times in microseconds, one a line in ascending order, as one line: the
# median and the slowest in milliseconds, and the number of runs. Set name and width.
{ t[NR] = $1 }
END {
    printf "%-*s median %7.2f ms, slowest %7.2f ms (%d runs)\n", width, name,
           (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) / 1000, t[NR] / 1000, NR
}
