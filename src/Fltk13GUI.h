#ifndef TOLVEX_FLTK13_GUI_H
#define TOLVEX_FLTK13_GUI_H

#include <string>

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Tile.H>

#include "FocusAcrossActivation.h"
#include "KGUI.h"

class F13FileList;
class KeyValueGroup;
class MDFile;
class F13KeyValueList;
class Fltk13Preview;
class Fltk13Widgets;
class Fltk13WorldMap;

// The main window: a menu bar above a tile of three columns, the file column
// (path bar and file list), the property editor, and the preview, the world
// map and the rating panel.
class Fltk13GUI : public KGUI, public Fl_Double_Window {
public:
    explicit Fltk13GUI(MDApplication *application);
    ~Fltk13GUI() override;

    void open(std::string path) override;
    int run() override;
    int handle(int event) override;

    // Commits the row being edited and saves the open folder; false when its
    // database file could not be written.
    bool save();
    void openDialog(const char *startFolder);
    void showAbout();
    void confirmExitWithoutSaving();
    void navigate(std::string name);

    // Writes the property row being edited to the selected files.
    void applyEditedProperty();
    // Gives the selected files a position and its uncertainty in metres.
    void setPositionOfSelection(double longitude, double latitude, float radius);
    // Rates the current file and moves on to the next row.
    void setRating(int stars);
    // Takes the rows of files rated below four stars out of the file list.
    void removeBelowFourStars();
    // Moves the keyboard focus out of the property editor, applying its row;
    // the rows answered "Cancel" before are asked about again first. False
    // when a row stays answered "Cancel".
    bool leavePropertyEditor();
    // What is left of a press once it has left the property editor: it still
    // stands, the question took it away (its release will not come), or the
    // widget pressed is gone.
    enum class Press { stands, takenAway, gone };
    // Leaves the property editor for the press on pressed being handled; the
    // toolkit's event is the press's own again afterwards.
    Press leavePropertyEditorForPress(Fl_Widget *pressed);

    // Shows the current row's file in a new property editor and in the
    // preview, with the photographs of the rows around it.
    void showCurrentFile();
    // Marks on the map the selected files that have a position.
    void updateMapFlags();
    // Offers the stars only while exactly one row is selected.
    void updateRatingWidget();

    static void windowCallback(Fl_Widget *widget, void *window);
    static void menuCallback(Fl_Widget *widget, void *action);
    static void buttonCallback(Fl_Widget *widget, void *datum);
    static void pathInputCallback(Fl_Widget *widget, void *datum);
    static void folderRowCallback(Fl_Widget *widget, void *name);
    static void fileRowCallback(Fl_Widget *widget, void *name);

    F13FileList *getFileList() const { return fileList; }
    F13KeyValueList *getKeyValueList() const { return keyValueList; }
    Fltk13WorldMap *getWorldMap() const { return worldMap; }
    Fltk13Preview *getPreview() const { return preview; }
    Fltk13Widgets *getWidgets() const { return widgets; }
    Fl_Input *getPathInput() const { return pathInput; }
    Fl_Tile *getTile() const { return tile; }
    Fl_Group *getLeftGroup() const { return leftGroup; }
    Fl_Window *getAboutWindow() const { return aboutWindow; }
    Fl_Window *getExitWindow() const { return exitWindow; }

private:
    void buildTile();
    F13KeyValueList *makePropertyEditor(int x, int y, int w, int h);
    void replacePropertyEditor(MDFile *file);
    void navigateBy(int distance);
    void saveAndExit();
    bool goOnDespiteFailedSave(const char *question, const char *action);
    void applyRow(KeyValueGroup *row);
    template <typename Write>
    bool writeToSelection(const char *question, bool startAtOverwrite, const std::string &testedKey, Write write);

    Fltk13WorldMap *worldMap;
    Fltk13Widgets *widgets;
    Fltk13Preview *preview;
    F13FileList *fileList = nullptr;
    F13KeyValueList *keyValueList = nullptr;
    Fl_Input *pathInput;
    Fl_Native_File_Chooser *folderChooser = nullptr;
    Fl_Window *aboutWindow = nullptr;
    Fl_Window *exitWindow = nullptr;
    Fl_Group *pathBar;
    Fl_Tile *tile;
    Fl_Group *leftGroup;
    int navigationDepth = 0;
    bool applying = false;
    FocusAcrossActivation focusAcrossActivation{this};
};

// The one main window, set by its constructor.
extern Fltk13GUI *theGUI;

#endif
