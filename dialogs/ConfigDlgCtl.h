#pragma once
// Controller of the Select Modem dialog (template 101, edit control 1000).
#include "dialogs/ConfigDlgData.h"
#include "dialogs/TextDlgCtl.h"

class ConfigDlgCtl : public TextDlgCtl<ConfigDlgData, 1000> {
 public:
  static constexpr int kTemplateId = 101;
  using TextDlgCtl::TextDlgCtl;
};
