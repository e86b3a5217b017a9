#ifndef TOLVEX_GLOBE_PIXELS_H
#define TOLVEX_GLOBE_PIXELS_H

// The map view's drawing worked backwards, for tests: which point of the
// globe each pixel of a view shows. It follows the view's own matrices step
// by step (the orthographic box of w x h pixels, two GL units to the pixel,
// 400 units deep, tilted by -90 degrees about x; the globe moved radius
// units away and turned by the latitude and the longitude), without the
// program's code.
struct GlobePoint {
    bool shown;  // false where the view shows no globe (black)
    double longitude, latitude;
};

class GlobePixels {
public:
    GlobePixels(int w, int h, double radius, double longitude, double latitude);

    // The globe's front surface at a screen point (x, y) in GL units from
    // the middle of the view, x to the right, y up, where it lies inside
    // the projection's box. The longitude is within -180 to 180.
    GlobePoint at(double x, double y) const;
    // At the middle of a pixel, counted from the lower left corner.
    GlobePoint ofPixel(int column, int row) const;

    // Whether the view shows a pole (north or south) on the globe's near side.
    bool showsPole(bool north) const;

    int w, h;
    double radius, longitude, latitude;

private:
    struct Vector {
        double x, y, z;
    };
    // Globe coordinates to the view's modelview frame and back.
    Vector toModelview(const Vector &globe) const;
    Vector toGlobe(const Vector &modelview) const;
    bool withinBox(const Vector &modelview) const;

    // The turns of the globe: by the latitude about x, by longitude + 90
    // about -z.
    double cosTilt, sinTilt, cosSpin, sinSpin;
};

#endif
