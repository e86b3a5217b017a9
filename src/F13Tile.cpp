#include "F13Tile.h"

#include <FL/Fl.H>

F13Tile::F13Tile(int x, int y, int w, int h) : Fl_Tile(x, y, w, h)
{
}

// The group's resize, with the tile as its own resizable widget, places
// every border in proportion from the layout last remembered.
void F13Tile::resize(int x, int y, int w, int h)
{
    Fl_Group::resize(x, y, w, h);
}

// FLTK's tile uses the remembered layout to find the border under the
// mouse; once a drag has ended, the dragged layout is the one to scale.
int F13Tile::handle(int event)
{
    int used = Fl_Tile::handle(event);
    if (event == FL_RELEASE && used)
        init_sizes();
    return used;
}
