/*
 * Copies ranges and edges by value; yAxisY2 becomes the bottom and yAxisY1 the top.
 */
#include "view/PlotMapping.h"

PlotMapping PlotMapping::Of(const CScope& scope) {
  return PlotMapping{scope.xMin,        scope.xMax,        scope.yMin,    scope.yMax,
                     scope.xAxisX1,     scope.xAxisX2,     scope.yAxisY2, scope.yAxisY1,
                     scope.markerWidth, scope.markerHeight};
}
