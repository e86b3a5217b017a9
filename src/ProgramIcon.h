#ifndef TOLVEX_PROGRAM_ICON_H
#define TOLVEX_PROGRAM_ICON_H

class Fl_RGB_Image;

// The program's icon: a gold star on a blue disc, drawn at 16, 32 and 64
// pixels. The images live for the rest of the run.
const Fl_RGB_Image **programIcons();
int programIconCount();

#endif
