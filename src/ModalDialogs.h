#ifndef TOLVEX_MODAL_DIALOGS_H
#define TOLVEX_MODAL_DIALOGS_H

// The program's modal questions and alerts. Both go through replaceable
// pointers so that a test can answer them; the message is shown as it is,
// never read as a format.

// Shows message with up to three buttons, b0 rightmost; returns the index
// of the button pressed (0 when the dialog is closed).
extern int (*askChoice)(const char *message, const char *b0, const char *b1, const char *b2);

// Shows message with a button that closes it.
extern void (*showAlert)(const char *message);

#endif
