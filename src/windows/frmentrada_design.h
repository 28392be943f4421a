#pragma once

#include "kit/formbuilder.h"

#include <vector>

// The evaluation window as drawn: every control, bottom-most first.
std::vector<ControlRow> frmentradaDesign();

// Design client area of the evaluation window, in twips.
inline constexpr int kEntradaWidth = 15240;
inline constexpr int kEntradaHeight = 10965;
