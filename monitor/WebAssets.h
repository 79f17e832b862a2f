#pragma once
// The web view's files (monitor/web/ and the palette.js the build makes from the view's
// colours), built into the program by cmake/EmbedWeb.cmake: nothing is read from disk or
// fetched from elsewhere at run time.
#include <cstddef>
#include <string>

namespace monitor {

struct WebAsset {
  const char* name;  // "fleet.html", "palette.js", ...
  const unsigned char* bytes;
  std::size_t size;
};

extern const WebAsset kWebAssets[];
extern const std::size_t kWebAssetCount;

// The file of that name; null when there is none.
const WebAsset* FindWebAsset(const std::string& name);
// Its media type, by its extension ("text/html; charset=utf-8", ...).
const char* WebAssetType(const std::string& name);

}
