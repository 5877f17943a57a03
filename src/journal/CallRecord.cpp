/*
 * Turns a call's source into its stored word and back, builds the LIKE pattern of a number filter
 * and finds one directory's search in a record.
 */
#include "CallRecord.h"

namespace {

const QString CommandLineWord = QStringLiteral("command line");
const QString HandoffWord = QStringLiteral("hand-off");

} // namespace

QString CallSource::storedKind() const {
    return kind == Kind::CommandLine ? CommandLineWord : HandoffWord;
}

CallSource::Kind CallSource::kindFromStored(const QString& stored) {
    // An unknown or empty word reads as a hand-off.
    return stored == CommandLineWord ? Kind::CommandLine : Kind::Handoff;
}

QString CallFilter::numberPattern() const {
    QString escaped;
    for (const QChar ch : numberContains) {
        // The backslash is escaped too: 5_1 becomes %5\_1%, and an empty filter gives %%.
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

const DirectorySearchRecord* CallRecord::search(const QString& directory) const {
    for (const DirectorySearchRecord& record : searches)
        if (record.directory == directory)
            return &record;
    return nullptr;
}
