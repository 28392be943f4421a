#pragma once

#include "core/chartlevels.h"

#include <array>
#include <optional>

class QWidget;
struct ShippedDocument;

// What a screen reader reads of each window of the program, and the keys that
// press its buttons. Applied once, after a window is built from its design:
// names, descriptions and keys change nothing that is drawn.
void makeSplashAccessible(QWidget &frmSplash);
void makeInfoWindowAccessible(QWidget &infoWindow, const ShippedDocument &document);
void makeEntradaAccessible(QWidget &frmentrada);
// The chart frames are built on first use: what they read is set when they are.
void makeEntradaChartsAccessible(QWidget &frmentrada);

// What the evaluation window's two charts show: the bar shown in each column
// (left to right), and each limb's colour (in the order they are coloured)
// once a total has coloured the figure.
struct EntradaCharts {
    std::array<std::optional<charts::Level>, 3> bars;
    std::array<charts::LimbColor, 4> limbs{};
    bool charted = false; // some limb has a total: before that the colours say nothing
};
// As the design draws them, before any result.
EntradaCharts designedEntradaCharts(QWidget &frmentrada);
// Puts them into words on the chart frame and the figure.
void describeEntradaCharts(QWidget &frmentrada, const EntradaCharts &shown);
