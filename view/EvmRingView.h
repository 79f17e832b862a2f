#pragma once
// The EVM limit made visible: around each ideal point a ring whose radius is the error of a
// sample exactly at the limit, and the samples outside every ring marked by shape as well as
// colour: the marker drawn again in its own colour inside a hollow square of that colour. Both
// colours lie far from every colour of the persistence map's ramp, for normal vision and for
// the red-blind and green-blind (tests/view/ColourVisionTest.cpp measures them).
//
// A sample's error e is its squared distance from its ideal point; the frame's EVM is
// 10 log10(P / mean e). A sample at the limit L dB has e = P 10^(-L/10), so the ring's radius
// is sqrt(P) 10^(-L/20) in sample units.
#include <vector>

#include "quality/Constellations.h"
#include "view/PlotMapping.h"

inline constexpr COLORREF kEvmRingColour = RGB(0, 255, 255);
inline constexpr COLORREF kOutsideRingColour = RGB(224, 0, 255);

double EvmRingRadius(const EvmReference& reference, double limitDb);

// The indexes, in order, of the samples (raw values 0..255) farther than the ring's radius
// from every ideal point of the reference; a sample on a ring is inside it.
std::vector<int> SamplesOutsideRings(const EvmReference& reference, double limitDb,
                                     const double* iValues, const double* qValues, int count);

// The rings, as the outlines of circles in sample units (ellipses on the screen unless I and Q
// have the same scale), within the plot's area.
void DrawEvmRings(HDC dc, const PlotMapping& plot, const EvmReference& reference, double limitDb);

// The markers of the scope's samples outside every ring, drawn again in kOutsideRingColour
// as the scope draws a marker, each inside a hollow square of that colour one pixel clear of
// it all round, within the plot's area.
void DrawSamplesOutsideRings(HDC dc, CScope& scope, const EvmReference& reference, double limitDb);

// The hollow square around the marker of a sample at pixel (x, y): one pixel clear of the
// marker, its outline one pixel wide, in the pen selected.
void DrawMarkerBox(HDC dc, const PlotMapping& plot, int x, int y);
