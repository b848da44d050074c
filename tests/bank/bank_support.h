// Helpers of the question bank's tests: questions as rows of text for readable comparisons,
// and spreadsheets made part by part.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "bank/bank.h"
#include "bank/zip_memory.h"

namespace bank_testing {

// Each question as [text, A, B, C, D, right letter].
inline std::vector<QStringList> rows(const std::vector<bank::Question>& questions) {
    std::vector<QStringList> out;
    for (const auto& q : questions)
        out.push_back({q.text, q.options[0], q.options[1], q.options[2], q.options[3],
                       QString(QChar(u'A' + q.answer))});
    return out;
}

inline std::vector<QStringList> problems(const std::vector<bank::Problem>& list) {
    std::vector<QStringList> out;
    for (const auto& p : list) out.push_back({QString::number(p.line), p.text});
    return out;
}

// Reads and checks with no questions in the topic and no size limits.
inline bank::Checked readChecked(const QByteArray& bytes, const QString& name,
                                 std::vector<bank::Problem>* readProblems = nullptr) {
    const bank::ReadResult r = bank::read(bytes, name);
    if (readProblems) *readProblems = r.problems;
    return bank::check(r.entries, {}, {});
}

// A workbook of one sheet from its parts' XML: `sheetData` the <sheetData> children,
// `shared` the <sst> children, `styles` a whole styles.xml (or none).
inline QByteArray workbook(const QString& sheetData, const QString& shared = {},
                           const QString& styles = {}) {
    const QString ns =
        QStringLiteral("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"");
    std::vector<std::pair<QString, QByteArray>> parts = {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {QStringLiteral("xl/workbook.xml"),
         QStringLiteral("<?xml version=\"1.0\"?><workbook %1 "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships\"><sheets><sheet name=\"Savollar\" sheetId=\"1\" "
                        "r:id=\"rId7\"/></sheets></workbook>")
             .arg(ns)
             .toUtf8()},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId7\" Type=\"worksheet\" Target=\"worksheets/first.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/first.xml"),
         QStringLiteral(
             "<?xml version=\"1.0\"?><worksheet %1><sheetData>%2</sheetData></worksheet>")
             .arg(ns, sheetData)
             .toUtf8()},
    };
    if (!shared.isEmpty())
        parts.push_back(
            {QStringLiteral("xl/sharedStrings.xml"),
             QStringLiteral("<?xml version=\"1.0\"?><sst %1>%2</sst>").arg(ns, shared).toUtf8()});
    if (!styles.isEmpty()) parts.push_back({QStringLiteral("xl/styles.xml"), styles.toUtf8()});
    return bank::zip::write(parts);
}

}  // namespace bank_testing
