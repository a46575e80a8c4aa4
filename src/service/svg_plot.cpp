/*
 * Draws line and bar charts as standalone SVG text. Both plots share one fixed layout: a title, a
 * plot area whose y scale is rounded up to a round step, a y axis with grid lines, x labels
 * thinned to at most ten, and a legend on the right whose rows can make the picture taller. Series
 * are matched to x positions by index, and a missing or non-finite value makes a gap in a line and
 * draws no bar. Input with no x labels or no series draws a "no data" picture instead. Every text
 * from the caller passes through HtmlEscaped.
 */
#include "service/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "service/html_text.h"

namespace vesker::service {

namespace {

// Layout is in SVG user units. The picture is kLegendLeft + 190 = 838 wide, the plot area spans x
// 64 to 624 and y 40 to 260, and the legend starts at x 648.
constexpr double kLeft = 64;
constexpr double kTop = 40;
constexpr double kPlotWidth = 560;
constexpr double kPlotHeight = 220;
constexpr double kBelowPlot = 56;  // x tick labels and the x axis's name
constexpr double kLegendLeft = kLeft + kPlotWidth + 24;
constexpr double kLegendRow = 18;
constexpr double kWidth = kLegendLeft + 190;
constexpr std::size_t kShownXLabels = 10;
constexpr std::size_t kLongestLegend = 26;  // bytes
constexpr std::size_t kLongestXLabel = 14;
// Colours are handed in turn to series that bring none, wrapping after the last.
constexpr const char* kColours[] = {"#1f6fb4", "#d9480f", "#2b8a3e", "#7048e8", "#c2255c", "#0c8599", "#e67700", "#5c5f66"};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// %g drops trailing zeros, so a tick reads "50" with its unit rather than "50.000000".
std::string TickText(double value, const std::string& unit) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text + unit;
}

// `text` cut to at most `longest` bytes, at a character's start, with "…" when it was cut.
std::string Shortened(const std::string& text, std::size_t longest) {
    if (text.size() <= longest) return text;
    std::size_t end = longest;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "\u2026";
}

// The smallest of 1, 2, 2.5, 5 times a power of ten that is at least `rough`.
double NiceStep(double rough) {
    // Example: rough 30 gives power 10, so 10, 20 and 25 fall short and 50 is returned. The
    // tolerance keeps a rough value a rounding error above a round one from climbing to the next
    // step.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (factor * power >= rough * (1 - 1e-9)) return factor * power;
    return 10 * power;
}

struct YScale {
    double top = 1;
    double step = 0.25;

    // Maps a value to a y coordinate: 0 goes to the plot's bottom at 260 and `top` to 40. Values
    // outside 0 to top are held at the edge.
    double At(double value) const { return kTop + kPlotHeight * (1 - std::clamp(value / top, 0.0, 1.0)); }
};

YScale ScaleFor(const PlotFrame& frame, const std::vector<PlotSeries>& series) {
    // A positive yTop from the frame fixes the top. Otherwise the highest finite value of all
    // series sets it, and when no value is positive it falls back to 1.
    double highest = frame.yTop;
    if (highest <= 0)
        for (const PlotSeries& one : series)
            for (const double value : one.values)
                if (std::isfinite(value)) highest = std::max(highest, value);
    if (highest <= 0) highest = 1;
    YScale scale;
    // The scale aims at about four steps. Example: highest 120 gives step NiceStep(30) = 50 and
    // top 50 × ceil(2.4) = 150, so the ticks are 0, 50, 100 and 150. The small subtraction keeps a
    // highest a rounding error above a whole step from adding one more step.
    scale.step = NiceStep(highest / 4);
    scale.top = frame.yTop > 0 ? frame.yTop : scale.step * std::ceil(highest / scale.step - 1e-9);
    return scale;
}

std::vector<std::string> ColoursOf(const std::vector<PlotSeries>& series) {
    std::vector<std::string> colours;
    std::size_t next = 0;
    // The palette index advances only for series without their own colour, so a caller's colours
    // take no palette slot.
    for (const PlotSeries& one : series)
        colours.push_back(!one.colour.empty() ? one.colour : kColours[next++ % std::size(kColours)]);
    return colours;
}

double HeightFor(std::size_t legendRows) {
    // The picture is tall enough for the plot and its x labels (316), or for the legend when that
    // needs more: 20 series give 40 + 360 + 8 = 408.
    return std::max(kTop + kPlotHeight + kBelowPlot, kTop + legendRows * kLegendRow + 8);
}

std::string Opening(const PlotFrame& frame, double height) {
    const std::string title = HtmlEscaped(frame.title);
    return "<svg id=\"" + HtmlEscaped(frame.id) + "\" class=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           Number(kWidth) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(height) +
           "\" role=\"img\" aria-label=\"" + title + "\" font-family=\"sans-serif\" font-size=\"12\">\n<text class=\"plot-title\" x=\"" +
           Number(kLeft) + "\" y=\"20\" font-size=\"14\" font-weight=\"bold\">" + title + "</text>\n";
}

std::string YAxis(const YScale& scale, const PlotFrame& frame) {
    std::string svg = "<g class=\"axis y-axis\">\n";
    // The tolerance lets the top tick be drawn when adding the step over and over lands a rounding
    // error above the top.
    for (double value = 0; value <= scale.top * (1 + 1e-9); value += scale.step) {
        const std::string y = Number(scale.At(value));
        svg += "<line class=\"grid\" x1=\"" + Number(kLeft) + "\" x2=\"" + Number(kLeft + kPlotWidth) + "\" y1=\"" + y +
               "\" y2=\"" + y + "\" stroke=\"#dde1e6\"/>\n<text class=\"tick\" x=\"" + Number(kLeft - 6) + "\" y=\"" + y +
               "\" dy=\"4\" text-anchor=\"end\">" + HtmlEscaped(TickText(value, frame.yUnit)) + "</text>\n";
    }
    const std::string middle = Number(kTop + kPlotHeight / 2);
    svg += "<text class=\"axis-name\" x=\"16\" y=\"" + middle + "\" text-anchor=\"middle\" transform=\"rotate(-90 16 " + middle +
           ")\">" + HtmlEscaped(frame.yName) + "</text>\n";
    return svg + "</g>\n";
}

// `xAt(i)`: where the i-th x position is drawn.
template <typename Position>
std::string XAxis(const PlotFrame& frame, Position xAt) {
    const double bottom = kTop + kPlotHeight;
    std::string svg = "<g class=\"axis x-axis\">\n<line x1=\"" + Number(kLeft) + "\" x2=\"" + Number(kLeft + kPlotWidth) +
                      "\" y1=\"" + Number(bottom) + "\" y2=\"" + Number(bottom) + "\" stroke=\"#495057\"/>\n";
    const std::size_t count = frame.xLabels.size();
    // This is the smallest spacing that shows at most kShownXLabels labels. Example: 25 labels
    // give every 3, and the start 24 % 3 = 0 shows 0, 3, …, 24. With 23 labels the start is 1 and
    // the last is 22.
    const std::size_t every = std::max<std::size_t>(1, (count + kShownXLabels - 1) / kShownXLabels);
    // Counted back from the last position, so that the newest day always has its label.
    for (std::size_t i = (count - 1) % every; i < count; i += every)
        svg += "<text class=\"tick\" x=\"" + Number(xAt(i)) + "\" y=\"" + Number(bottom + 16) + "\" text-anchor=\"middle\">" +
               HtmlEscaped(Shortened(frame.xLabels[i], kLongestXLabel)) + "</text>\n";
    svg += "<text class=\"axis-name\" x=\"" + Number(kLeft + kPlotWidth / 2) + "\" y=\"" + Number(bottom + 40) +
           "\" text-anchor=\"middle\">" + HtmlEscaped(frame.xName) + "</text>\n";
    return svg + "</g>\n";
}

std::string Legend(const std::vector<PlotSeries>& series, const std::vector<std::string>& colours) {
    std::string svg = "<g class=\"legend\">\n";
    for (std::size_t i = 0; i < series.size(); ++i) {
        const std::string y = Number(kTop + i * kLegendRow);
        // The full name goes in the entry's title tooltip; only the visible text is shortened.
        svg += "<g class=\"legend-entry\"><title>" + HtmlEscaped(series[i].name) + "</title><rect class=\"legend-swatch\" x=\"" +
               Number(kLegendLeft) + "\" y=\"" + y + "\" width=\"12\" height=\"12\" fill=\"" + HtmlEscaped(colours[i]) +
               "\"/><text class=\"legend-text\" x=\"" + Number(kLegendLeft + 18) + "\" y=\"" + y + "\" dy=\"10\">" +
               HtmlEscaped(Shortened(series[i].name, kLongestLegend)) + "</text></g>\n";
    }
    return svg + "</g>\n";
}

bool HasData(const PlotFrame& frame, const std::vector<PlotSeries>& series) {
    return !frame.xLabels.empty() && !series.empty();
}

std::string NoData(const PlotFrame& frame) {
    // The short picture, 80 units high, still carries the frame's id and title.
    return Opening(frame, 80) + "<text class=\"no-data\" x=\"" + Number(kLeft) + "\" y=\"52\" fill=\"#868e96\">no data</text>\n</svg>\n";
}

double Value(const PlotSeries& series, std::size_t i) {
    // Positions beyond a series' values read as NaN, so a shorter series draws as a gap there.
    return i < series.values.size() ? series.values[i] : NAN;
}

// The path's data through the finite values: a gap starts a new piece; a piece of one point is
// drawn as a dot by the round line cap.
template <typename Position>
std::string PathThrough(const PlotSeries& series, std::size_t count, const YScale& scale, Position xAt) {
    std::string data;
    bool drawing = false;
    for (std::size_t i = 0; i < count; ++i) {
        const double value = Value(series, i);
        if (!std::isfinite(value)) {
            drawing = false;
            continue;
        }
        // M starts a new piece, with a space before it when a piece came earlier, and L continues
        // the current piece.
        data += (drawing ? "L" : (data.empty() ? "M" : " M")) + Number(xAt(i)) + " " + Number(scale.At(value));
        // `alone` also holds at the last index, because the value after it reads as NaN.
        const bool alone = !drawing && !std::isfinite(Value(series, i + 1));
        if (alone) data += " l0 0";
        drawing = true;
    }
    return data;
}

}  // namespace

std::string LinePlotSvg(const PlotFrame& frame, const std::vector<PlotSeries>& series) {
    if (!HasData(frame, series)) return NoData(frame);
    const std::size_t count = frame.xLabels.size();
    const auto xAt = [count](std::size_t i) {
        // Positions spread evenly from the plot's left edge to its right, and a single position
        // sits in the middle. Example: 5 positions put i = 2 at 64 + 280 = 344.
        return count == 1 ? kLeft + kPlotWidth / 2 : kLeft + kPlotWidth * static_cast<double>(i) / static_cast<double>(count - 1);
    };
    const YScale scale = ScaleFor(frame, series);
    const std::vector<std::string> colours = ColoursOf(series);
    std::string svg = Opening(frame, HeightFor(series.size())) + YAxis(scale, frame) + XAxis(frame, xAt);
    for (std::size_t s = 0; s < series.size(); ++s)
        svg += "<path class=\"line\" data-series=\"" + HtmlEscaped(series[s].name) + "\" d=\"" +
               PathThrough(series[s], count, scale, xAt) + "\" fill=\"none\" stroke=\"" + HtmlEscaped(colours[s]) +
               "\" stroke-width=\"2.5\" stroke-linecap=\"round\" stroke-linejoin=\"round\"" +
               (series[s].dashed ? " stroke-dasharray=\"6 4\"" : "") + "/>\n";
    return svg + Legend(series, colours) + "</svg>\n";
}

std::string BarPlotSvg(const PlotFrame& frame, const std::vector<PlotSeries>& series) {
    if (!HasData(frame, series)) return NoData(frame);
    // Each position owns an equal band with its bars centred in it. Example: 7 positions and 2
    // series give band 80 and bar width min(32, 36) = 32. groupLeft is then -32, so the pair spans
    // from 32 left of the band's middle to 32 right.
    const double band = kPlotWidth / static_cast<double>(frame.xLabels.size());
    const auto xAt = [band](std::size_t i) { return kLeft + band * (static_cast<double>(i) + 0.5); };
    const double barWidth = std::min(band * 0.8 / static_cast<double>(series.size()), 36.0);
    const YScale scale = ScaleFor(frame, series);
    const std::vector<std::string> colours = ColoursOf(series);
    std::string svg = Opening(frame, HeightFor(series.size())) + YAxis(scale, frame) + XAxis(frame, xAt);
    const double groupLeft = -barWidth * static_cast<double>(series.size()) / 2;
    for (std::size_t i = 0; i < frame.xLabels.size(); ++i) {
        for (std::size_t s = 0; s < series.size(); ++s) {
            const double value = Value(series[s], i);
            // Zero, negative and NaN values draw no bar. The negation catches NaN, which fails
            // every comparison.
            if (!(value > 0)) continue;
            const double top = scale.At(value);
            // Taking 2 units off the width leaves a gap between neighbouring bars. The height runs
            // from the value down to the plot's bottom.
            svg += "<rect class=\"bar\" data-series=\"" + HtmlEscaped(series[s].name) + "\" x=\"" +
                   Number(xAt(i) + groupLeft + barWidth * static_cast<double>(s)) + "\" y=\"" + Number(top) + "\" width=\"" +
                   Number(barWidth - 2) + "\" height=\"" + Number(kTop + kPlotHeight - top) + "\" fill=\"" +
                   HtmlEscaped(colours[s]) + "\"><title>" + HtmlEscaped(series[s].name + ": " + TickText(value, frame.yUnit)) +
                   "</title></rect>\n";
        }
    }
    return svg + Legend(series, colours) + "</svg>\n";
}

}  // namespace vesker::service
