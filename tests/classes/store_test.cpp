// Classes, their members and the accounts a class list makes, as a file and a server keep them.
#include <gtest/gtest.h>

#include <algorithm>

#include "classes/store.h"
#include "data/app_database.h"
#include "data/password.h"
#include "pg/connection.h"
#include "pg/schema.h"

namespace {

using data_testing::AppDatabase;
using data_testing::Backend;
using data_testing::text;

class ClassStore : public testing::TestWithParam<Backend> {
protected:
    // The order matters: the database, then on a server its extra tables, then the two accounts,
    // and last the connection and the store that works through it.
    void SetUp() override {
        if (GetParam() == Backend::Server) REQUIRE_PG_CLUSTER();
        db.emplace(GetParam());
        if (db->onServer()) {
            pg::Connection owner(db->conninfo());
            pg::addOwnTables(owner);
        }
        // Accounts registered by hand before any list: one whose name a list will give again.
        db->insert(u"users", {{{}, text("ali.valiyev"), text("x"), text("Ali"), text("Valiyev"),
                               text("")},
                              {{}, text("dilya"), text("y"), text("Dilnoza"), text("Karimova"),
                               text("")}});
        connection = db->connect();
        store.emplace(*connection);
    }
    std::vector<QString> Names() {
        std::vector<QString> out;
        for (const classes::Class& c : store->classes()) out.push_back(c.name);
        return out;
    }
    // Column 1 of a users row is the login and column 2 the stored password, as in the insert in
    // SetUp. The match is case-sensitive, and an unknown login gives an empty string.
    QString StoredHash(const QString& login) {
        for (const QStringList& row : db->rows(u"users"))
            if (row[1] == login) return row[2];
        return {};
    }
    // A list without problems, as if read from a faultless file. Tests add problems themselves
    // where they need them.
    static classes::ClassList List(std::vector<classes::ListedStudent> students) {
        return {std::move(students), {}};
    }

    // Destroyed in reverse order: the store, then the connection it was given, then the database.
    // Reordering these members would break that.
    std::optional<AppDatabase> db;
    std::unique_ptr<TADOConnection> connection;
    std::optional<classes::Store> store;
};

TEST_P(ClassStore, ClassesAreNamedOnceWhateverTheLetterCaseAndListedAsARegisterIs) {
    EXPECT_TRUE(store->classes().empty()) << "no table yet is no classes";
    // The spaces around the name are dropped before it is stored.
    const classes::Class a7 = store->add(QStringLiteral(" 7-A "));
    EXPECT_EQ(a7.name, "7-A");
    store->add(QStringLiteral("10-A"));
    const classes::Class b7 = store->add(QStringLiteral("7-B"));
    // 10-A comes after 7-B, so the number is compared as a number; plain text order would put it
    // first.
    EXPECT_EQ(Names(), (std::vector<QString>{"7-A", "7-B", "10-A"}));
    for (const char* taken : {"7-a", "7-A", " 10-a"})
        EXPECT_THROW(store->add(QString::fromUtf8(taken)), classes::Refused) << taken;
    EXPECT_THROW(store->add(QStringLiteral("  ")), classes::Refused);
    EXPECT_THROW(store->add(QString(65, u'x')), classes::Refused);
    EXPECT_THROW(store->rename(b7.id, QStringLiteral("7-a")), classes::Refused);
    store->rename(a7.id, QStringLiteral("7-a"));  // its own name in another case is fine
    EXPECT_EQ(store->find(QStringLiteral("7-A"))->name, "7-a");

    // Karimova comes before Valiyev although her account was inserted second. The indexes below
    // rely on this order.
    const auto accounts = store->accounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].fullName(), "Karimova Dilnoza");
    store->addMembers(a7.id, {accounts[0].id, accounts[1].id});
    store->addMembers(a7.id, {accounts[0].id});  // already in: nothing twice
    store->addMembers(b7.id, {accounts[1].id});
    EXPECT_EQ(store->members(a7.id).size(), 2u);
    // An id that belongs to no account is refused.
    EXPECT_THROW(store->addMembers(a7.id, {9999}), classes::Refused);
    store->removeMembers(a7.id, {accounts[0].id});
    ASSERT_EQ(store->members(a7.id).size(), 1u);
    // Valiyev is in both classes at this point. Removing 7-a must delete that class's membership
    // alone, which leaves one row for 7-B.
    store->remove(a7.id);
    EXPECT_EQ(Names(), (std::vector<QString>{"7-B", "10-A"}));
    EXPECT_EQ(db->rows(u"sinov_members").size(), 1u) << "the other class keeps its member";
    EXPECT_EQ(db->rows(u"users").size(), 2u) << "accounts stay";
}

TEST_P(ClassStore, AListMakesAccountsWithUniqueLoginsAndPasswordsOnlyForThoseWithoutOne) {
    const classes::Class c = store->add(QStringLiteral("9-V"));
    // The first student has the same name as the account ali.valiyev, but that account is not in
    // this class, so a new one is made with the next free login. DILYA names the existing account
    // dilya in another letter case, and the name agrees, so that account joins.
    const classes::ClassList list = List({
        {2, QStringLiteral("Valiyev"), QStringLiteral("Ali"), {}},       // login taken: .2
        {3, QStringLiteral("Ғуломова"), QStringLiteral("Ўғилой"), {}},  // Cyrillic
        {4, QStringLiteral("Karimova"), QStringLiteral("Dilnoza"), QStringLiteral("DILYA")},
        {5, QStringLiteral("Oʻrinov"), QStringLiteral("Gʻani"), {}},
    });
    const classes::Imported first = store->import(c.id, list);
    ASSERT_EQ(first.made.size(), 3u);
    EXPECT_EQ(first.made[0].account.login, "ali.valiyev2");
    EXPECT_EQ(first.made[1].account.login, "ogiloy.gulomova");
    EXPECT_EQ(first.made[2].account.login, "gani.orinov");
    ASSERT_EQ(first.joined.size(), 1u);
    EXPECT_EQ(first.joined[0].login, "dilya") << "the list's login names an account there";
    for (const classes::Issued& i : first.made) {
        EXPECT_EQ(i.password.size(), 8);
        const QString stored = StoredHash(i.account.login);
        // The password in clear is only in the returned value; the table holds a hash that it must
        // match.
        EXPECT_TRUE(data::isHashedPassword(stored));
        EXPECT_TRUE(data::verifyPassword(stored, i.password)) << i.account.login.toStdString();
    }
    // Three accounts made and one joined.
    EXPECT_EQ(store->members(c.id).size(), 4u);

    // The same list again: everyone is in the class by name, nobody gets a second account.
    const classes::Imported again = store->import(c.id, list);
    EXPECT_TRUE(again.made.empty());
    EXPECT_EQ(again.joined.size(), 4u);
    EXPECT_EQ(db->rows(u"users").size(), 5u);

    // New passwords for two: the old ones stop working.
    const QString before = StoredHash(QStringLiteral("gani.orinov"));
    // The ids are passed in another order than the accounts were made, and the result follows the
    // order passed: gani.orinov comes first.
    const auto issued = store->newPasswords({first.made[2].account.id, first.made[0].account.id});
    ASSERT_EQ(issued.size(), 2u);
    EXPECT_EQ(issued[0].account.login, "gani.orinov");
    const QString after = StoredHash(QStringLiteral("gani.orinov"));
    EXPECT_FALSE(data::verifyPassword(after, first.made[2].password));
    EXPECT_TRUE(data::verifyPassword(after, issued[0].password));
    EXPECT_NE(before, after);
}

TEST_P(ClassStore, AListWithAFaultStoresNothingAndNamesItsRows) {
    const classes::Class c = store->add(QStringLiteral("8-A"));
    // Row 2 is faultless on purpose: it must not be stored either when another row is refused.
    classes::ClassList list = List({{2, QStringLiteral("Rahimov"), QStringLiteral("Bek"), {}},
                                    // "dilya" is Karimova Dilnoza's login
                                    {3, QStringLiteral("Rahimova"), QStringLiteral("Nilufar"),
                                     QStringLiteral("Dilya")}});
    // This fault comes with the list, while the one in row 3 shows up only against the stored
    // accounts. The refusal must name both in one message, in row order.
    list.problems.push_back({5, QStringLiteral("ism bo'sh")});
    try {
        store->import(c.id, list);
        ADD_FAILURE() << "imported";
    } catch (const classes::Refused& e) {
        const QString m = e.message();
        EXPECT_TRUE(m.contains(QStringLiteral("3-qator")) && m.contains(QStringLiteral("5-qator")))
            << m.toStdString();
        EXPECT_LT(m.indexOf(QStringLiteral("3-qator")), m.indexOf(QStringLiteral("5-qator")));
    }
    // Still the two accounts from SetUp and no members, so nothing was kept from the good row.
    EXPECT_EQ(db->rows(u"users").size(), 2u);
    EXPECT_TRUE(db->rows(u"sinov_members").empty());
}

// Runs each ClassStore test twice, once on a file and once on a server, so both must behave alike.
INSTANTIATE_TEST_SUITE_P(Backends, ClassStore, testing::Values(Backend::File, Backend::Server),
                         data_testing::backendName);

}  // namespace
