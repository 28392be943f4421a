#pragma once

class QWidget;
struct ShippedDocument;

// What a screen reader reads of each window of the program, and the keys that
// press its buttons. Applied once, after a window is built from its design:
// names, descriptions and keys change nothing that is drawn.
void makeSplashAccessible(QWidget &frmSplash);
void makeInfoWindowAccessible(QWidget &infoWindow, const ShippedDocument &document);
void makeEntradaAccessible(QWidget &frmentrada);

// Puts into words what the evaluation window's two charts show now: the
// level of each bar on the chart frame, the state of each limb on the figure.
void describeEntradaCharts(QWidget &frmentrada);
