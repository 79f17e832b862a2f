#pragma once
// The ideal constellation of the frame's model and modulation as small crosses over the
// markers, so the clusters can be judged by where they should be.
#include "quality/Constellations.h"
#include "view/PlotMapping.h"

inline constexpr COLORREF kIdealPointColour = RGB(0, 200, 255);

// The arm of a cross, in pixels from its centre: one more than a marker is wide, so a cross
// shows beside a marker that sits on its point.
int IdealCrossArm(const PlotMapping& plot);

// Every ideal point of the reference as a cross of IdealCrossArm pixels each way, within the
// plot's area.
void DrawIdealPoints(HDC dc, const PlotMapping& plot, const EvmReference& reference);
