// How the benchmarks' own console reporters print their tables.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

// Colour only on a terminal. A coloured table ends with a colour reset and no newline, so the first line a
// benchmark prints after it (its first `ratio` line) would start with the reset, and whatever reads the
// output by lines that start with "ratio" would miss it.
inline benchmark::ConsoleReporter::OutputOptions ConsoleOptions() {
    return isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                 : benchmark::ConsoleReporter::OO_Tabular;
}
