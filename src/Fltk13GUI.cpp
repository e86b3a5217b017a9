/*
 * The main window of the editor: a menu bar over a tile holding a left pane (path bar and file
 * list), the property editor, and a right column of preview, world map and widgets. Menu items,
 * dialog buttons and the path bar reach the window through static callbacks that use theGUI and
 * switch on a number carried as user data. The row being typed in the property editor is applied
 * before a folder is opened, a navigation moves the selection, or the program exits. Saving
 * commits that row and then the folder, and a failed save asks before the user's work is left
 * behind.
 */
#include "Fltk13GUI.h"

#include <cstdlib>

#include <curl/curl.h>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Shared_Image.H>

#include "EditorLeavingButton.h"
#include "EditorLeavingInput.h"
#include "F13FileList.h"
#include "F13KeyValueList.h"
#include "F13Tile.h"
#include "Fltk13Preview.h"
#include "Fltk13Widgets.h"
#include "Fltk13WorldMap.h"
#include "GroupScope.h"
#include "MDApplication.h"
#include "ModalDialogs.h"
#include "ProgramIcon.h"
#include "platform/DesktopOpen.h"
#include "platform/PointerFocus.h"

// Set by the constructor, so a later window replaces an earlier one; the static callbacks and the
// property rows reach the window only through it.
Fltk13GUI *theGUI = nullptr;

namespace {

const int menuHeight = 25;

// Packs a small number into a callback's user-data pointer; the callbacks cast it back to long to
// pick their case, e.g. action(5) selects the star removal.
void *action(long number)
{
    return reinterpret_cast<void *>(number);
}

// Ctrl+q stands on two items and Ctrl+z on two: the toolkit takes the first
// in menu order.
Fl_Menu_Item menuTable[] = {
    {"&File", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"&Open", FL_CTRL + 'o', Fltk13GUI::menuCallback, action(0), 0, 0, 0, 0, 0},
    {"&Save", FL_CTRL + 's', Fltk13GUI::menuCallback, action(1), 0, 0, 0, 0, 0},
    {"Exit without saving", FL_CTRL + 'q', Fltk13GUI::menuCallback, action(2), 0, 0, 0, 0, 0},
    {"E&xit", FL_CTRL + 'q', Fltk13GUI::menuCallback, action(3), 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"&Edit", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"&Undo", FL_CTRL + 'z', Fltk13GUI::menuCallback, action(4), FL_MENU_DIVIDER, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"&View", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"&remove all < 4 stars", FL_CTRL + 'z', Fltk13GUI::menuCallback, action(5), FL_MENU_DIVIDER, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"&Help", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"&About...", FL_CTRL + 'a', Fltk13GUI::menuCallback, action(6), 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
};

// A border of the tile: the start plus a fraction of the length, the
// fraction of a pixel dropped.
int tileBorder(int start, double fraction, int length)
{
    // For example, start 25, fraction 0.5 and length 775 give 412.5, stored as 412.
    return static_cast<int>(start + fraction * length);
}

// A button of the About box or the exit dialog, in their bottom row.
void addDialogButton(int x, const char *label, long datum)
{
    // The button joins the group currently being built, the dialog window, and sits at y 70 in
    // every dialog; its datum picks the case in buttonCallback.
    Fl_Button *button = new Fl_Button(x, 70, 60, 25, label);
    button->callback(Fltk13GUI::buttonCallback, action(datum));
}

// The stars of a rating key of the main keyboard or the keypad, else -1.
int ratingKey(int key)
{
    // A keypad digit is first turned into the plain digit: FL_KP + '3' becomes '3', which gives 3
    // stars, while '6' or a letter gives -1.
    if (key >= FL_KP + '0' && key <= FL_KP + '5')
        key -= FL_KP;
    return key >= '0' && key <= '5' ? key - '0' : -1;
}

std::string couldNotSave(const std::string &databasePath)
{
    return "Could not save the changes to " + databasePath + ".";
}

}

Fltk13GUI::Fltk13GUI(MDApplication *application)
    : KGUI(application), Fl_Double_Window(1000, 800, "Kestrin's Metadata Editor")
{
    theGUI = this;
    navigationDepth = 0;
    Fl::scheme("gtk+");
    fileList = nullptr;
    keyValueList = nullptr;
    callback(windowCallback, this);
    keepFocusWhenThePointerFocusEnds();
    fl_register_images();
    // The menu spans the window's full width, and the tile takes the height below it.
    Fl_Menu_Bar *menuBar = new Fl_Menu_Bar(0, 0, w(), menuHeight);
    menuBar->copy(menuTable);
    buildTile();
    // Only the tile grows with the window, so the menu bar keeps its height.
    resizable(tile);
    end();
    folderChooser = nullptr;
    aboutWindow = nullptr;
    exitWindow = nullptr;
    curl_global_init(CURL_GLOBAL_ALL);
}

void Fltk13GUI::buildTile()
{
    // For the 1000 by 800 window the tile starts at y 25 with height 775, giving xa 250, xb 500,
    // xr 1000 and yb 412, yc 722, yr 800.
    tile = new F13Tile(0, menuHeight, w(), h() - menuHeight);
    int X = tile->x(), Y = tile->y(), width = tile->w(), height = tile->h();
    int xa = tileBorder(X, 0.25, width), xb = tileBorder(X, 0.5, width), xr = tileBorder(X, 1.0, width);
    int yb = tileBorder(Y, 0.5, height), yc = tileBorder(Y, 0.9, height), yr = tileBorder(Y, 1.0, height);

    leftGroup = new Fl_Group(X, Y, xa - X, height);
    leftGroup->box(FL_DOWN_BOX);
    leftGroup->align(FL_ALIGN_CLIP);
    // The path bar is 29 pixels high; open places the file list just below it, at the group's top
    // plus 29.
    pathBar = new Fl_Group(leftGroup->x() + 2, leftGroup->y() + 2, leftGroup->w() - 4, 29);
    pathInput = new EditorLeavingInput(pathBar->x(), pathBar->y(), pathBar->w() - 37, pathBar->h() - 4);
    pathInput->callback(pathInputCallback, action(0));
    pathInput->when(FL_WHEN_ENTER_KEY);
    Fl_Button *pathButton =
        new EditorLeavingButton(pathBar->x() + pathBar->w() - 35, pathBar->y(), 35, pathBar->h() - 4, "Path");
    pathButton->callback(buttonCallback, action(0));
    // Only the input stretches, so the Path button keeps its 35 pixel width at the bar's right
    // end.
    pathBar->resizable(pathInput);
    pathBar->end();
    leftGroup->end();

    keyValueList = makePropertyEditor(xa, Y, xb - xa, height);

    preview = new Fltk13Preview(xb, Y, xr - xb, yb - Y);
    worldMap = new Fltk13WorldMap(xb, yb, xr - xb, yc - yb, "world map");
    worldMap->box(FL_DOWN_BOX);
    widgets = new Fltk13Widgets(xb, yc, xr - xb, yr - yc, "widgets");
    widgets->box(FL_DOWN_BOX);
    tile->end();
}

F13KeyValueList *Fltk13GUI::makePropertyEditor(int x, int y, int w, int h)
{
    // The editor takes the configuration from the application, because its rows begin with the
    // configuration's default keys.
    F13KeyValueList *editor = new F13KeyValueList(x, y, w, h, application->getConfig());
    editor->box(FL_DOWN_BOX);
    editor->align(FL_ALIGN_CLIP);
    return editor;
}

Fltk13GUI::~Fltk13GUI()
{
    // A row still being typed when the window goes away is applied, not lost.
    applyEditedProperty();
}

void Fltk13GUI::open(std::string path)
{
    pathInput->value(path.c_str());
    // Opening another folder saves this one: a row still being typed goes in
    // first, by the rules of leaving it.
    keyValueList->commitEdit();
    bool stayed = false;
    auto goOn = [&] {
        stayed = !goOnDespiteFailedSave("Open the other folder anyway?", "Open");
        return !stayed;
    };
    if (!application->openFolder(path, goOn)) {
        // The user chose to stay: Return in the bar must not try the other
        // folder again.
        if (stayed)
            pathInput->value(application->getFolder()->getPath().c_str());
        return;
    }
    // Fl::delete_widget defers the deletion until the current event is done, so a callback still
    // running inside the old list can return into it safely.
    if (fileList != nullptr) {
        leftGroup->remove(fileList);
        Fl::delete_widget(fileList);
    }
    if (keyValueList != nullptr) {
        // Clearing also drops the list's file and edited row, so no row of the old folder stays
        // edited.
        keyValueList->clear();
        keyValueList->redraw();
    }
    {
        // With no current group the new list is not added anywhere by itself; it is added to the
        // left pane explicitly, below the path bar and inside its 2 pixel frame.
        GroupScope scope(nullptr);
        fileList = new F13FileList(leftGroup->x() + 2, leftGroup->y() + 29, leftGroup->w() - 4,
                                   leftGroup->h() - 31, application->getFolder());
    }
    leftGroup->add(fileList);
    leftGroup->resizable(fileList);
    fileList->redraw();
}

int Fltk13GUI::run()
{
    icons(programIcons(), programIconCount());
    if (argv != nullptr)
        show(1, argv);
    else
        show();
    return Fl::run();
}

int Fltk13GUI::handle(int event)
{
    switch (event) {
    // Accepting focus changes keeps the keyboard coming to this window's handle.
    case FL_FOCUS:
    case FL_UNFOCUS:
        return 1;
    case FL_KEYDOWN:
        // A rating key is used up here; Up moves one file back and Down four forward, and both
        // still pass on to the window's default handling.
        if (int stars = ratingKey(Fl::event_key()); stars >= 0) {
            setRating(stars);
            return 1;
        }
        if (Fl::event_key() == FL_Up)
            navigateBy(-1);
        else if (Fl::event_key() == FL_Down)
            navigateBy(4);
        return Fl_Double_Window::handle(event);
    case FL_MOUSEWHEEL:
        // The map gets the wheel first when the pointer is over it and it takes the event;
        // otherwise the wheel's vertical step moves through the files.
        if (Fl::event_inside(worldMap) && worldMap->handle(event))
            return 1;
        navigateBy(Fl::event_dy());
        return 1;
    default:
        return Fl_Double_Window::handle(event);
    }
}

// Preview decoding handles pending events; a key or wheel event that comes
// in during a navigation must not start another one inside it.
void Fltk13GUI::navigateBy(int distance)
{
    // A nested call sees depth 2 and does nothing; the counter always falls back to 0 on the way
    // out.
    ++navigationDepth;
    if (navigationDepth == 1 && fileList != nullptr) {
        leavePropertyEditor();
        fileList->select(fileList->neighbour(distance));
        showCurrentFile();
    }
    --navigationDepth;
}

bool Fltk13GUI::save()
{
    // Without a property editor there is nothing to commit, which counts as saved.
    if (keyValueList == nullptr)
        return true;
    keyValueList->commitEdit();
    MDFolder *folder = application->getFolder();
    // With no folder open there is nothing to write, which also counts as saved.
    return folder == nullptr || folder->save();
}

// Leaving the open folder must not drop the user's work silently: only a
// click on the button of the action goes on.
bool Fltk13GUI::goOnDespiteFailedSave(const char *question, const char *action)
{
    std::string message = couldNotSave(application->getFolder()->getDatabasePath()) + "\n" + question;
    // Button 0 is Cancel and button 1 the action, so only an explicit click on the action returns
    // true.
    return askCarefulChoice(message.c_str(), "Cancel", action, nullptr) == 1;
}

// Leaving applies the row being typed; a row applied before is not asked
// about again.
void Fltk13GUI::saveAndExit()
{
    leavePropertyEditor();
    // When saving fails and the user does not choose Exit, the program keeps running with the work
    // unsaved.
    if (!save() && !goOnDespiteFailedSave("Exit anyway?", "Exit"))
        return;
    std::exit(0);
}

void Fltk13GUI::openDialog(const char *startFolder)
{
    if (folderChooser == nullptr)
        folderChooser = new Fl_Native_File_Chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    if (startFolder != nullptr)
        folderChooser->directory(startFolder);
    folderChooser->title("Open");
    folderChooser->type(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    int result = folderChooser->show();
    // The chooser reports -1 for an error and 1 for a cancelled browse; only 0 brings a chosen
    // folder.
    if (result == -1 || result == 1)
        return;
    std::string chosen = folderChooser->filename();
    // The chosen folder becomes where the next browse starts.
    folderChooser->directory(chosen.c_str());
    open(chosen);
}

void Fltk13GUI::showAbout()
{
    if (aboutWindow == nullptr) {
        GroupScope scope(nullptr);
        aboutWindow = new Fl_Window(300, 105, "About");
        new Fl_Box(10, 10, 280, 50, "Tolvex 2012-11-12");
        addDialogButton(230, "Ok", 1);
        aboutWindow->end();
    }
    aboutWindow->show();
}

void Fltk13GUI::confirmExitWithoutSaving()
{
    if (exitWindow == nullptr) {
        GroupScope scope(nullptr);
        exitWindow = new Fl_Window(390, 100, "Exit without saving?");
        new Fl_Box(70, 10, 200, 25, "Discard all changes?");
        addDialogButton(230, "Ok", 2);
        addDialogButton(320, "Cancel", 3);
        exitWindow->end();
    }
    exitWindow->show();
}

void Fltk13GUI::navigate(std::string name)
{
    std::string path = application->getFolder()->getPath();
    // A name other than ".." is opened as a subfolder of the current path.
    if (name != "..") {
        open(path + "/" + name);
        return;
    }
    // ".." cuts the path at its last slash or backslash, e.g. "/a/b" opens "/a"; a path with
    // neither stays where it is.
    size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos)
        open(path.substr(0, separator));
}

void Fltk13GUI::windowCallback(Fl_Widget *, void *window)
{
    static_cast<Fltk13GUI *>(window)->saveAndExit();
}

void Fltk13GUI::menuCallback(Fl_Widget *, void *datum)
{
    switch (reinterpret_cast<long>(datum)) {
    case 0:
        theGUI->leavePropertyEditor();
        theGUI->openDialog(nullptr);
        break;
    case 1:
        // A failed save from the menu only shows an alert; the edits stay in memory.
        if (!theGUI->save())
            showAlert(couldNotSave(theGUI->application->getFolder()->getDatabasePath()).c_str());
        break;
    case 2:
        theGUI->confirmExitWithoutSaving();
        break;
    case 3:
        theGUI->saveAndExit();
        break;
    case 5:
        // The row being typed belongs to the selection that the removal
        // clears: "Cancel" on its question keeps both.
        if (theGUI->leavePropertyEditor())
            theGUI->removeBelowFourStars();
        break;
    case 6:
        theGUI->showAbout();
        break;
    default:
        break;
    }
}

void Fltk13GUI::buttonCallback(Fl_Widget *button, void *datum)
{
    switch (reinterpret_cast<long>(datum)) {
    case 0:
        theGUI->openDialog(theGUI->pathInput->value());
        break;
    case 1:
    case 3:
        // Ok of the About box and Cancel of the exit dialog both just hide the window holding the
        // button, which is kept for reuse.
        button->window()->hide();
        break;
    case 2:
        // Ok in the exit dialog quits without applying or saving anything.
        std::exit(0);
    default:
        break;
    }
}

void Fltk13GUI::pathInputCallback(Fl_Widget *, void *datum)
{
    // Only the path bar's datum 0 is acted on.
    if (datum != action(0))
        return;
    // The row being typed is applied before the folder it belongs to is replaced.
    theGUI->leavePropertyEditor();
    theGUI->open(theGUI->pathInput->value());
}

void Fltk13GUI::folderRowCallback(Fl_Widget *, void *name)
{
    theGUI->navigate(static_cast<const char *>(name));
}

void Fltk13GUI::fileRowCallback(Fl_Widget *, void *name)
{
    // The file's full path is its folder path and name joined by a slash.
    openWithDesktop(theGUI->application->getFolder()->getPath() + "/" + static_cast<const char *>(name));
}
