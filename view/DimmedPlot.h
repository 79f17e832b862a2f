#pragma once
// A plot dimmed to half its brightness, as the window shows it while the feed is stale, so a
// frozen demodulator's frame is never mistaken for a live, clean signal.
#include "platform/Gdi.h"

void DimPlot(HDC dc, const RECT& area);
