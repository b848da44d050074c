// sinov: the classroom testing program. Takes no arguments; works on database.mdb in the
// current working directory.
#include "app/Forms.h"
#include "app/dialogs.h"

int main(int argc, char** argv) {
    fmx::TApplication application(argc, argv);
    try {
        application.SetFormFactorOrientations(fmx::AllOrientations);
        RegisterForms(application);
        application.Run();
    } catch (...) {
        // An error while the windows are created: shown, then the program ends without a window.
        fmx::ShowException(std::current_exception());
    }
    return 0;
}
