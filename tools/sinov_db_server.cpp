// sinov-db-server: sinov-db's commands on a PostgreSQL server, and copy. sinov-db checks the
// arguments and hands these commands over with its own command line.
#include "server.h"

int main(int argc, char** argv) {
    return sinov::serverCommand(argc, argv);
}
