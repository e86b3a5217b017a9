#include "ViewReach.h"

#include <algorithm>
#include <cmath>

#include "Fltk13WorldMap.h"

namespace {

// The globe as the view shows it. A screen point (x, z) is in GL units from
// the middle of the view, x to the right and z up; the globe point drawn
// there lies height(x, z) in front of the globe's centre, toward the viewer.
// The far plane leaves only the points at least rimHeight in front of it, a
// disk of rimRadius on the screen: the whole hemisphere while the radius is
// within the projection's depth, less beyond.
//
// Latitude and longitude have no highest or lowest point inside the part
// shown, except at a pole, so their extremes lie at a pole or on its outline:
// the view's sides and the rim. Along each piece of outline they are reached
// at its ends or where it touches a parallel or a meridian, and only those
// points are looked at.
class ShownGlobe {
public:
    ShownGlobe(int w, int h, double radius, double latitude)
        : halfWidth(w), halfHeight(h), radius(radius), sinLatitude(std::sin(latitude / degreesPerRadian)),
          cosLatitude(std::cos(latitude / degreesPerRadian)), rimHeight(std::max(0.0, radius - mapProjectionDepth)),
          rimRadius(std::sqrt(radius * radius - rimHeight * rimHeight)), slack(1e-9 * (radius + w + h))
    {
    }

    ViewReach reach() const
    {
        ViewReach reach{-90, 90, 0, 0, false};
        take(reach, 0, 0);  // the view centre, always shown
        for (double z : {-halfHeight, halfHeight})
            takeAlongRow(reach, z);
        for (double x : {-halfWidth, halfWidth})
            takeAlongColumn(reach, x);
        takeAlongRim(reach);
        takePoles(reach);
        return reach;
    }

private:
    bool shows(double x, double z) const
    {
        return std::abs(x) <= halfWidth + slack && std::abs(z) <= halfHeight + slack &&
               std::hypot(x, z) <= rimRadius + slack;
    }

    // The degrees of a point shown, north and east of the view centre's
    // meridian: up and across in the frame of that meridian.
    void take(ViewReach &reach, double x, double z) const
    {
        if (!shows(x, z))
            return;
        double height = std::sqrt(std::max(0.0, radius * radius - x * x - z * z));
        double up = height * sinLatitude + z * cosLatitude;
        double across = height * cosLatitude - z * sinLatitude;
        double latitude = std::asin(std::clamp(up / radius, -1.0, 1.0)) * degreesPerRadian;
        double longitude = std::atan2(x, across) * degreesPerRadian;
        reach.north = std::max(reach.north, latitude);
        reach.south = std::min(reach.south, latitude);
        reach.east = std::max(reach.east, longitude);
        reach.west = std::min(reach.west, longitude);
    }

    // Where a side crosses the rim, at along from its middle.
    double rimCrossing(double side) const { return std::sqrt(std::max(0.0, rimRadius * rimRadius - side * side)); }

    // The top or bottom side: its corners, its ends on the rim, its middle
    // (where it touches a parallel) and where it touches a meridian.
    void takeAlongRow(ViewReach &reach, double z) const
    {
        for (double x : {halfWidth, rimCrossing(z), 0.0}) {
            take(reach, x, z);
            take(reach, -x, z);
        }
        double room = radius * radius - z * z;
        if (room <= 0 || z * sinLatitude <= 0)
            return;
        double height = cosLatitude * room / (z * sinLatitude);
        if (height * height > room)
            return;
        double x = std::sqrt(room - height * height);
        take(reach, x, z);
        take(reach, -x, z);
    }

    // A left or right side: its ends on the rim and where it touches a
    // parallel or a meridian (its corners are the rows').
    void takeAlongColumn(ViewReach &reach, double x) const
    {
        double z = rimCrossing(x);
        take(reach, x, z);
        take(reach, x, -z);
        double room = radius * radius - x * x;
        if (room < 0)
            return;
        double half = std::sqrt(room);
        take(reach, x, half * cosLatitude);
        take(reach, x, -half * cosLatitude);
        take(reach, x, -half * sinLatitude);
    }

    // The rim's top, bottom, left and right, and where it touches a meridian.
    void takeAlongRim(ViewReach &reach) const
    {
        for (double r : {-rimRadius, rimRadius}) {
            take(reach, 0, r);
            take(reach, r, 0);
        }
        if (cosLatitude * rimHeight <= 0)
            return;
        double z = sinLatitude * rimRadius * rimRadius / (cosLatitude * rimHeight);
        double x = rimCrossing(z);
        take(reach, x, z);
        take(reach, -x, z);
    }

    // A pole on the near side shows at (0, radius cos latitude) from the
    // middle, the south pole below it; every meridian meets there.
    void takePoles(ViewReach &reach) const
    {
        double z = radius * cosLatitude;
        if (sinLatitude > 0 && shows(0, z)) {
            reach.north = 90;
            reach.aroundPole = true;
        }
        if (sinLatitude < 0 && shows(0, -z)) {
            reach.south = -90;
            reach.aroundPole = true;
        }
    }

    double halfWidth, halfHeight, radius, sinLatitude, cosLatitude, rimHeight, rimRadius, slack;
};

}

ViewReach viewReach(int w, int h, double radius, double latitude)
{
    return ShownGlobe(w, h, radius, latitude).reach();
}
