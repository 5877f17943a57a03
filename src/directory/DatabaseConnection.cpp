/*
 * Turns the text of a connection setting into an open, named Qt SQL connection and works out what
 * searches may use on it. Control runs in three steps whose order matters: parseConnectionSetting
 * classifies and splits the text, openConnection registers and opens the connection under a name,
 * and statementTargetOf finds it again by that name to probe its schema. Parsing and opening
 * report failure in their result and put the reason into an optional text. The probing concerns
 * SQLite alone: a search table is offered to statements only if neither its triggers nor a few
 * sampled rows show it out of step with the main table.
 */
#include "DatabaseConnection.h"

#include "CaseFoldingLike.h"

#include <QFile>
#include <QMap>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <algorithm>

namespace {

// libpq parameters that a URI may carry besides host, port, user, password and dbname.
const QStringList& allowedPostgresOptions() {
    // Built on the first call and then shared by reference. The lookup is case sensitive and a key
    // that is not listed makes parsePostgresUri reject the whole URI, so supporting another libpq
    // parameter starts here.
    static const QStringList options{
        QStringLiteral("sslmode"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("application_name"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("target_session_attrs"),
    };
    return options;
}

// Returns false whatever happens, so a bool function can store the reason and leave in one
// statement; functions that return an optional call it and then return nullopt themselves. A null
// error pointer just loses the text.
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// The key must stand at the start or right after a semicolon, so "Server=x; DSN = y" matches while
// "MyDriver=x" does not.
bool isOdbcConnectionString(const QString& text) {
    static const QRegularExpression key(QStringLiteral("(^|;)\\s*(driver|dsn)\\s*="),
                                        QRegularExpression::CaseInsensitiveOption);
    return key.match(text).hasMatch();
}

// Expects text whose scheme the caller has already matched, so "://" is there. After the scheme,
// user:p%40q@db:5433/phones?sslmode=require gives user "user", password "p@q", host "db", port
// 5433, database "phones" and the options "sslmode=require;connect_timeout=10". Each part is
// percent-decoded only after the cuts, so an encoded delimiter stays part of its value.
std::optional<ConnectionSetting> parsePostgresUri(const QString& text, QString* error) {
    const QString badUri = QStringLiteral("Неверный адрес PostgreSQL \"%1\": %2");
    const int schemeEnd = text.indexOf(QStringLiteral("://"));
    QString rest = text.mid(schemeEnd + 3);

    QString query;
    // The query is cut off first and the path second: a query such as host=/tmp holds a slash of
    // its own, which would otherwise be taken for the start of the database name.
    if (const int q = rest.indexOf(u'?'); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    QString path;
    if (const int slash = rest.indexOf(u'/'); slash >= 0) {
        path = rest.mid(slash + 1);
        rest.truncate(slash);
    }
    QString userInfo;
    // The last "@" divides, since a host holds none while a password may contain one unencoded.
    if (const int at = rest.lastIndexOf(u'@'); at >= 0) {
        userInfo = rest.left(at);
        rest = rest.mid(at + 1);
    }

    ConnectionSetting setting;
    setting.kind = ConnectionSetting::Kind::PostgreSQL;
    if (!userInfo.isEmpty()) {
        // The first colon divides, so later ones belong to the password. Without a colon the index
        // is -1, and left(-1) yields the whole text as the user.
        const int colon = userInfo.indexOf(u':');
        setting.user = QUrl::fromPercentEncoding(userInfo.left(colon).toUtf8());
        if (colon >= 0)
            setting.password = QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8());
    }

    QString host = rest;
    QString port;
    if (host.startsWith(u'[')) {
        // An IPv6 address has colons of its own, so the port is looked for only behind the
        // bracket: in [::1]:5433 the bracket closes at index 4, the host is the 3 characters from
        // index 1, and the port starts at index 6.
        const int close = host.indexOf(u']');
        if (close < 0) {
            fail(error, badUri.arg(text, QStringLiteral("не закрыта скобка адреса IPv6")));
            return std::nullopt;
        }
        if (host.mid(close + 1).startsWith(u':'))
            port = host.mid(close + 2);
        host = host.mid(1, close - 1);
    } else if (const int colon = host.lastIndexOf(u':'); colon >= 0) {
        port = host.mid(colon + 1);
        host.truncate(colon);
    }
    setting.host = QUrl::fromPercentEncoding(host.toUtf8());
    setting.databaseName = QUrl::fromPercentEncoding(path.toUtf8());

    QStringList options;
    // Query parameters come after the address has been taken apart, so they override it:
    // db:5433/phones?port=5434 ends with port 5434. Of a repeated host, port, user, password or
    // dbname the last one counts.
    for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts)) {
        // A pair without "=" is all key, with a null value; for an allowed option the check for an
        // empty value then refuses it.
        const int eq = pair.indexOf(u'=');
        const QString key = QUrl::fromPercentEncoding(pair.left(eq).toUtf8());
        const QString value =
            eq < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
        if (key == u"host")
            setting.host = value;
        else if (key == u"port")
            port = value;
        else if (key == u"user")
            setting.user = value;
        else if (key == u"password")
            setting.password = value;
        else if (key == u"dbname")
            setting.databaseName = value;
        else if (allowedPostgresOptions().contains(key)) {
            // Connect options are joined with ";": a value holding one would add options
            // that the setting does not show.
            if (value.contains(u';') || value.isEmpty()) {
                fail(error, badUri.arg(text, QStringLiteral("недопустимое значение %1").arg(key)));
                return std::nullopt;
            }
            options << key + u'=' + value;
        } else {
            fail(error, badUri.arg(text, QStringLiteral("неизвестный параметр \"%1\"").arg(key)));
            return std::nullopt;
        }
    }
    // Checked only now, so that a port from the address and one from the query pass the same test.
    // With neither, the setting keeps -1 and openConnection leaves the port to the driver.
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        if (!ok || number <= 0 || number > 65535) {
            fail(error, badUri.arg(text, QStringLiteral("неверный порт \"%1\"").arg(port)));
            return std::nullopt;
        }
        setting.port = number;
    }
    // Has to wait for the query, because dbname= may supply a name that the path lacks.
    if (setting.databaseName.isEmpty()) {
        fail(error, badUri.arg(text, QStringLiteral("не указано имя базы данных")));
        return std::nullopt;
    }
    // A server that does not answer must not hold the search for minutes.
    if (!std::any_of(options.begin(), options.end(),
                     [](const QString& o) { return o.startsWith(u"connect_timeout="); }))
        options << QStringLiteral("connect_timeout=10");
    setting.connectOptions = options.join(u';');
    return setting;
}

// Keeps the delimiter and the key and replaces the value: "Driver=X;Pwd={a;b};Server=s" becomes
// "Driver=X;Pwd=***;Server=s". The braced form must stay the first alternative, since the plain
// one would stop at the semicolon inside the braces and leave "b}" readable.
QString maskedOdbcString(const QString& text) {
    // A value in braces may hold ";" (and "}}" for a brace): all of it is the secret.
    static const QRegularExpression secret(
        QStringLiteral("(^|;)(\\s*(pwd|password)\\s*=)(\\s*\\{(?:[^}]|\\}\\})*\\}?|[^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(secret, QStringLiteral("\\1\\2***"));
    return masked;
}

// Rows of a table looked up in its search tables: spread over its rowids, first and last
// among them. A few lookups of an index each, however large the table.
constexpr int InStepSamples = 8;

// Whether every change to `table` reaches `searchTable`: its insert, delete and update
// triggers are there and name it.
bool triggersKeepInStep(QSqlQuery& probe, const QString& table, const QString& searchTable) {
    QStringList triggers;
    probe.prepare(QStringLiteral("select sql from sqlite_master where type = 'trigger' and "
                                 "tbl_name = ?"));
    probe.addBindValue(table);
    if (!probe.exec())
        return true; // nothing learnt: the tables stay in use
    // Whitespace is collapsed and case folded, so that a trigger written as "AFTER  INSERT" over
    // several lines still matches the plain substrings below.
    while (probe.next())
        triggers << probe.value(0).toString().simplified().toLower();
    probe.finish();
    for (const char* event : {"after insert", "after delete", "after update"}) {
        // One and the same trigger must hold both the event and the table's name; an insert
        // trigger that feeds another search table does not count.
        if (std::none_of(triggers.begin(), triggers.end(), [&](const QString& sql) {
                return sql.contains(QLatin1String(event)) && sql.contains(searchTable.toLower());
            }))
            return false;
    }
    return true;
}

// The search table's query that the value's row must meet: a values table holds the whole
// value as its word; a trigram table (without phrases) its first and last three letters.
QString inStepQuery(const QString& value, bool trigrams) {
    // Makes a full-text string literal, doubling the quotes inside it, so that punctuation and
    // words like AND in a value are not read as query syntax.
    const auto quoted = [](QString text) {
        text.replace(u'"', QStringLiteral("\"\""));
        return u'"' + text + u'"';
    };
    if (!trigrams)
        return quoted(value);
    // Counts code points, not UTF-16 units, so that a surrogate pair is never split. The value
    // needs at least 3 of them, which sampledRowsFound ensures; "Central" gives "Cen" AND "ral",
    // and a value of exactly 3 gives the same piece twice.
    const QList<uint> codePoints = value.toUcs4();
    const auto piece = [&](qsizetype from) {
        return quoted(
            QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()) + from, 3));
    };
    return piece(0) + QStringLiteral(" AND ") + piece(codePoints.size() - 3);
}

// Whether the search table finds sampled rows of `table` under their own rowids: a dump and
// restore that renumbered the rows, or an emptied search table, would not.
bool sampledRowsFound(const QSqlDatabase& db, const QString& table, const QString& column,
                      const QString& searchTable, bool trigrams) {
    QSqlQuery probe(db);
    QSqlQuery lookup(db);
    // The names come from the description, never from outside.
    if (!probe.exec(QStringLiteral("select min(rowid), max(rowid) from %1").arg(table)) ||
        !probe.next() || probe.value(0).isNull())
        return true;
    // An empty or unreadable table has returned true by now. From here on only a row that was
    // looked up and not found makes the answer false; whatever cannot be asked is passed over.
    const qint64 first = probe.value(0).toLongLong();
    const qint64 last = probe.value(1).toLongLong();
    probe.finish();
    qint64 previous = first - 1;
    for (int k = 0; k < InStepSamples; ++k) {
        // For rowids 1 to 71 the probes start at 1, 11, 21 and so on up to 71. Multiplying in
        // double keeps a wide span of rowids from overflowing when it is scaled by k.
        const qint64 at = first + qint64(double(last - first) * k / (InStepSamples - 1));
        // In a small or gappy table several starting points lead to the same row. With rowids 1 to
        // 3 the eight steps give 1, 1, 1, 1, 2, 2, 2, 3, and only three rows are read.
        if (at <= previous)
            continue;
        probe.prepare(QStringLiteral("select rowid, cast(%1 as text) from %2 where rowid >= ? "
                                     "order by rowid limit 1")
                          .arg(column, table));
        probe.addBindValue(at);
        if (!probe.exec() || !probe.next())
            continue;
        const qint64 rowid = probe.value(0).toLongLong();
        QString value = probe.value(1).toString();
        probe.finish();
        previous = rowid;
        // A trigram table finds three characters or more; a NUL ends the text it reads.
        if (value.toUcs4().size() < 3 || value.contains(QChar(0)))
            continue;
        lookup.prepare(QStringLiteral("select count(*) from %1 where %1 match ? and rowid = ?")
                           .arg(searchTable));
        lookup.addBindValue(inStepQuery(value, trigrams));
        lookup.addBindValue(rowid);
        // A value the table cannot be asked for (no word in it) tells nothing.
        if (!lookup.exec() || !lookup.next())
            continue;
        // The match is restricted to the row's own rowid, so the same value found under another
        // rowid still counts as out of step.
        const bool found = lookup.value(0).toLongLong() > 0;
        lookup.finish();
        if (!found)
            return false;
    }
    return true;
}

} // namespace

SqlDialect ConnectionSetting::dialect() const {
    switch (kind) {
    case Kind::SQLite:
        return SqlDialect::SQLite;
    case Kind::PostgreSQL:
        return SqlDialect::PostgreSQL;
    case Kind::Odbc:
        break;
    }
    return SqlDialect::Odbc;
}

QString ConnectionSetting::displayName() const {
    switch (kind) {
    case Kind::SQLite:
        return databaseName;
    case Kind::PostgreSQL: {
        QString text = QStringLiteral("postgresql://");
        if (!user.isEmpty())
            text += user + u'@';
        // A host that starts with a slash is a socket directory. Ahead of the path it would read
        // as part of the database name, so it goes into a host parameter, the form the parser
        // accepts too.
        if (!host.startsWith(u'/'))
            text += host;
        if (port > 0)
            text += u':' + QString::number(port);
        text += u'/' + databaseName;
        if (host.startsWith(u'/'))
            text += QStringLiteral("?host=") + host;
        return text;
    }
    case Kind::Odbc:
        break;
    }
    return maskedOdbcString(databaseName);
}

// Tries the forms from the most to the least distinctive, and what fits none of them is taken as
// an SQLite path. Nothing is looked up on disk here; openConnection checks that the file exists.
std::optional<ConnectionSetting> parseConnectionSetting(const QString& rawText, QString* error) {
    const QString text = rawText.trimmed();
    if (text.isEmpty()) {
        fail(error, QStringLiteral("Не задано подключение к базе данных"));
        return std::nullopt;
    }
    // A Windows path such as C:/data/x.db has a single slash after the colon and does not match;
    // nor does an ODBC string with "://" in a value, because "=" may not occur in a scheme.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    if (const auto match = scheme.match(text); match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name == u"postgresql" || name == u"postgres")
            return parsePostgresUri(text, error);
        fail(error, QStringLiteral("Неизвестный вид подключения \"%1\": ожидается файл SQLite, "
                                   "адрес postgresql:// или строка ODBC с Driver= или DSN=")
                        .arg(name));
        return std::nullopt;
    }
    if (isOdbcConnectionString(text)) {
        ConnectionSetting setting;
        setting.kind = ConnectionSetting::Kind::Odbc;
        setting.databaseName = text;
        return setting;
    }
    // Catches an ODBC string that lacks its driver, such as "Server=db;Database=x", which would
    // otherwise be reported as a missing file. The semicolon is required, so a file called a=b.db
    // remains a path.
    static const QRegularExpression keyValue(QStringLiteral("^\\s*[A-Za-z_ ]+=[^;]*;"));
    if (keyValue.match(text).hasMatch()) {
        fail(error, QStringLiteral("Строка подключения ODBC \"%1\" должна содержать Driver= "
                                   "или DSN=")
                        .arg(maskedOdbcString(text)));
        return std::nullopt;
    }
    ConnectionSetting setting;
    setting.kind = ConnectionSetting::Kind::SQLite;
    setting.databaseName = text;
    return setting;
}

bool openConnection(const ConnectionSetting& setting, const QString& connectionName,
                    QString* error) {
    // Frees the name, so opening again under it starts from a new connection with none of the old
    // options.
    if (QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);

    QString driver;
    switch (setting.kind) {
    case ConnectionSetting::Kind::SQLite: {
        // QSQLITE would create a missing file and open anything as an empty database.
        const QFileInfo file(setting.databaseName);
        if (!file.exists())
            return fail(error,
                        QStringLiteral("Файл базы данных не найден: %1").arg(setting.databaseName));
        if (!file.isFile())
            return fail(error, QStringLiteral("Не файл базы данных: %1").arg(setting.databaseName));
        if (!file.isReadable())
            return fail(error, QStringLiteral("Файл базы данных недоступен для чтения: %1")
                                   .arg(setting.databaseName));
        driver = QStringLiteral("QSQLITE");
        break;
    }
    case ConnectionSetting::Kind::PostgreSQL:
        driver = QStringLiteral("QPSQL");
        break;
    case ConnectionSetting::Kind::Odbc:
        driver = QStringLiteral("QODBC");
        break;
    }
    if (!QSqlDatabase::isDriverAvailable(driver))
        return fail(error, QStringLiteral("Драйвер %1 не установлен").arg(driver));

    bool opened = false;
    QString message;
    {
        // This handle must be gone before removeDatabase below, as Qt requires that no
        // QSqlDatabase or query still uses a connection being removed; hence the block, and the
        // message carried out of it.
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, connectionName);
        db.setDatabaseName(setting.databaseName);
        if (setting.kind == ConnectionSetting::Kind::SQLite) {
            // Searches only read, so the file is opened read-only; a lock held by another program
            // is waited for up to 5000 ms.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        } else if (setting.kind == ConnectionSetting::Kind::PostgreSQL) {
            // Fields the setting leaves empty are not passed on, so the driver's own defaults
            // apply to them.
            if (!setting.host.isEmpty())
                db.setHostName(setting.host);
            if (setting.port > 0)
                db.setPort(setting.port);
            if (!setting.user.isEmpty())
                db.setUserName(setting.user);
            if (!setting.password.isEmpty())
                db.setPassword(setting.password);
            db.setConnectOptions(setting.connectOptions);
        }
        opened = db.open();
        if (!opened) {
            message = db.lastError().text();
        } else if (setting.kind == ConnectionSetting::Kind::SQLite) {
            // SQLite reads the file only at the first statement: read its schema now, so that
            // a file that is not a database fails here and not in the middle of a search.
            {
                QSqlQuery probe(db);
                if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
                    opened = false;
                    message = QStringLiteral("%1: %2").arg(setting.databaseName,
                                                           probe.lastError().databaseText());
                }
            }
            // No statement of the connection may be active while the function is replaced.
            if (opened && !registerCaseFoldingLike(sqliteHandleOf(db), &message))
                opened = false;
        }
        if (!opened)
            db.close();
    }
    if (!opened) {
        QSqlDatabase::removeDatabase(connectionName);
        return fail(error, message.trimmed().isEmpty()
                               ? QStringLiteral("Не удалось открыть %1").arg(setting.displayName())
                               : message.trimmed());
    }
    return true;
}

// The connection must already be open under this name, in the calling thread. Other dialects get a
// target with nothing but the dialect filled in.
StatementTarget statementTargetOf(const ConnectionSetting& setting, const QString& connectionName,
                                  const DirectoryDescription& directory) {
    StatementTarget target;
    target.dialect = setting.dialect();
    if (setting.kind != ConnectionSetting::Kind::SQLite)
        return target;
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery probe(db);
    // The table of each alias, from "priv_phones a, streets b".
    QMap<QString, QString> tables;
    // The example gives a to priv_phones and b to streets. An entry that is not exactly a table
    // and an alias is left out, and looking its alias up later yields an empty table name.
    for (const QString& entry : directory.fromClause.split(u',')) {
        const QStringList words = entry.simplified().split(u' ');
        if (words.size() == 2)
            tables.insert(words[1], words[0]);
    }
    for (const ConditionField& field : directory.conditionFields) {
        if (field.rangeIndex != RangeIndex::None) {
            // SQLite compares by the declared type's affinity: only a text one keeps the
            // values text (a number stored in a column without it sorts before all text).
            const QString table = tables.value(field.sqlColumn.section(u'.', 0, 0));
            const QString column = field.sqlColumn.section(u'.', 1);
            // Stays false if the column is not found, so an unknown column is treated as not text.
            bool text = false;
            if (probe.exec(
                    QStringLiteral("select type from pragma_table_info('%1') where name = '%2'")
                        .arg(table, column)) &&
                probe.next()) {
                const QString type = probe.value(0).toString().toUpper();
                // INT is ruled out first, as in SQLite's own affinity rules: VARCHAR(40) is text,
                // but a type holding both INT and CHAR has integer affinity.
                text = !type.contains(QStringLiteral("INT")) &&
                       (type.contains(QStringLiteral("CHAR")) ||
                        type.contains(QStringLiteral("CLOB")) ||
                        type.contains(QStringLiteral("TEXT")));
            }
            probe.finish();
            if (!text)
                target.columnsNotText.insert(field.sqlColumn);
        }
        // A table that is unnamed or cannot be queried is skipped and not listed as stale. Limit 0
        // makes SQLite resolve the table without fetching a row.
        for (const QString& searchTable : {field.valuesTable, field.trigramTable}) {
            // The names come from the description, never from outside.
            const bool there =
                !searchTable.isEmpty() &&
                probe.exec(QStringLiteral("select rowid from %1 limit 0").arg(searchTable));
            probe.finish();
            if (!there)
                continue;
            const QString table = tables.value(field.sqlColumn.section(u'.', 0, 0));
            const QString column = field.sqlColumn.section(u'.', 1);
            // The trigger check runs first and spares the sampling when it fails. The last
            // argument picks the form of the lookup: pieces of three letters for the trigram
            // table, the whole value for the values table.
            if (triggersKeepInStep(probe, table, searchTable) &&
                sampledRowsFound(db, table, column, searchTable, searchTable == field.trigramTable))
                target.searchTables.insert(searchTable);
            else
                target.staleSearchTables << searchTable;
        }
    }
    return target;
}
