#include "GlobePixels.h"

#include <cmath>

namespace {

const double radiansPerDegree = 3.141592653589793 / 180;
const double projectionDepth = 400;

}

GlobePixels::GlobePixels(int w, int h, double radius, double longitude, double latitude)
    : w(w), h(h), radius(radius), longitude(longitude), latitude(latitude),
      cosTilt(std::cos(latitude * radiansPerDegree)), sinTilt(std::sin(latitude * radiansPerDegree)),
      cosSpin(std::cos(-(longitude + 90) * radiansPerDegree)), sinSpin(std::sin(-(longitude + 90) * radiansPerDegree))
{
}

// The view's matrices in the order they act on a vertex: turned by
// longitude + 90 about -z, then by the latitude about x, then moved by the
// radius along y.
GlobePixels::Vector GlobePixels::toModelview(const Vector &globe) const
{
    Vector spun{cosSpin * globe.x - sinSpin * globe.y, sinSpin * globe.x + cosSpin * globe.y, globe.z};
    return {spun.x, cosTilt * spun.y - sinTilt * spun.z + radius, sinTilt * spun.y + cosTilt * spun.z};
}

GlobePixels::Vector GlobePixels::toGlobe(const Vector &modelview) const
{
    double y = modelview.y - radius;
    Vector untilted{modelview.x, cosTilt * y + sinTilt * modelview.z, -sinTilt * y + cosTilt * modelview.z};
    return {cosSpin * untilted.x + sinSpin * untilted.y, -sinSpin * untilted.x + cosSpin * untilted.y, untilted.z};
}

// The tilted projection shows the modelview point (x, y, z) at (x, z) from
// the middle, y being its depth; the box keeps depths from -400 to 400.
bool GlobePixels::withinBox(const Vector &modelview) const
{
    return std::abs(modelview.x) <= w && std::abs(modelview.z) <= h && std::abs(modelview.y) <= projectionDepth;
}

GlobePoint GlobePixels::at(double x, double y) const
{
    double room = radius * radius - x * x - y * y;
    if (room < 0)
        return {false, 0, 0};
    // The nearer of the sphere's two points along the depth.
    Vector front{x, radius - std::sqrt(room), y};
    if (!withinBox(front))
        return {false, 0, 0};
    Vector globe = toGlobe(front);
    return {true, std::atan2(globe.y, globe.x) / radiansPerDegree,
            std::asin(std::fmax(-1.0, std::fmin(1.0, globe.z / radius))) / radiansPerDegree};
}

GlobePoint GlobePixels::ofPixel(int column, int row) const
{
    return at(2 * (column + 0.5) - w, 2 * (row + 0.5) - h);
}

bool GlobePixels::showsPole(bool north) const
{
    Vector pole = toModelview({0, 0, north ? radius : -radius});
    // In front of the globe's centre: on the near side, not on its outline.
    return pole.y < radius && withinBox(pole);
}
