#ifndef TOLVEX_F13_TILE_H
#define TOLVEX_F13_TILE_H

#include <FL/Fl_Tile.H>

// A tile whose panes all scale with it when it is resized, each border
// keeping its share of the width or height; FLTK's own tile widens only the
// panes at its right and bottom edges. The borders are dragged as in any
// tile, and a resize after a drag scales the dragged layout.
class F13Tile : public Fl_Tile {
public:
    F13Tile(int x, int y, int w, int h);

    void resize(int x, int y, int w, int h) override;
    int handle(int event) override;
};

#endif
