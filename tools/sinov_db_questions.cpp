// sinov-db-questions: sinov-db's `questions` commands on Linux, beside sinov-db, which hands them
// over with its own command line. Apart since this one links Qt, which Debian ships as shared
// libraries only, and sinov-db is linked statically for quick starts.
#include "questions_command.h"

int main(int argc, char** argv) {
    return sinov::questionsCommand(argc, argv);
}
