// main() for the window tests: headless Qt, one TApplication (its notify() is the one that runs),
// and boxes that fail the test instead of waiting for a click. FormsTest installs a recorder
// for each test.
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/dialogs.h"

namespace {

class UnexpectedBoxes : public fmx::Dialogs {
public:
    void message(const QString& text) override {
        ADD_FAILURE() << "unexpected message box: " << text.toStdString();
    }
    void error(const QString& text) override {
        ADD_FAILURE() << "unexpected error box: " << text.toStdString();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    fmx::TApplication application(argc, argv);
    UnexpectedBoxes boxes;
    fmx::ScopedDialogs noBoxes(boxes);
    return RUN_ALL_TESTS();
}
