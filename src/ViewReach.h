#ifndef TOLVEX_VIEW_REACH_H
#define TOLVEX_VIEW_REACH_H

#include <vector>

// How far the globe reaches that a w x h pixel map view shows: the globe of
// that radius seen straight from above the view centre, two GL units to the
// pixel, cut by the view's sides and by the far plane of its projection.
struct ViewReach {
    // The highest and the lowest latitude shown, degrees.
    double north, south;
};

ViewReach viewReach(int w, int h, double radius, double latitude);

// Longitudes from west to east, as degrees east of the view centre's
// (-180 to 180).
struct LongitudeArc {
    double west, east;
};

// The longitudes that the view shows between two latitudes (degrees, south
// below north, neither a pole): arcs apart from each other, from west to
// east, the same on both sides of the view centre's meridian. Empty when
// the view shows nothing between them.
std::vector<LongitudeArc> longitudesShown(int w, int h, double radius, double latitude, double south,
                                          double north);

#endif
