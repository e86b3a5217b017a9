#ifndef TOLVEX_MODAL_DIALOGS_H
#define TOLVEX_MODAL_DIALOGS_H

// The program's modal questions and alerts. They go through replaceable
// pointers so that a test can answer them; the message is shown as it is,
// never read as a format. Only what the user does once one is shown answers
// it: it is placed over the window it is about but never under the pointer,
// and keys typed before it was mapped are passed over. Once a question or an
// alert has closed, the widget that had the keyboard focus has it again.

// Shows message with up to three buttons, b0 rightmost; returns the index
// of the button pressed (0 when the dialog is closed or Escape is pressed,
// 1 on Return).
extern int (*askChoice)(const char *message, const char *b0, const char *b1, const char *b2);

// As askChoice, but Return too answers b0: for questions whose other
// answers give up the user's work, which only a click may choose.
extern int (*askCarefulChoice)(const char *message, const char *b0, const char *b1, const char *b2);

// Shows message with a button that closes it.
extern void (*showAlert)(const char *message);

// True while one of these questions or alerts is shown.
bool aDialogIsShown();

#endif
