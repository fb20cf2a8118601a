// Numbers written for a machine to read (JSON, scripts for the panels, data files): the classic form, a
// point as the decimal mark and no grouping of thousands, whatever locale the host process has set. A
// locale that groups thousands would otherwise turn a size of 1000 into "1.000".
#pragma once

#include <string>

/// Six significant digits in the shortest form, as "%g" writes it in the C locale ("1000", "0.25",
/// "1e+07", "nan"). Thread-safe.
std::string OX_NumberText(double value);

/// Fixed notation with `decimals` digits after the point (0 to 17), as "%.*f" writes it in the C locale.
/// Thread-safe.
std::string OX_FixedNumberText(double value, int decimals);
