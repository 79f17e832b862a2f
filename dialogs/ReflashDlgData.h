#pragma once
// What the reFLASH dialog works with: a copy of the modem's address taken when it opens, and
// the scope whose internet session its connections are made on (not owned).
#include "foundation/CStr.h"

class CScope;

class ReflashDlgData {
 public:
  CStr address;
  CScope* scope = nullptr;
};
