// The web view draws with the window's colours, from one source: the palette.js the build
// makes (cmake/EmbedWeb.cmake) holds the view's own ramp and mark colours, value for value.
// And its states' colours (monitor/web/style.css) stand apart from each other and from the
// page's background by a colour difference of at least 20 for normal vision, the red-blind
// and the green-blind (ColourVision.h), as the marks stand apart from the ramp.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ColourVision.h"
#include "monitor/WebAssets.h"
#include "view/DensityView.h"
#include "view/EvmRingView.h"
#include "view/IdealPointsView.h"
#include "view/TrendStrip.h"

namespace {

std::string Asset(const char* name) {
  const monitor::WebAsset* asset = monitor::FindWebAsset(name);
  EXPECT_NE(asset, nullptr) << name;
  if (asset == nullptr) return "";
  return std::string(reinterpret_cast<const char*>(asset->bytes), asset->size);
}

std::string Hex(COLORREF c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

TEST(WebPalette, IsTheViewsRampAndColours) {
  const std::string palette = Asset("palette.js");
  std::smatch ramp;
  ASSERT_TRUE(
      std::regex_search(palette, ramp, std::regex(R"(inferno: Object\.freeze\(\[([^\]]*)\]\))")));
  std::vector<std::uint32_t> values;
  const std::string list = ramp[1];
  const std::regex number("0x([0-9A-Fa-f]{6})");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), number);
       it != std::sregex_iterator(); ++it) {
    values.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1], nullptr, 16)));
  }
  ASSERT_EQ(values.size(), 256u);
  for (std::size_t k = 0; k < 256; ++k) EXPECT_EQ(values[k], kInfernoRamp[k]) << k;
  const struct {
    const char* name;
    COLORREF colour;
  } colours[] = {
      {"evmRing", kEvmRingColour},       {"outsideRing", kOutsideRingColour},
      {"idealPoint", kIdealPointColour}, {"trendEvm", kTrendEvmColour},
      {"trendMer", kTrendMerColour},     {"trendLimit", kTrendLimitColour},
  };
  for (const auto& c : colours) {
    EXPECT_NE(palette.find(std::string("  ") + c.name + ": \"" + Hex(c.colour) + "\",\n"),
              std::string::npos)
        << c.name << " " << Hex(c.colour) << "\n"
        << palette.substr(0, 400);
  }
}

TEST(WebPalette, TheStatesStandApartForEveryVision) {
  const std::string css = Asset("style.css");
  std::map<std::string, COLORREF> colours;
  const std::regex property(R"(--(background|state-[a-z]+): #([0-9a-f]{6});)");
  for (auto it = std::sregex_iterator(css.begin(), css.end(), property);
       it != std::sregex_iterator(); ++it) {
    const unsigned long rgb = std::stoul((*it)[2], nullptr, 16);
    colours[(*it)[1]] = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
  ASSERT_EQ(colours.size(), 5u) << "the background and four states";
  for (const char* state : {"state-up", "state-failing", "state-stale", "state-connecting"}) {
    EXPECT_EQ(colours.count(state), 1u) << state;
  }
  for (auto a = colours.begin(); a != colours.end(); ++a) {
    for (auto b = std::next(a); b != colours.end(); ++b) {
      for (const Vision& vision : kVisions) {
        const double difference =
            DeltaE(LabOfColour(a->second, *vision.matrix), LabOfColour(b->second, *vision.matrix));
        EXPECT_GE(difference, 20.0) << a->first << " and " << b->first << ", " << vision.name;
      }
    }
  }
}

}
