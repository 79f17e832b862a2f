#pragma once
// Controller of the EVM Limit dialog (template 110, edit control 1034).
#include "dialogs/EvmLimitDlgData.h"
#include "dialogs/TextDlgCtl.h"

class EvmLimitDlgCtl : public TextDlgCtl<EvmLimitDlgData, 1034> {
 public:
  static constexpr int kTemplateId = 110;
  using TextDlgCtl::TextDlgCtl;
};
