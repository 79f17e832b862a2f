#pragma once
// A plain window of the layer with a client area of a chosen size, for drawing the scope into
// the window's retained image, and the colours the drawing uses as the image reads them.
#include <gtest/gtest.h>

#include <memory>

#include "display/CScope.h"
#include "platform/Gdi.h"
#include "platform/TestHooks.h"
#include "platform/Window.h"

inline constexpr COLORREF kWhitePixel = RGB(255, 255, 255);
inline constexpr COLORREF kBlackPixel = RGB(0, 0, 0);
inline constexpr COLORREF kGrayPixel = RGB(160, 160, 160);
inline constexpr COLORREF kGreenPixel = RGB(0, 200, 0);

class PlotWindow {
 public:
  PlotWindow(int clientWidth, int clientHeight);
  ~PlotWindow();
  PlotWindow(const PlotWindow&) = delete;
  PlotWindow& operator=(const PlotWindow&) = delete;

  COLORREF Pixel(int x, int y) const { return plat::test::WindowPixel(window, x, y); }

  HWND window;
  std::unique_ptr<CScope> scope;
};

// Draws text as the scope draws its title and caption: at x = width / 2 - text width / 2 on
// an opaque background, into an image of width x 16 filled with the background colour.
// Returns the image's device context (to be deleted by the caller) and the text's left edge.
HDC ReferenceText(int width, const char* text, COLORREF textColour, COLORREF background, int* left,
                  int* textWidth);
