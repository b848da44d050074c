// sinov-db-report: `sinov-db report`, beside sinov-db, which hands the command over with its
// own command line. Apart since libxlsxwriter and libpq come as shared libraries only, and
// sinov-db is linked statically for quick starts.
#include "report_rows.h"

int main(int argc, char** argv) {
    if (argc < 2) return sinov::reportCommand(0, argv);
    return sinov::reportCommand(argc - 1, argv + 1);
}
