#pragma once

#include <string>
#include <vector>

namespace vesker::service {

// One named curve (or set of bars) of a plot: a value at each x position; NaN where it has none.
struct PlotSeries {
    std::string name;
    std::vector<double> values;
    std::string colour;  // CSS colour; empty: the next of the plot's own colours
    bool dashed = false;
};

// What frames a plot. Texts may come from outside: the plots escape them.
struct PlotFrame {
    std::string id;     // the svg element's id
    std::string title;  // above the plot
    std::vector<std::string> xLabels;  // one per x position (not all are shown when they are many)
    std::string xName;
    std::string yName;
    double yTop = 0;         // the top of the y axis; 0: from the values
    std::string yUnit;       // after each y tick's number, e.g. "%"
};

// Inline SVG, drawn whole here (no outside asset): axes with ticks and names, and a legend naming
// each series beside a swatch of its colour. A frame without x positions or series says "no data".

// One path (class "line") per series through its values; a value between two NaN is a dot.
std::string LinePlotSvg(const PlotFrame& frame, const std::vector<PlotSeries>& series);
// At each x position, one bar (class "bar") per series whose value there is above 0, side by side.
std::string BarPlotSvg(const PlotFrame& frame, const std::vector<PlotSeries>& series);

}  // namespace vesker::service
