#pragma once
// Why a modem's connect or fetch failed, as the collector counts it and exports it in the
// `reason` label: the link's reasons, with the label and the words of the link's one table
// (link/LinkFailure.h), so that the `reason:` line and the metrics name a failure alike.
#include "link/LinkFailure.h"

namespace monitor {

using FailureReason = LinkReason;

inline constexpr int kFailureReasonCount = kLinkReasonCount;

// The label value of a reason ("refused", "timeout", ...).
inline const char* ReasonName(FailureReason reason) { return DescribeLinkReason(reason).label; }

}
