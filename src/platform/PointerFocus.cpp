/*
 * Filters out X FocusOut events of detail NotifyPointer before the toolkit sees them.
 */
#include "PointerFocus.h"

#include <FL/Fl.H>
#include <FL/x.H>

namespace {

int passOverPointerFocusOut(void *event, void *)
{
    const XEvent *x = static_cast<const XEvent *>(event);
    return x->type == FocusOut && x->xfocus.detail == NotifyPointer;
}

}

void keepFocusWhenThePointerFocusEnds()
{
    // Removing first keeps repeated calls from installing it twice.
    Fl::remove_system_handler(passOverPointerFocusOut);
    Fl::add_system_handler(passOverPointerFocusOut, nullptr);
}
