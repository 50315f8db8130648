// How the benchmarks print what they measured: every figure against a reference measured in the
// same run, as pairs of runs taken one right after the other, so that a machine that slows down
// or speeds up meanwhile (other builds) moves both sides of a pair alike. A figure is the median
// over its pairs; the spread is its lowest and its highest pair. The verdict on a target is only
// printed: a slow machine fails nothing.
#pragma once

#include <string>
#include <vector>

namespace kelvane::bench {

double Median(std::vector<double> values);

// One side of a comparison: what was measured and in which unit ("ms", "MiB").
struct Side {
    std::string name;
    std::string unit;
};

class PairedRuns {
public:
    PairedRuns(Side subject, Side reference) : subjectSide_(std::move(subject)), referenceSide_(std::move(reference)) {}

    void Add(double subject, double reference);

    // Measures that many pairs, each side a function giving one run's figure; the side that goes
    // first alternates, so that neither always meets the warmer caches or the fresher server.
    template <class Subject, class Reference>
    void Measure(int pairs, Subject&& subject, Reference&& reference) {
        for (int pair = 0; pair < pairs; ++pair) {
            if (pair % 2) {
                const double referenceRun = reference();
                Add(subject(), referenceRun);
            } else {
                const double subjectRun = subject();
                Add(subjectRun, reference());
            }
        }
    }

    // The median of subject / reference over the pairs, against a target it should not exceed.
    void PrintRatio(const std::string& title, double limit) const;
    // The median of subject - reference, in the sides' unit.
    void PrintDifference(const std::string& title, double limit) const;

    double SubjectMedian() const { return Median(subject_); }
    double ReferenceMedian() const { return Median(reference_); }

private:
    std::vector<double> PerPair(double (*combine)(double subject, double reference)) const;
    void PrintFigure(const std::string& title, const std::string& figureUnit, const std::vector<double>& perPair,
                     double limit) const;

    Side subjectSide_, referenceSide_;
    std::vector<double> subject_, reference_;
};

// A figure with no reference of its own (a first run's extra cost): the median and the spread of
// its runs.
void PrintValue(const std::string& title, const std::vector<double>& runs, const std::string& unit);

// A line that belongs to the figure above it.
void PrintNote(const std::string& text);

}  // namespace kelvane::bench
