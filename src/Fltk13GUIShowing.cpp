// The main window's operations that bring the views beside the file list up
// to date with it.

#include "Fltk13GUI.h"

#include <cstdlib>

#include <FL/Fl.H>

#include "F13FileList.h"
#include "F13KeyValueList.h"
#include "Fltk13Preview.h"
#include "Fltk13Widgets.h"
#include "Fltk13WorldMap.h"
#include "GroupScope.h"
#include "MDApplication.h"

namespace {

// A stored number read as atoi reads it, or absent when the file lacks the key.
int integerProperty(const MDFile *file, const std::string &key, int absent)
{
    MDProperty *property = file->getProperty(key);
    return property != nullptr ? std::atoi(property->value.c_str()) : absent;
}

double numberProperty(const MDFile *file, const std::string &key, double absent)
{
    MDProperty *property = file->getProperty(key);
    return property != nullptr ? std::atof(property->value.c_str()) : absent;
}

int orientationOf(const MDFile *file)
{
    return integerProperty(file, "storageOrientation", 1);
}

// What the preview gets for a row beside the current one: nothing for a
// missing row or a folder.
struct PreviewedRow {
    std::string path;
    int orientation = 1;
};

PreviewedRow previewedNeighbour(const std::string &folderPath, const FileGroup *row)
{
    if (row == nullptr || row->file->isDirectory())
        return PreviewedRow();
    return {folderPath + "/" + row->getName(), orientationOf(row->file)};
}

}

void Fltk13GUI::showCurrentFile()
{
    MDFolder *folder = application->getFolder();
    FileGroup *row = fileList != nullptr ? fileList->neighbour(0) : nullptr;
    if (folder == nullptr || row == nullptr)
        return;
    MDFile *file = folder->findFile(row->getName());
    if (file == nullptr)
        return;
    replacePropertyEditor(file);
    PreviewedRow previous = previewedNeighbour(folder->getPath(), fileList->neighbour(-1));
    PreviewedRow next = previewedNeighbour(folder->getPath(), fileList->neighbour(1));
    preview->showImages(folder->getPath() + "/" + row->getName(), orientationOf(file), previous.path,
                        previous.orientation, next.path, next.orientation);
}

// A new editor in the old one's place; an edit begun in the old one is not
// carried over.
void Fltk13GUI::replacePropertyEditor(MDFile *file)
{
    F13KeyValueList *old = keyValueList;
    int place = tile->find(old);
    int x = old->x(), y = old->y(), w = old->w(), h = old->h();
    tile->remove(old);
    Fl::delete_widget(old);
    {
        GroupScope scope(nullptr);
        keyValueList = makePropertyEditor(x, y, w, h);
    }
    tile->insert(*keyValueList, place);
    keyValueList->setFile(file);
    keyValueList->redraw();
}

void Fltk13GUI::updateMapFlags()
{
    worldMap->clearFlags();
    for (FileGroup *row : fileList->getSelection()) {
        MDFile *file = row->file;
        if (file->getProperty("Longitude") != nullptr && file->getProperty("Latitude") != nullptr)
            worldMap->addFlag(numberProperty(file, "Longitude", 0), numberProperty(file, "Latitude", 0),
                              static_cast<float>(numberProperty(file, "PositionUncertaintyRadius", 0)));
    }
    worldMap->redraw();
}

void Fltk13GUI::updateRatingWidget()
{
    StarRating *stars = widgets->starRating;
    const std::vector<FileGroup *> &selection = fileList->getSelection();
    if (selection.size() != 1) {
        stars->deactivate();
        return;
    }
    stars->activate();
    stars->setValue(integerProperty(selection[0]->file, "rating", 0));
}
