// The main window's operations on the selected files.

#include "Fltk13GUI.h"

#include <cstdlib>
#include <iostream>

#include <FL/Fl.H>

#include "EventState.h"
#include "F13FileList.h"
#include "F13KeyValueList.h"
#include "MDFile.h"
#include "ModalDialogs.h"

namespace {

const std::string manual = "manual";

// The question shows "Yes to all", "No to all" and "Cancel" from left to
// right. Escape and closing the question answer the toolkit's first button,
// which is therefore "Cancel": a user who backs out of the question must not
// overwrite the stored values of the whole selection.
const int cancelAnswer = 0, yesToAllAnswer = 2;

}

// Writes to every selected row's file; a file that already has testedKey is
// written only once the question stands at overwrite. The question is asked
// at most once, at the first such file. False when it was answered "Cancel".
template <typename Write>
bool Fltk13GUI::writeToSelection(const char *question, bool startAtOverwrite, const std::string &testedKey,
                                 Write write)
{
    enum { undecided, overwrite, keep } state = startAtOverwrite ? overwrite : undecided;
    for (FileGroup *row : fileList->getSelection()) {
        std::cout << row->getName() << std::endl;
        bool hasKey = row->file->getProperty(testedKey) != nullptr;
        if (hasKey && state == undecided) {
            int answer = askChoice(question, "Cancel", "No to all", "Yes to all");
            if (answer == cancelAnswer)
                return false;
            state = answer == yesToAllAnswer ? overwrite : keep;
        }
        if (!hasKey || state == overwrite)
            write(row->file);
    }
    return true;
}

void Fltk13GUI::applyEditedProperty()
{
    if (keyValueList != nullptr)
        applyRow(keyValueList->getEditedRow());
}

// The question takes the keyboard focus, and the row losing it asks to be
// applied again: a call made while one runs returns at once. "Cancel"
// decides nothing: the row stays one not yet applied, which leaving it again
// or leaving the editor asks about again.
void Fltk13GUI::applyRow(KeyValueGroup *row)
{
    if (row == nullptr || fileList == nullptr || applying || row->unchangedSinceApplied())
        return;
    applying = true;
    std::string key = row->getKey(), value = row->getValue();
    // A save writes the row being typed again only once it differs from what
    // was put to the question, so that the save cannot undo the answer nor
    // ask again in the same breath.
    if (row == keyValueList->getEditedRow())
        keyValueList->beginEdit(row);
    bool decided = writeToSelection("Overwrite all existing data?", fileList->getSelection().size() == 1, key,
                                    [&](MDFile *file) { file->setProperty(key, value, manual, true); });
    if (decided)
        row->markApplied();
    else
        row->markCancelled();
    applying = false;
}

void Fltk13GUI::setPositionOfSelection(double longitude, double latitude, float radius)
{
    if (fileList == nullptr)
        return;
    writeToSelection("Overwrite all existing position data?", false, "Longitude", [&](MDFile *file) {
        file->setProperty("Longitude", longitude, manual, true);
        file->setProperty("Latitude", latitude, manual, true);
        file->setProperty("PositionUncertaintyRadius", static_cast<double>(radius), manual, true);
    });
}

// The current row is rated whether or not it is selected.
void Fltk13GUI::setRating(int stars)
{
    if (stars < 0 || stars > 5 || fileList == nullptr)
        return;
    leavePropertyEditor();
    FileGroup *row = fileList->neighbour(0);
    if (row == nullptr)
        return;
    std::string digit(1, static_cast<char>('0' + stars));
    row->file->setProperty("rating", digit, manual, true);
    keyValueList->setValue("rating", digit);
    fileList->selectNext();
    showCurrentFile();
}

void Fltk13GUI::removeBelowFourStars()
{
    if (fileList == nullptr)
        return;
    for (FileGroup *selected : fileList->getSelection())
        selected->showDeselected();
    fileList->clearSelection();
    int position = 0;
    while (FileGroup *row = fileList->rowAt(position)) {
        row->index = position;
        MDProperty *rating = row->file->getProperty("rating");
        if (rating != nullptr && std::atoi(rating->value.c_str()) < 4)
            fileList->removeRow(position);
        else
            ++position;
    }
    fileList->restackRows();
}

// An edit in the property editor belongs to the files selected while it was
// typed: before the selection, the file shown or the folder changes, the
// focus leaves the editor, which applies the row being edited. A row answered
// "Cancel" before is asked about first, before its editor goes; the row being
// left is asked about once, by the focus leaving it.
bool Fltk13GUI::leavePropertyEditor()
{
    if (keyValueList == nullptr)
        return true;
    for (KeyValueGroup *row : keyValueList->rowsAnsweredCancel())
        if (!row->contains(Fl::focus()))
            applyRow(row);
    if (keyValueList->contains(Fl::focus()))
        Fl::focus(this);
    return keyValueList->rowsAnsweredCancel().empty();
}

// The window holds the press while it is handled; a question that takes the
// mouse ends it, and its release never comes to the widget pressed.
Fltk13GUI::Press Fltk13GUI::leavePropertyEditorForPress(Fl_Widget *pressed)
{
    EventState press;
    Fl_Widget_Tracker widget(pressed);
    leavePropertyEditor();
    press.restore();
    if (widget.deleted())
        return Press::gone;
    Fl_Widget *holder = Fl::pushed();
    return holder != nullptr && holder->contains(pressed) ? Press::stands : Press::takenAway;
}
