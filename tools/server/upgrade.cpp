// sinov-db upgrade SERVER: sinov's own tables added where missing, the roles' rights on them.
#include "catalog.h"

namespace sinov {

std::vector<std::string> serverUpgrade(const std::string& uri) {
    pg::Connection c(uri);
    pg::Roles roles;
    pg::Transaction t(c);
    std::vector<std::string> added = pg::addOwnTables(c);
    // The roles' rights cover the new tables; a server without the roles has nobody to give
    // them to yet (sinov-db create makes them).
    if (pg::roleExists(c, roles.student) && pg::roleExists(c, roles.admin))
        pg::grantRights(c, roles);
    t.commit();
    return added;
}

}  // namespace sinov
