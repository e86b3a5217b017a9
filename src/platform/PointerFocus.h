#ifndef TOLVEX_POINTER_FOCUS_H
#define TOLVEX_POINTER_FOCUS_H

// While the X keyboard focus is on the root window, keys go to the window
// under the pointer, and that window is told when the focus moves on (a
// FocusOut of detail NotifyPointer), also when it moves to the window itself.
// The toolkit takes that notice for a loss of the focus and drops the widget
// that has it, so that the next key lands nowhere and a property row being
// typed is left. The notice is passed over instead: the widget keeps the
// focus until another one takes it.
void keepFocusWhenThePointerFocusEnds();

#endif
