#pragma once

#include "DirectoryDescription.h"
#include "ResultCopy.h"
#include "ResultRows.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

#include <iconv.h>

// Small selections for the output tests, filled through the real ResultCopy.
namespace OutputFixtures {

using Record = QMap<QString, QString>; // field name -> value

inline QStringList valuesInResultOrder(const DirectoryDescription& directory,
                                       const Record& record) {
    QStringList values;
    for (const ResultColumn& column : directory.resultColumns)
        values.append(record.value(column.field));
    return values;
}

inline std::shared_ptr<const ResultCopy> makeCopy(DirectoryId id, const QList<Record>& records) {
    QList<QStringList> values;
    for (const Record& record : records)
        values.append(valuesInResultOrder(directoryDescription(id), record));
    return ResultCopy::fromRecords(directoryDescription(id), values);
}

// n numbered Private records: "Абонент 1", "1000001", ...
// Filled row by row, so that no list of all records is left in the heap afterwards.
inline std::shared_ptr<const ResultCopy> numberedPrivate(int n) {
    const DirectoryDescription& directory = directoryDescription(DirectoryId::Private);
    auto rows = std::make_shared<ResultRows>(int(directory.resultColumns.size()));
    for (int i = 1; i <= n; ++i)
        rows->appendRow(
            valuesInResultOrder(directory, {{"fio", QStringLiteral("Абонент %1").arg(i)},
                                            {"phone", QString::number(1000000 + i)},
                                            {"street", QStringLiteral("Садовая")},
                                            {"bldg", QString::number(i % 90 + 1)},
                                            {"aprt", QString::number(i % 300 + 1)}}));
    rows->squeeze();
    return std::make_shared<ResultCopy>(directory, std::move(rows));
}

// The test's own conversion, through glibc iconv, independent of the program's tables.
inline QByteArray iconvFromUtf8(const QString& text, const char* codePage) {
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open(codePage, "UTF-8");
    QByteArray out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    return out;
}

} // namespace OutputFixtures
