#pragma once
// What the Set Caption Text dialog edits: the caption drawn under the plot.
#include "foundation/CStr.h"

class CaptionDlgData {
 public:
  CStr text;
};
