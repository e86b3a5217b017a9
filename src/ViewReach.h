#ifndef TOLVEX_VIEW_REACH_H
#define TOLVEX_VIEW_REACH_H

// How far the globe reaches that a w x h pixel map view shows: the globe of
// that radius seen straight from above the view centre, two GL units to the
// pixel, cut by the view's sides and by the far plane of its projection.
struct ViewReach {
    // The highest and the lowest latitude shown, degrees.
    double north, south;
    // The longitudes shown furthest west and furthest east, as degrees east
    // of the view centre's (the west one is not above 0, the east one not below).
    double west, east;
    // A pole is in view, and with it every longitude.
    bool aroundPole;
};

ViewReach viewReach(int w, int h, double radius, double latitude);

#endif
