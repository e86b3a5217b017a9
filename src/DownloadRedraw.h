#ifndef TOLVEX_DOWNLOAD_REDRAW_H
#define TOLVEX_DOWNLOAD_REDRAW_H

class Fl_Widget;

// Tiles appear as their downloads arrive, without further input: called at
// the end of every redraw of the map, it asks for the next redraw about
// 50 ms later while any download waits, transfers or converts (the redraws
// advance them all), and stops once none is left.
void redrawWhileDownloading(Fl_Widget *map);

// Before the map goes: no redraw is asked for any more.
void stopRedrawingForDownloads(Fl_Widget *map);

#endif
