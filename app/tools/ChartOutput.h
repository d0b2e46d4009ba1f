// How a chart leaves the program outside a window: labelled horizontal bars
// drawn with block characters and scaled to the terminal's width, tab-
// separated lines or one JSON object for scripts, and an SVG picture.
// Names come from the index, so every writer makes them safe for its form.
#pragma once

#include <iosfwd>
#include <string>

#include "tools/ChartModel.h"

// Header, description (wrapped to `columns`), one line per bar (label, then
// a bar whose length is its value against the largest), then the footers.
void WriteChartBars(std::ostream& out, const ChartView& view, int columns);
// One line per bar: the name and the value, separated by a tab.
void WriteChartTsv(std::ostream& out, const ChartView& view);
// {"header", "description", "domain", "bars": [{"name", "value", "label"}],
//  "seconds"}; "domain" is null for every file type.
void WriteChartJson(std::ostream& out, const ChartView& view, const std::string& domain);
// The chart as a standalone SVG picture.
std::string ChartSvg(const ChartView& view);
