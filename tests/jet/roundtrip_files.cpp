// Writes database files for the outside readers to compare with sinov-db: a changed copy of
// every fixture with a table the engine writes, the EveryType table both in a new file and
// added to a copy of an engine-made file, and the TextKeys table in a new file.
//
//   jet_roundtrip_files OUT_DIR [FIXTURES_DIR]
//
// One line per table on stdout. Exit 1 when a write fails other than by a clean refusal.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "jet/error.h"
#include "jet/text.h"
#include "jet/write.h"
#include "roundtrip.h"

namespace fs = std::filesystem;

namespace {

void report(const std::string& file, const std::u16string& table, const roundtrip::Outcome& o) {
    std::printf("written %s :: %s: %zu rows added, %zu outgrew their page, %zu rows at the end\n",
                file.c_str(), jet::toUtf8(table).c_str(), o.added, o.moved, o.rows.size());
}

// The fixtures may be read-only; their copies are written.
void copyWritable(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
}

void everyType(const fs::path& file) {
    auto o = roundtrip::changeTable(file, u"EveryType");
    report(file.filename().string(), u"EveryType", o);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: jet_roundtrip_files OUT_DIR [FIXTURES_DIR]\n", stderr);
        return 2;
    }
    fs::path out = argv[1];
    try {
        fs::create_directories(out);
        jet::Database::create(out / "every_type.mdb", {roundtrip::everyTypeTable()});
        everyType(out / "every_type.mdb");
        jet::Database::create(out / "text_keys.mdb", {roundtrip::textKeysTable()});
        report("text_keys.mdb", u"TextKeys",
               roundtrip::changeTable(out / "text_keys.mdb", u"TextKeys"));

        fs::path fixtures = argc > 2 ? fs::path(argv[2]) : fs::path();
        if (fixtures.empty() || !fs::is_directory(fixtures)) {
            std::printf("no fixtures folder: only new files written\n");
            return 0;
        }
        if (fs::exists(fixtures / "adox_jet4.mdb")) {
            fs::path file = out / "adox_jet4_added_table.mdb";
            copyWritable(fixtures / "adox_jet4.mdb", file);
            {
                auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
                jet::Write w(*db);
                w.createTable(roundtrip::everyTypeTable());
                w.commit();
            }
            everyType(file);
        }

        std::vector<fs::path> sources;
        for (const auto& e : fs::directory_iterator(fixtures))
            if (e.path().extension() == ".mdb") sources.push_back(e.path());
        std::sort(sources.begin(), sources.end());
        for (const auto& source : sources) {
            std::string name = source.filename().string();
            try {
                jet::Database::open(source, jet::OpenMode::ReadOnly);
            } catch (const jet::UnsupportedError& e) {
                std::printf("not opened %s: %s\n", name.c_str(), e.what());
                continue;
            }
            fs::path file = out / name;
            copyWritable(source, file);
            roundtrip::FileOutcome r;
            try {
                r = roundtrip::changeFile(file);
            } catch (const std::exception& e) {
                throw jet::Error(name + ": " + e.what());
            }
            for (const auto& [table, o] : r.written) report(name, table, o);
            for (const auto& [table, why] : r.refused)
                std::printf("refused %s :: %s: %s\n", name.c_str(), jet::toUtf8(table).c_str(),
                            why.c_str());
            // Unchanged copies add nothing to what the fixtures' own comparison shows.
            if (r.written.empty()) fs::remove(file);
        }
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "jet_roundtrip_files: %s\n", e.what());
        return 1;
    }
    return 0;
}
