#pragma once
// Controller of the Set Caption Text dialog (template 109, edit control 1032).
#include "dialogs/CaptionDlgData.h"
#include "dialogs/TextDlgCtl.h"

class CaptionDlgCtl : public TextDlgCtl<CaptionDlgData, 1032> {
 public:
  static constexpr int kTemplateId = 109;
  using TextDlgCtl::TextDlgCtl;
};
