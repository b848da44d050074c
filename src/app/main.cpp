// sinov: the classroom testing program. Takes no arguments; works on database.mdb in the
// current working directory.
#include <QLocale>
#include <QTranslator>

#include "app/Forms.h"
#include "app/dialogs.h"

int main(int argc, char** argv) {
    fmx::TApplication application(argc, argv);
    // The windows' texts in the user's language when a translation is installed beside the
    // program (<prefix>/share/sinov/translations/sinov_<language>.qm); else as written, in
    // Uzbek. Qt's own translations are not loaded: the boxes' button stays "OK".
    QTranslator translation;
    if (translation.load(QLocale(), QStringLiteral("sinov"), QStringLiteral("_"),
                         QCoreApplication::applicationDirPath() +
                             QStringLiteral("/../share/sinov/translations")))
        QCoreApplication::installTranslator(&translation);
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
