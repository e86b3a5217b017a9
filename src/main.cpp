/*
 * Sets up the process, builds the application and its user interface, runs it, then frees both.
 */
#include "Fltk13GUI.h"
#include "MDApplication.h"
#include "platform/FileSizeLimit.h"
#include "platform/ProgramPath.h"

int main(int argc, char **argv)
{
    // Done before anything that could write a file.
    failWritesPastTheFileSizeLimit();
    MDApplication *application = new MDApplication(programPath(argv[0]));
    KGUI *gui = new Fltk13GUI(application);
    gui->init(argc, argv);
    if (argc > 1)
        gui->open(argv[1]);
    int result = gui->run();
    delete gui;
    delete application;
    return result;
}
