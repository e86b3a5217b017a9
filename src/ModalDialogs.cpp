#include "ModalDialogs.h"

#include <FL/fl_ask.H>

namespace {

int toolkitChoice(const char *message, const char *b0, const char *b1, const char *b2)
{
    return fl_choice("%s", b0, b1, b2, message);
}

void toolkitAlert(const char *message)
{
    fl_alert("%s", message);
}

}

int (*askChoice)(const char *, const char *, const char *, const char *) = toolkitChoice;
void (*showAlert)(const char *) = toolkitAlert;
