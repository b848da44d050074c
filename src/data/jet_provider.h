// The provider over an Access file, read and written by our engine (src/jet), opened shared.
// A row's identity is where the file keeps it (page and slot); the optimistic check compares
// the row as the file now holds it with the row the result holds, under the write's lock.
#pragma once

#include <filesystem>
#include <memory>

#include "data/provider.h"
#include "jet/database.h"
#include "jet/write.h"

namespace data {

class JetProvider : public Provider {
public:
    // Throws the engine's error (naming the absolute path) for a missing, foreign or damaged
    // file.
    JetProvider(const std::filesystem::path& file, jet::OpenMode mode);
    ~JetProvider() override;

    std::unique_ptr<Result> open(const Statement& statement, const QVariant& parameter) override;
    StoredRow insert(const Result& result, const std::vector<jet::Value>& values,
                     const std::vector<bool>& set) override;
    StoredRow update(const Result& result, std::size_t row, const std::vector<jet::Value>& values,
                     const std::vector<bool>& set) override;
    void remove(const Result& result, std::size_t row) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool hasTable(const QString& table) override;
    bool addOwnTable(const QString& table, QString& why) override;
    void insertAll(const std::vector<NewRows>& batches) override;

private:
    // The write of a transaction, or a write of its own for a lone change.
    class Change;

    std::unique_ptr<jet::Database> db_;
    jet::OpenMode mode_;
    std::unique_ptr<jet::Write> transaction_;
};

// A row's place in the file as a RowId, and back: pages have 24 bits.
inline RowId rowIdOf(jet::RowPointer at) {
    return RowId{at.page} << 8 | at.row;
}
inline jet::RowPointer rowPointerOf(RowId id) {
    return {static_cast<std::uint32_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)};
}

}  // namespace data
