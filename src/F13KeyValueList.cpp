#include "F13KeyValueList.h"

#include <memory>

#include <FL/Fl.H>

#include "EditorLeavingInput.h"
#include "Fltk13GUI.h"
#include "GroupScope.h"
#include "MDConfig.h"
#include "MDFile.h"
#include "ModalDialogs.h"

const std::string emptyString;

namespace {

const int rowHeight = 26;
const Fl_Color fixedKeyColour = 0x00007700;

}

KeyValueGroup::KeyValueGroup(int x, int y, int w, int h, const std::string &key, const std::string &value,
                             const std::string &description, bool keyEditable)
    : Fl_Group(x, y, w, h)
{
    keyInput = new EditorLeavingInput(x + 2, y + 2, 90, 25);
    keyInput->value(key.c_str());
    keyInput->box(FL_FLAT_BOX);
    keyInput->color(FL_WHITE);
    if (!keyEditable) {
        keyInput->deactivate();
        keyInput->textcolor(fixedKeyColour);
    }
    keyInput->callback(F13KeyValueList::addRowCallback, parent());
    keyInput->when(FL_WHEN_ENTER_KEY_CHANGED);
    if (!description.empty())
        keyInput->tooltip(description.c_str());
    valueInput = new EditorLeavingInput(x + 93, y + 2, w - 98, 25);
    valueInput->value(value.c_str());
    valueInput->box(FL_FLAT_BOX);
    valueInput->color(FL_WHITE);
    end();
}

void KeyValueGroup::markApplied()
{
    applied = true;
    cancelled = false;
    appliedKey = getKey();
    appliedValue = getValue();
}

bool KeyValueGroup::unchangedSinceApplied() const
{
    return applied && getKey() == appliedKey && getValue() == appliedValue;
}

// A row becomes the edited row only when one of its own inputs takes the
// focus: a press on a dimmed key leaves the row being typed the edited one.
// The default handling comes first, so that a row the focus leaves for this
// one is applied while it is still the edited row.
int KeyValueGroup::handle(int event)
{
    if (event == FL_PUSH || event == FL_FOCUS) {
        F13KeyValueList *list = static_cast<F13KeyValueList *>(parent());
        int used = Fl_Group::handle(event);
        if (list->getEditedRow() != this && contains(Fl::focus()))
            list->beginEdit(this);
        return used;
    }
    // The toolkit tells every parent of the input that loses the focus, also
    // when the focus only moves to the row's other input. A dialog taking the
    // focus asks nothing from inside it: the row stays one not yet applied.
    if (event == FL_UNFOCUS && !contains(Fl::focus()) && !aDialogIsShown())
        theGUI->applyEditedProperty();
    return Fl_Group::handle(event);
}

F13KeyValueList::F13KeyValueList(int x, int y, int w, int h, MDConfig *config)
    : Fl_Scroll(x, y, w, h), config(config)
{
    end();
}

void F13KeyValueList::setFile(MDFile *file)
{
    this->file = file;
    if (file != nullptr)
        rebuild();
}

void F13KeyValueList::rebuild()
{
    if (file == nullptr)
        return;
    for (const std::unique_ptr<DefaultKey> &key : config->getDefaultKeys())
        if (key->order == 0)
            addRow(key->name, emptyString, key->description, false);
    for (const std::unique_ptr<MDProperty> &property : file->properties)
        setValue(property->key, property->value);
    addRow(emptyString, emptyString, emptyString, true);
}

void F13KeyValueList::addRow(const std::string &key, const std::string &value, const std::string &description,
                             bool keyEditable)
{
    GroupScope scope(this);
    int top = y() - yposition() + rowHeight * count + 1;
    add(new KeyValueGroup(x() + 1, top, w() - 20, rowHeight, key, value, description, keyEditable));
    redraw();
    ++count;
}

void F13KeyValueList::setValue(const std::string &key, const std::string &value)
{
    for (int i = 0; i < children(); ++i) {
        KeyValueGroup *row = dynamic_cast<KeyValueGroup *>(child(i));
        if (row != nullptr && row->getKey() == key) {
            row->setValue(value);
            return;
        }
    }
    addRow(key, value, emptyString, true);
}

KeyValueGroup *F13KeyValueList::lastRow() const
{
    for (int i = children() - 1; i >= 0; --i)
        if (KeyValueGroup *row = dynamic_cast<KeyValueGroup *>(child(i)))
            return row;
    return nullptr;
}

std::vector<KeyValueGroup *> F13KeyValueList::rowsAnsweredCancel() const
{
    std::vector<KeyValueGroup *> rows;
    for (int i = 0; i < children(); ++i)
        if (KeyValueGroup *row = dynamic_cast<KeyValueGroup *>(child(i)); row != nullptr && row->answeredCancel())
            rows.push_back(row);
    return rows;
}

void F13KeyValueList::addRowCallback(Fl_Widget *, void *data)
{
    F13KeyValueList *list = static_cast<F13KeyValueList *>(data);
    KeyValueGroup *last = list->lastRow();
    if (last == nullptr || !last->getKey().empty())
        list->addRow(emptyString, emptyString, emptyString, true);
}

void F13KeyValueList::beginEdit(KeyValueGroup *row)
{
    editedRow = row;
    editedKey = row->getKey();
    editedValue = row->getValue();
}

// Applying moves the baseline, so only a row typed since it was last applied
// (or since its editing began) is written, and by the rules of leaving it.
void F13KeyValueList::commitEdit()
{
    if (editedRow == nullptr)
        return;
    if (editedRow->getKey() == editedKey && editedRow->getValue() == editedValue)
        return;
    theGUI->applyEditedProperty();
}

void F13KeyValueList::clear()
{
    Fl_Scroll::clear();
    editedRow = nullptr;
    count = 0;
    file = nullptr;
}

void F13KeyValueList::resize(int x, int y, int w, int h)
{
    for (int i = 0; i < children(); ++i)
        if (KeyValueGroup *row = dynamic_cast<KeyValueGroup *>(child(i)))
            row->resize(row->x(), row->y(), w - 20, row->h());
    init_sizes();
    Fl_Scroll::resize(x, y, w, h);
}
