#pragma once
// The modem's firmware targets offered in the reFLASH dialog, in list order; the position is
// the index stored as "ImageType".
inline constexpr int kReflashTargetCount = 22;
extern const char* const ReflashTargets[kReflashTargetCount];
