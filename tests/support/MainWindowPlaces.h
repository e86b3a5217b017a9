#ifndef TOLVEX_MAIN_WINDOW_PLACES_H
#define TOLVEX_MAIN_WINDOW_PLACES_H

#include <string>
#include <vector>

// Places in the main window's first layout, for tests that drive the real
// program with the mouse: file rows start below the path bar at a pitch of
// 51, property rows at the top of the middle column at a pitch of 26.
extern const char *const mainWindowTitle;
const int nameX = 100, rowButtonX = 25;
inline int fileRowY(int position)
{
    return 80 + 51 * position;
}
const int keyX = 298, valueX = 400;
inline int propertyRowY(int index)
{
    return 40 + 26 * index;
}
const int pathInputX = 100, pathInputY = 39, pathButtonX = 230, pathButtonY = 39;
// A pixel of the "Path" button's face: darker while the button is drawn
// pressed, outside its focus box.
const int pathButtonFaceX = 218, pathButtonFaceY = 28;
// The "&File" menu and its items once it is open, and the "&View" menu.
const int fileMenuX = 20, fileMenuY = 12, menuItemX = 30, openItemY = 36, saveItemY = 57, exitItemY = 99;
const int viewMenuX = 110, viewItemX = 120, removeItemY = 36;

// The keys of the fixed rows that the program's own configuration puts above
// a file's properties, top to bottom.
std::vector<std::string> fixedRowKeys();

#endif
