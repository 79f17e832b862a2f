#pragma once
// What the Select Modem dialog edits: the modem's address.
#include "foundation/CStr.h"

class ConfigDlgData {
 public:
  CStr text;
};
