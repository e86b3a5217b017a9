#include "ViewReach.h"

#include <algorithm>
#include <cmath>

#include "Fltk13WorldMap.h"

namespace {

struct ScreenPoint {
    double x, z;
};

// k + a cos t + b sin t: how the place on the screen of a point, or its
// height in front of the globe's centre, changes as the point moves along a
// parallel (t its longitude east of the view centre's) or a meridian (t its
// latitude), in radians.
struct Wave {
    double k, a, b;

    double at(double t) const { return k + a * std::cos(t) + b * std::sin(t); }

    // Adds the angles, within -pi to pi, at which the wave takes that value.
    void addAnglesAt(double value, std::vector<double> &angles) const
    {
        double amplitude = std::hypot(a, b);
        if (amplitude == 0 || std::abs(value - k) > amplitude)
            return;
        double middle = std::atan2(b, a), spread = std::acos((value - k) / amplitude);
        angles.push_back(std::remainder(middle - spread, 2 * pi));
        angles.push_back(std::remainder(middle + spread, 2 * pi));
    }
};

// A parallel or a meridian as the view shows it: x to the right, z up, and
// the height toward the viewer.
struct Curve {
    Wave x, z, height;
};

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
// points are kept.
class ShownGlobe {
public:
    ShownGlobe(int w, int h, double radius, double latitude)
        : halfWidth(w), halfHeight(h), radius(radius), sinLatitude(std::sin(latitude / degreesPerRadian)),
          cosLatitude(std::cos(latitude / degreesPerRadian)), rimHeight(std::max(0.0, radius - mapProjectionDepth)),
          rimRadius(std::sqrt(radius * radius - rimHeight * rimHeight)), slack(1e-9 * (radius + w + h))
    {
        for (double z : {-halfHeight, halfHeight})
            addAlongRow(z);
        for (double x : {-halfWidth, halfWidth})
            addAlongColumn(x);
        addAlongRim();
    }

    ViewReach reach() const
    {
        ViewReach reach{-90, 90};
        auto take = [&](const ScreenPoint &point) {
            double latitude = latitudeOf(point) * degreesPerRadian;
            reach.north = std::max(reach.north, latitude);
            reach.south = std::min(reach.south, latitude);
        };
        take({0, 0});  // the view centre, always shown
        for (const ScreenPoint &point : outline)
            take(point);
        // A pole on the near side shows at (0, radius cos latitude) from the
        // middle, the south pole below it.
        double z = radius * cosLatitude;
        if (sinLatitude > 0 && shows(0, z))
            reach.north = 90;
        if (sinLatitude < 0 && shows(0, -z))
            reach.south = -90;
        return reach;
    }

    // The longitudes shown between two parallels. The meridians that meet
    // the part shown between them begin and end with one that meets it at a
    // single point: where a bounding parallel meets the outline, or where the
    // meridian touches the outline or passes a corner of it. Between two such
    // longitudes either every meridian meets the part or none does, so the
    // one in the middle tells; outline points beyond the parallels only add
    // ends that change nothing. The part shown is the same on both sides of
    // the centre's meridian.
    std::vector<LongitudeArc> longitudesBetween(double south, double north) const
    {
        double low = south / degreesPerRadian, high = north / degreesPerRadian;
        std::vector<double> ends{0, pi};
        addCrossings(parallelAt(low), ends);
        addCrossings(parallelAt(high), ends);
        for (const ScreenPoint &point : outline)
            ends.push_back(longitudeOf(point));
        for (double &end : ends)
            end = std::abs(end);
        std::sort(ends.begin(), ends.end());
        std::vector<LongitudeArc> eastern;
        for (size_t i = 1; i < ends.size(); ++i) {
            if (ends[i] == ends[i - 1] || !showsMeridianBetween((ends[i - 1] + ends[i]) / 2, low, high))
                continue;
            LongitudeArc arc{ends[i - 1] * degreesPerRadian, ends[i] * degreesPerRadian};
            if (!eastern.empty() && eastern.back().east >= arc.west)
                eastern.back().east = arc.east;
            else
                eastern.push_back(arc);
        }
        std::vector<LongitudeArc> arcs;
        for (auto arc = eastern.rbegin(); arc != eastern.rend(); ++arc)
            arcs.push_back({-arc->east, -arc->west});
        for (const LongitudeArc &arc : eastern)
            if (!arcs.empty() && arcs.back().east >= arc.west)
                arcs.back().east = arc.east;  // one arc across the centre's meridian
            else
                arcs.push_back(arc);
        return arcs;
    }

private:
    bool shows(double x, double z) const
    {
        return std::abs(x) <= halfWidth + slack && std::abs(z) <= halfHeight + slack &&
               std::hypot(x, z) <= rimRadius + slack;
    }

    void add(double x, double z)
    {
        if (shows(x, z))
            outline.push_back({x, z});
    }

    double heightOf(const ScreenPoint &point) const
    {
        return std::sqrt(std::max(0.0, radius * radius - point.x * point.x - point.z * point.z));
    }

    // The radians of a point shown, north and east of the view centre's
    // meridian: up and across in the frame of that meridian.
    double latitudeOf(const ScreenPoint &point) const
    {
        double up = heightOf(point) * sinLatitude + point.z * cosLatitude;
        return std::asin(std::clamp(up / radius, -1.0, 1.0));
    }
    double longitudeOf(const ScreenPoint &point) const
    {
        return std::atan2(point.x, heightOf(point) * cosLatitude - point.z * sinLatitude);
    }

    // Where a side crosses the rim, at along from its middle.
    double rimCrossing(double side) const { return std::sqrt(std::max(0.0, rimRadius * rimRadius - side * side)); }

    // The top or bottom side: its corners, its ends on the rim, its middle
    // (where it touches a parallel) and where it touches a meridian.
    void addAlongRow(double z)
    {
        for (double x : {halfWidth, rimCrossing(z), 0.0}) {
            add(x, z);
            add(-x, z);
        }
        double room = radius * radius - z * z;
        if (room <= 0 || z * sinLatitude <= 0)
            return;
        double height = cosLatitude * room / (z * sinLatitude);
        if (height * height > room)
            return;
        double x = std::sqrt(room - height * height);
        add(x, z);
        add(-x, z);
    }

    // A left or right side: its ends on the rim and where it touches a
    // parallel or a meridian (its corners are the rows').
    void addAlongColumn(double x)
    {
        double z = rimCrossing(x);
        add(x, z);
        add(x, -z);
        double room = radius * radius - x * x;
        if (room < 0)
            return;
        double half = std::sqrt(room);
        add(x, half * cosLatitude);
        add(x, -half * cosLatitude);
        add(x, -half * sinLatitude);
    }

    // The rim's top, bottom, left and right, and where it touches a meridian.
    void addAlongRim()
    {
        for (double r : {-rimRadius, rimRadius}) {
            add(0, r);
            add(r, 0);
        }
        if (cosLatitude * rimHeight <= 0)
            return;
        double z = sinLatitude * rimRadius * rimRadius / (cosLatitude * rimHeight);
        double x = rimCrossing(z);
        add(x, z);
        add(-x, z);
    }

    // The parallel at that latitude, t its longitude east of the centre's.
    Curve parallelAt(double latitude) const
    {
        double across = radius * std::cos(latitude), up = radius * std::sin(latitude);
        return {{0, 0, across},
                {up * cosLatitude, -across * sinLatitude, 0},
                {up * sinLatitude, across * cosLatitude, 0}};
    }

    // The meridian that far east of the centre's, t its latitude.
    Curve meridianAt(double longitude) const
    {
        double across = radius * std::cos(longitude);
        return {{0, radius * std::sin(longitude), 0},
                {0, -across * sinLatitude, radius * cosLatitude},
                {0, across * cosLatitude, radius * sinLatitude}};
    }

    // Where the curve meets the view's sides or the rim.
    void addCrossings(const Curve &curve, std::vector<double> &angles) const
    {
        for (double x : {-halfWidth, halfWidth})
            curve.x.addAnglesAt(x, angles);
        for (double z : {-halfHeight, halfHeight})
            curve.z.addAnglesAt(z, angles);
        curve.height.addAnglesAt(rimHeight, angles);
    }

    // Whether the view shows some of the meridian between the two latitudes:
    // if it does, it shows a point at one of them or where the meridian
    // crosses the outline.
    bool showsMeridianBetween(double longitude, double low, double high) const
    {
        Curve meridian = meridianAt(longitude);
        std::vector<double> latitudes{low, high};
        addCrossings(meridian, latitudes);
        for (double t : latitudes)
            if (t >= low && t <= high && meridian.height.at(t) >= rimHeight - slack &&
                shows(meridian.x.at(t), meridian.z.at(t)))
                return true;
        return false;
    }

    double halfWidth, halfHeight, radius, sinLatitude, cosLatitude, rimHeight, rimRadius, slack;
    std::vector<ScreenPoint> outline;  // the points of the outline named above that are shown
};

}

ViewReach viewReach(int w, int h, double radius, double latitude)
{
    return ShownGlobe(w, h, radius, latitude).reach();
}

std::vector<LongitudeArc> longitudesShown(int w, int h, double radius, double latitude, double south, double north)
{
    return ShownGlobe(w, h, radius, latitude).longitudesBetween(south, north);
}
