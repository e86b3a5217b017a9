#ifndef TOLVEX_F13_KEY_VALUE_LIST_H
#define TOLVEX_F13_KEY_VALUE_LIST_H

#include <string>
#include <vector>

#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Scroll.H>

class MDConfig;
class MDFile;

// The empty text that rows get for an empty key, value or description.
extern const std::string emptyString;

// One row of the property editor: a key input and a value input.
class KeyValueGroup : public Fl_Group {
public:
    // description becomes the key's tooltip and must outlive the row.
    KeyValueGroup(int x, int y, int w, int h, const std::string &key, const std::string &value,
                  const std::string &description, bool keyEditable);

    std::string getKey() const { return keyInput->value(); }
    std::string getValue() const { return valueInput->value(); }
    void setValue(const std::string &value) { valueInput->value(value.c_str()); }

    // Remembers the key and value that the row was applied with.
    void markApplied();
    bool unchangedSinceApplied() const;
    // Applying the row was answered "Cancel": it stays a row not yet applied,
    // until it is applied or holds again what it was last applied with.
    void markCancelled() { cancelled = true; }
    bool answeredCancel() const { return cancelled && !unchangedSinceApplied(); }

    int handle(int event) override;

    Fl_Input *keyInput;
    Fl_Input *valueInput;

private:
    bool applied = false, cancelled = false;
    std::string appliedKey, appliedValue;
};

// The properties of one file as key/value rows: first the default keys that
// the configuration lists, then the file's own properties, then an empty row
// for a new property.
class F13KeyValueList : public Fl_Scroll {
public:
    F13KeyValueList(int x, int y, int w, int h, MDConfig *config);

    void setFile(MDFile *file);
    void rebuild();
    void addRow(const std::string &key, const std::string &value, const std::string &description,
                bool keyEditable);
    // Puts value into the first row with this key, or appends a row.
    void setValue(const std::string &key, const std::string &value);
    static void addRowCallback(Fl_Widget *widget, void *list);

    // Remembers row and its texts as the baseline of the edit.
    void beginEdit(KeyValueGroup *row);
    // Applies the edited row to the selection when it changed since its
    // baseline.
    void commitEdit();
    KeyValueGroup *getEditedRow() const { return editedRow; }
    // The rows whose applying was last answered "Cancel", top to bottom.
    std::vector<KeyValueGroup *> rowsAnsweredCancel() const;
    MDFile *getFile() const { return file; }

    // Destroys every row; the list is left without file and edited row.
    void clear();
    void resize(int x, int y, int w, int h) override;

    int rowCount() const { return count; }

private:
    KeyValueGroup *lastRow() const;

    int count = 0;
    MDFile *file = nullptr;
    MDConfig *config;
    KeyValueGroup *editedRow = nullptr;
    std::string editedKey;
    std::string editedValue;
};

#endif
