#include "F13FileList.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <FL/Fl.H>

#include "EditorLeavingButton.h"
#include "Fl_JPEG_ImageFast.h"
#include "Fltk13GUI.h"
#include "GroupScope.h"
#include "MDFolder.h"
#include "platform/RegularFileOpen.h"

namespace {

const Fl_Color selectedColour = 0xddeeff00;
const Fl_Color dateColour = 0x77777700;
const int thumbnailSizeLimit = 64;
// No camera embeds a larger thumbnail: a header announcing one is crafted,
// and decoding it would cost what the announced picture costs.
const int largestThumbnailSide = 4096;
const int largestThumbnail = 99999;

// Exactly size bytes from offset on, or nothing when the file holds fewer.
bool readBytes(const std::string &path, long offset, std::vector<unsigned char> &bytes)
{
    FILE *in = openRegularFile(path.c_str());
    if (in == nullptr)
        return false;
    bool complete = offset >= 0 && std::fseek(in, offset, SEEK_SET) == 0 &&
                    std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    std::fclose(in);
    return complete;
}

}

FileGroup::FileGroup(int x, int y, int w, int h, const char *name, MDFile *file, const char *info,
                     bool isFolder, int index, const char *label)
    : Fl_Group(x, y, w, h, label), file(file), index(index)
{
    button = new EditorLeavingButton(x, y, fileRowHeight, fileRowHeight);
    if (isFolder) {
        button->label(std::string(name) == ".." ? "@8->" : "@->");
        button->callback(Fltk13GUI::folderRowCallback, const_cast<char *>(name));
    } else {
        button->callback(Fltk13GUI::fileRowCallback, const_cast<char *>(name));
        loadThumbnail();
    }
    nameBox = new Fl_Box(x + fileRowHeight + 6, y, w - fileRowHeight - 106, fileRowHeight, name);
    nameBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    infoBox = new Fl_Box(x + w - 94, y, 100, fileRowHeight, info);
    infoBox->align(FL_ALIGN_INSIDE | FL_ALIGN_RIGHT);
    infoBox->labelcolor(dateColour);
    resizable(nameBox);
    end();
}

FileGroup::~FileGroup()
{
    delete thumbnail;
}

// The embedded EXIF thumbnail, decoded small and scaled to the row height.
void FileGroup::loadThumbnail()
{
    MDProperty *position = file->getProperty("thumbnailPosition");
    MDProperty *size = file->getProperty("thumbnailSize");
    if (position == nullptr || size == nullptr)
        return;
    int length = std::atoi(size->value.c_str());
    if (length <= 0 || length > largestThumbnail)
        return;
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    if (!readBytes(file->getFullPath(), std::atoi(position->value.c_str()), bytes))
        return;
    Fl_JPEG_ImageFast decoded(nullptr, bytes.data(), bytes.size(), thumbnailSizeLimit, largestThumbnailSide);
    int larger = decoded.w() > decoded.h() ? decoded.w() : decoded.h();
    if (larger <= 0)
        return;
    float factor = static_cast<float>(fileRowHeight) / larger;
    Fl_Image *scaled = decoded.copy(static_cast<int>(decoded.w() * factor + 0.499),
                                    static_cast<int>(decoded.h() * factor + 0.499));
    if (scaled != nullptr && scaled->w() > 0) {
        thumbnail = scaled;
        button->image(thumbnail);
    } else {
        delete scaled;
    }
}

// The row's button leaves the property editor by itself.
int FileGroup::handle(int event)
{
    if (event == FL_PUSH && !Fl::event_inside(button)) {
        Fltk13GUI::Press press = theGUI->leavePropertyEditorForPress(this);
        if (press == Fltk13GUI::Press::gone)
            return 1;
        // A press taken away by the question never gets its release: the
        // click completes now.
        clickPending = press == Fltk13GUI::Press::stands;
        if (!clickPending)
            completeClick();
        return 1;
    }
    if (event == FL_RELEASE && clickPending) {
        clickPending = false;
        if (!completeClick())
            return 1;
    }
    return Fl_Group::handle(event);
}

// Makes the row current and selected as a click with the keys held does;
// false when the row is gone afterwards.
bool FileGroup::completeClick()
{
    F13FileList *list = dynamic_cast<F13FileList *>(parent());
    assert(list != nullptr);
    Fl_Widget_Tracker row(this);
    list->select(this);
    theGUI->showCurrentFile();
    // The preview lets pending events through; one of them may have opened
    // another folder, whose list replaced this row's.
    return !row.deleted();
}

void FileGroup::showSelected()
{
    box(FL_UP_BOX);
    color(selectedColour);
    redraw();
}

void FileGroup::showDeselected()
{
    box(FL_FLAT_BOX);
    color(FL_BACKGROUND_COLOR);
    redraw();
}

F13FileList::F13FileList(int x, int y, int w, int h, MDFolder *folder) : Fl_Scroll(x, y, w, h), folder(folder)
{
    if (folder != nullptr)
        fill();
    current = rowAt(0);
    end();
}

F13FileList::~F13FileList()
{
    for (FileGroup *row : removedRows)
        delete row;
}

void F13FileList::fill()
{
    for (const std::unique_ptr<MDFile> &entry : folder->getFiles())
        addFile(entry->getName().c_str(), entry->getDateText().c_str(), entry->isDirectory(), entry.get());
}

void F13FileList::addFile(const char *name, const char *info, bool isFolder, MDFile *file)
{
    GroupScope scope(this);
    int top = y() - yposition() + (fileRowHeight + 1) * count + 1;
    add(new FileGroup(x(), top, w() - 18, fileRowHeight, name, file, info, isFolder, count));
    redraw();
    ++count;
}

void F13FileList::resize(int x, int y, int w, int h)
{
    for (int position = 0; position < rowCount(); ++position) {
        FileGroup *row = rowAt(position);
        row->resize(row->x(), row->y(), w - 18, row->h());
    }
    init_sizes();
    Fl_Scroll::resize(x, y, w, h);
}

// The scroll keeps its two scroll bars among its children, first until it
// is drawn and last afterwards; the rows are the other children, in order.
int F13FileList::firstRowChild() const
{
    int leading = 0;
    for (int i = 0; i < 2 && i < children(); ++i)
        if (child(i) == &scrollbar || child(i) == &hscrollbar)
            ++leading;
    return leading;
}

int F13FileList::rowCount() const
{
    return children() - 2;
}

FileGroup *F13FileList::rowAt(int position) const
{
    if (position < 0 || position >= rowCount())
        return nullptr;
    return static_cast<FileGroup *>(child(firstRowChild() + position));
}

void F13FileList::removeRow(int position)
{
    FileGroup *row = rowAt(position);
    remove(firstRowChild() + position);
    removedRows.push_back(row);
}

FileGroup *F13FileList::neighbour(int delta) const
{
    if (delta == 0 || current == nullptr)
        return current;
    int position = current->index + delta;
    if (position < 0 || position >= count)
        return nullptr;
    FileGroup *row = rowAt(position);
    return row != nullptr && row->file != nullptr ? row : nullptr;
}

void F13FileList::select(FileGroup *row)
{
    if (row == nullptr)
        return;
    int keys = Fl::event_state();
    FileGroup *previous = current;
    current = row;
    if (keys & FL_CTRL) {
        auto found = std::find(selection.begin(), selection.end(), row);
        if (found != selection.end()) {
            selection.erase(found);
            row->showDeselected();
        } else {
            selection.push_back(row);
            row->showSelected();
        }
    } else {
        for (FileGroup *selected : selection)
            selected->showDeselected();
        selection.clear();
        if (keys & FL_SHIFT) {
            selectRange(previous);
        } else {
            selection.push_back(row);
            row->showSelected();
        }
    }
    theGUI->updateMapFlags();
    theGUI->updateRatingWidget();
}

// Every row from previous to the current row, both included, top to bottom;
// the current row alone when previous is no longer a row of this list.
void F13FileList::selectRange(FileGroup *previous)
{
    int from = positionOf(previous), to = positionOf(current);
    if (from < 0 || to < 0) {
        selection.push_back(current);
        current->showSelected();
        return;
    }
    if (from > to)
        std::swap(from, to);
    for (int position = from; position <= to; ++position) {
        selection.push_back(rowAt(position));
        rowAt(position)->showSelected();
    }
}

int F13FileList::positionOf(FileGroup *row) const
{
    return row != nullptr && rowAt(row->index) == row ? row->index : -1;
}

// The rows left after a removal: the first keeps its place, every later one
// comes one pixel below the one before it.
void F13FileList::restackRows()
{
    for (int position = 1; position < rowCount(); ++position) {
        FileGroup *above = rowAt(position - 1);
        rowAt(position)->position(rowAt(position)->x(), above->y() + above->h() + 1);
    }
    init_sizes();
    redraw();
}

void F13FileList::selectNext()
{
    select(neighbour(1));
}

void F13FileList::clearSelection()
{
    selection.clear();
}
