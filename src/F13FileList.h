#ifndef TOLVEX_F13_FILE_LIST_H
#define TOLVEX_F13_FILE_LIST_H

#include <string>
#include <vector>

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Scroll.H>

class MDFile;
class MDFolder;

// The height of a file row and the side of its button; rows follow each
// other at one pixel more.
const int fileRowHeight = 50;

// One row of the file list: a button (the thumbnail of a file, an arrow for
// a folder), the entry's name and its date.
class FileGroup : public Fl_Group {
public:
    FileGroup(int x, int y, int w, int h, const char *name, MDFile *file, const char *info, bool isFolder,
              int index, const char *label = nullptr);
    ~FileGroup() override;

    int handle(int event) override;

    // The entry name shown in the row.
    std::string getName() const { return nameBox->label(); }

    void showSelected();
    void showDeselected();

    MDFile *file;
    int index;
    Fl_Button *button;
    Fl_Box *nameBox;
    Fl_Box *infoBox;

private:
    void loadThumbnail();
    bool completeClick();

    Fl_Image *thumbnail = nullptr;
    // Pressed, the click to complete on the release.
    bool clickPending = false;
};

// The entries of the open folder, one row each, with the current row and
// the selection that the editing operations work on.
class F13FileList : public Fl_Scroll {
public:
    F13FileList(int x, int y, int w, int h, MDFolder *folder);
    ~F13FileList() override;

    void addFile(const char *name, const char *info, bool isFolder, MDFile *file);
    void fill();
    void resize(int x, int y, int w, int h) override;

    // The row delta positions away from the current row, or none.
    FileGroup *neighbour(int delta) const;
    // Makes row current and updates the selection by the Ctrl and Shift keys
    // held now.
    void select(FileGroup *row);
    void selectNext();
    const std::vector<FileGroup *> &getSelection() const { return selection; }
    void clearSelection();
    MDFolder *getFolder() const { return folder; }

    // The number of rows in the list now, and the row at a position.
    int rowCount() const;
    FileGroup *rowAt(int position) const;
    // Takes the row at a position out of the list; it is destroyed with the list.
    void removeRow(int position);
    void restackRows();

private:
    int firstRowChild() const;
    void selectRange(FileGroup *previous);
    int positionOf(FileGroup *row) const;

    int count = 0;
    MDFolder *folder;
    FileGroup *current = nullptr;
    std::vector<FileGroup *> selection;
    std::vector<FileGroup *> removedRows;
};

#endif
