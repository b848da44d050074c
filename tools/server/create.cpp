// sinov-db create SERVER [--demo]: the tables, the two roles and their rights in one
// transaction.
#include <cstdio>

#include "catalog.h"

namespace sinov {

// Passwords are asked for before the transaction opens, so no prompt holds it open, and only for
// roles the server lacks. Tables and roles come before grantRights, which needs both to exist.
void serverCreate(const std::string& uri, bool demo, const AskPassword& ask) {
    pg::Connection c(uri);
    pg::Roles roles;
    std::vector<std::pair<std::string, std::string>> created;
    for (const std::string* role : {&roles.student, &roles.admin}) {
        if (pg::roleExists(c, *role))
            std::fprintf(stderr, "role %s exists already; its password stays as it is\n",
                         role->c_str());
        else
            created.emplace_back(*role, ask(*role));
    }
    DatabaseRows rows;
    if (demo) rows = server::demoContent();
    pg::Transaction t(c);
    pg::createTables(c);
    pg::addOwnTables(c);
    for (const auto& [role, password] : created) pg::createLoginRole(c, role, password);
    pg::grantRights(c, roles);
    // Rows inserted with explicit ids do not advance a PostgreSQL identity's sequence, so the
    // sequences move on afterwards, within the same transaction.
    if (demo) {
        server::insertRows(c, rows, true);
        pg::moveIdentitiesPastHighest(c);
    }
    t.commit();
}

}  // namespace sinov
