#pragma once
// EVM estimators, one per modem family. Each compares every sample with the nearest point of
// the ideal constellation of the modulation (type index = modulation index - 1) and returns
//   -10 * log10((S / count) / P)
// where S is the summed squared error and P the reference power of the constellation. A type
// the family has no constellation for gives exactly -1.0 without reading any sample.
#include <cstdint>

#include "quality/Constellations.h"

double EstimateEvm0(std::uint32_t type, std::int32_t count, const double* iValues,
                    const double* qValues);
double EstimateEvm1(std::uint32_t type, std::int32_t count, const double* iValues,
                    const double* qValues);
double EstimateEvm2(std::uint32_t type, std::int32_t count, const double* iValues,
                    const double* qValues);
