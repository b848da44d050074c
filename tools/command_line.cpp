/*
 * Turns argv into a CommandLine and holds the usage text. One pass over the arguments takes out
 * the options that belong to export and create and keeps everything else, in order, as operands;
 * the command's name and operand count are then checked against a table. The answer is whole or
 * absent: nullopt carries no reason, so a caller can't tell an unknown command from a wrong count.
 * No file is opened here, so whether an operand names a real file or table only shows once a
 * command uses it.
 */
#include "command_line.h"

#include <cstring>

namespace sinov {

// A const at namespace scope is private to its file by default; this one can be linked from
// elsewhere only because command_line.h, included above, declares it extern. The text is kept in
// step with the parser by hand: a change to kArities or to an option needs a matching change here.
const char* const kUsage =
    "usage: sinov-db COMMAND FILE [ARGS]\n"
    "\n"
    "FILE is an Access file or a PostgreSQL server's URI (postgresql://HOST/DATABASE) or\n"
    "key=value connection string.\n"
    "\n"
    "commands:\n"
    "  tables FILE           list the user tables, one per line\n"
    "  schema FILE [TABLE]   describe the tables: columns, indexes, row counts\n"
    "  export FILE TABLE [--with-names] [--bom]\n"
    "                        write the table as CSV (RFC 4180, UTF-8) to standard output;\n"
    "                        --with-names (records only): the results as the results window\n"
    "                        shows them, with the student's first and last name;\n"
    "                        --bom: begin with the UTF-8 byte order mark\n"
    "  check FILE            read every table, row, long value and index page; prove every\n"
    "                        index against the rows; report damage (exit 0 only when sound)\n"
    "  create FILE [--demo] [--indexed]\n"
    "                        make a new database with the application's four tables and\n"
    "                        sinov's own (exam options, attempts, answers)\n"
    "                        (--demo adds three topics with five questions each;\n"
    "                        --indexed keys Tema by its name and indexes the topic\n"
    "                        and login columns, as in a database made in Access)\n"
    "  import FILE TABLE [CSV-FILE]\n"
    "                        append the rows of a CSV file (standard input if none) whose\n"
    "                        header names the columns; all rows or none\n"
    "  create SERVER [--demo]\n"
    "                        make the four tables on a server, the roles sinov_student and\n"
    "                        sinov_admin (asking for their passwords) and their rights\n"
    "  upgrade FILE          add sinov's own tables (sinov_options, sinov_attempts,\n"
    "                        sinov_answers) where missing; on a server also the roles' rights\n"
    "  compact FILE          write the file anew without the space that changed and deleted\n"
    "                        rows and pictures left, as Access's Compact and Repair does; it\n"
    "                        replaces the file only once complete and checked, and is\n"
    "                        refused while another program has the file open\n"
    "  copy FROM TO          copy the four tables and sinov's own whole (ids kept) from a\n"
    "                        file or server to a new file or a server's empty tables; all or\n"
    "                        nothing\n"
    "  report FILE [--topic T]... [--class C]... [--from DATE] [--to DATE]\n"
    "         --html OUT | --xlsx OUT | --csv OUT\n"
    "                        the teacher's report: per topic, student and question, as a\n"
    "                        page with charts, a workbook or CSV (one row per result);\n"
    "                        per class too: each topic's grades and who has not taken it,\n"
    "                        a \"Sinf jurnali\" sheet of last grades. --class narrows the\n"
    "                        report to its students (all classes by default; a class the\n"
    "                        database lacks is an error). DATE is YYYY-MM-DD [HH:MM] (--to\n"
    "                        includes its whole day); a range leaves out old results that\n"
    "                        have no date\n"
    "  questions import FILE TOPIC BANK-FILE [--format F] [--encoding E] [--dry-run]\n"
    "                        add the questions of an .xlsx, CSV, Aiken, GIFT or Moodle XML\n"
    "                        file to a topic (made when new), checked first: every problem\n"
    "                        is named by its line and nothing is written (exit 1)\n"
    "  questions export FILE TOPIC [--format F] [-o OUT]\n"
    "                        write a topic's questions as xlsx, csv, aiken, gift or xml\n"
    "                        (Moodle XML); the format from OUT's extension, else CSV\n"
    "  classes FILE list [CLASS]\n"
    "                        the classes, each with its number of students after a tab;\n"
    "                        with CLASS its students in register order, \"Familiya Ism\",\n"
    "                        a tab, the login\n"
    "  classes FILE add CLASS\n"
    "                        add a class (refused when one has the name, letter case aside)\n"
    "  classes FILE import CLASS LIST [--encoding E] [--slips OUT.pdf]\n"
    "                        put the students of a class list (.xlsx or CSV: last name,\n"
    "                        first name, optional login) in CLASS, which is added when no\n"
    "                        class has that name (letter case aside); an account with a new\n"
    "                        password for each student without one. The passwords are on\n"
    "                        the login slips OUT.pdf alone, so --slips is needed when\n"
    "                        accounts are made, and nothing is stored unless they are\n"
    "                        written. Faulty rows are named and nothing is stored (exit 1)\n"
    "  classes FILE passwords CLASS [LOGIN...] --slips OUT.pdf\n"
    "                        new passwords for the class's students (or those LOGINs),\n"
    "                        printed on login slips\n";

namespace {

// Bounds on the number of operands, both inclusive, counted once the options are out and with FILE
// included: import's 2 to 3 are FILE, TABLE and perhaps CSV-FILE.
struct Arity {
    const char* command;
    std::size_t least, most;
};

// A command missing from this table is refused by parseCommandLine, as report, questions and
// classes are, though the usage text describes them. Each least is 1 or more, which is what lets
// CommandLine::where() read operands[0] unchecked after a successful parse.
constexpr Arity kArities[] = {{"tables", 1, 1}, {"schema", 1, 2}, {"export", 2, 2},
                              {"check", 1, 1},  {"create", 1, 1}, {"import", 2, 3},
                              {"copy", 2, 2},   {"upgrade", 1, 1}, {"compact", 1, 1}};

}  // namespace

std::optional<CommandLine> parseCommandLine(int argc, char** argv) {
    // Without a command argv[1] is a null pointer, which must not reach the std::string below.
    if (argc < 2) return std::nullopt;
    CommandLine line;
    line.command = argv[1];
    // Options are recognised only for their own command. Elsewhere they count as operands, so
    // `tables FILE --bom` has two where one is allowed and is refused.
    const bool isExport = line.command == "export", isCreate = line.command == "create";
    for (int i = 2; i < argc; ++i) {
        // Tested at every position, so `export --bom FILE TABLE` leaves the operands FILE, TABLE.
        // Repeating an option of export just sets its flag again.
        if (isExport && !std::strcmp(argv[i], "--with-names")) {
            line.withNames = true;
        } else if (isExport && !std::strcmp(argv[i], "--bom")) {
            // argv[2] skips this branch and becomes create's operand whatever it looks like. From
            // argv[3] on only options are accepted, so create never collects a second operand.
            line.bom = true;
        } else if (isCreate && i >= 3) {
            // Points at the flag the argument stands for, or is null when it is neither option;
            // the flag itself then serves as the record of having been seen.
            bool* seen = !std::strcmp(argv[i], "--demo")      ? &line.demo
                         : !std::strcmp(argv[i], "--indexed") ? &line.indexed
                                                              : nullptr;
            // Refuses an unknown argument and a repeated option alike: in `create FILE --demo
            // --demo` the second finds demo already true.
            if (!seen || *seen) return std::nullopt;
            *seen = true;
        } else {
            // A mistyped option of export lands here too and is caught by the count: `export FILE
            // TABLE --bon` has three operands against a most of 2.
            line.operands.emplace_back(argv[i]);
        }
    }
    // Checked after the loop because the count is only known once the options are out. Names are
    // unique in the table, so the first match decides.
    for (const Arity& a : kArities)
        if (line.command == a.command) {
            const std::size_t n = line.operands.size();
            if (n < a.least || n > a.most) return std::nullopt;
            return line;
        }
    // Reached only when no entry has the command's name.
    return std::nullopt;
}

}  // namespace sinov
