// sinov-db-classes: sinov-db's `classes` commands on Linux, beside sinov-db, which hands them
// over with its own command line. Apart since this one links Qt (Gui, for the login slips),
// which Debian ships as shared libraries only, and sinov-db is linked statically for quick
// starts.
#include "classes_command.h"

int main(int argc, char** argv) {
    return sinov::classesCommand(argc, argv);
}
