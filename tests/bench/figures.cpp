/*
 * Builds the printed lines for PairedRuns and PrintValue: per-pair values (ratios or differences)
 * are derived from the two sides' runs, their median is set against the limit, and a second line
 * gives each side's own median and the per-pair spread. Median throws on no values, so printing a
 * figure with no runs throws. Each line is flushed as soon as it is written.
 */
#include "tests/bench/figures.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace kelvane::bench {
namespace {

// A value too long for 64 characters is cut short by snprintf.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Ratios need three decimals to show a few per cent; times and sizes one.
std::string WithUnit(double value, const std::string& unit) {
    // An empty unit selects the ratio form: 1.02345 gives "1.023", while 12.34 with "ms" gives
    // "12.3 ms".
    return unit.empty() ? Fixed(value, 3) : Fixed(value, 1) + " " + unit;
}

std::string Range(const std::vector<double>& values, const std::string& unit) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return WithUnit(*low, unit) + " to " + WithUnit(*high, unit);
}

void PrintLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Flushing keeps each line visible at once, even when stdout is a pipe.
    std::fflush(stdout);
}

}  // namespace

// Taken by value, so sorting leaves the caller's runs untouched. {3,1,2} gives 2; {4,1,3,2} sorts
// to 1,2,3,4 and gives (2+3)/2 = 2.5.
double Median(std::vector<double> values) {
    if (values.empty()) throw std::logic_error("a median of no runs");
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PairedRuns::Add(double subject, double reference) {
    subject_.push_back(subject);
    reference_.push_back(reference);
}

void PairedRuns::PrintRatio(const std::string& title, double limit) const {
    // Ratios have no unit, so the figure and the limit print with three decimals.
    PrintFigure(title, "", PerPair([](double subject, double reference) { return subject / reference; }), limit);
}

void PairedRuns::PrintDifference(const std::string& title, double limit) const {
    // A difference keeps the sides' unit, as with MiB.
    PrintFigure(title, subjectSide_.unit, PerPair([](double subject, double reference) { return subject - reference; }), limit);
}

// Relies on subject_ and reference_ having equal lengths, which Add keeps by pushing to both.
std::vector<double> PairedRuns::PerPair(double (*combine)(double subject, double reference)) const {
    std::vector<double> values;
    for (size_t i = 0; i < subject_.size(); ++i) values.push_back(combine(subject_[i], reference_[i]));
    return values;
}

void PairedRuns::PrintFigure(const std::string& title, const std::string& figureUnit, const std::vector<double>& perPair,
                             double limit) const {
    const double figure = Median(perPair);
    // A figure equal to the limit counts as met.
    PrintLine(title + ": " + WithUnit(figure, figureUnit) + " (target at most " + WithUnit(limit, figureUnit) + ": " +
              (figure <= limit ? "met" : "MISSED") + ")");
    // Each side's median is taken on its own, so their ratio can differ from the figure: pairs
    // (10,5), (10,20), (30,10) give ratios 2, 0.5 and 3 with median 2, while both side medians are
    // 10.
    PrintLine("    " + subjectSide_.name + " " + WithUnit(SubjectMedian(), subjectSide_.unit) + ", " + referenceSide_.name + " " +
              WithUnit(ReferenceMedian(), referenceSide_.unit) + " (medians of " + std::to_string(perPair.size()) +
              " pairs); pairs from " + Range(perPair, figureUnit));
}

void PrintValue(const std::string& title, const std::vector<double>& runs, const std::string& unit) {
    PrintLine(title + ": " + WithUnit(Median(runs), unit) + " (median of " + std::to_string(runs.size()) + " runs; from " +
              Range(runs, unit) + ")");
}

void PrintNote(const std::string& text) { PrintLine("    " + text); }

}  // namespace kelvane::bench
