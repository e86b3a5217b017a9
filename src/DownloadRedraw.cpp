#include "DownloadRedraw.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>

#include "OngoingDownload.h"

namespace {

const double redrawInterval = 0.05;  // seconds

void redrawMap(void *map)
{
    if (!downloadsInFlight())
        return;
    static_cast<Fl_Widget *>(map)->redraw();
    Fl::repeat_timeout(redrawInterval, redrawMap, map);
}

void startRedrawing(void *map)
{
    Fl::remove_idle(startRedrawing, map);
    Fl::add_timeout(redrawInterval, redrawMap, map);
}

}

void redrawWhileDownloading(Fl_Widget *map)
{
    // The toolkit has chosen how long to wait before it draws, and a timeout
    // added while it draws would only be seen after that wait, which in the
    // event loop lasts until the next event. An idle callback is looked at
    // once the drawing is done: it adds the timeout.
    if (downloadsInFlight() && !Fl::has_timeout(redrawMap, map) && !Fl::has_idle(startRedrawing, map))
        Fl::add_idle(startRedrawing, map);
}

void stopRedrawingForDownloads(Fl_Widget *map)
{
    Fl::remove_idle(startRedrawing, map);
    Fl::remove_timeout(redrawMap, map);
}
