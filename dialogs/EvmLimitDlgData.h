#pragma once
// What the EVM Limit dialog edits: the limit in dB as typed.
#include "foundation/CStr.h"

class EvmLimitDlgData {
 public:
  CStr text;
};
