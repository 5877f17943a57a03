/*
 * Builds the same sample directory on SQLite or PostgreSQL from one set of table statements and
 * one list of rows. The two create functions each open a connection of their own under a unique
 * name, fill the database through populate() and, when extra rows are wanted,
 * addBulkSubscribers(), then remove the connection again. Both fillers send their rows through
 * insert(). Failures travel up as error texts, with an empty string for success.
 */
#include "DirectoryFixture.h"

#include "Schema.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace DirectoryFixture {

QStringList schemaStatements() {
    QStringList statements;
    for (const std::string& statement : directorySchema().tableStatements)
        statements << QString::fromStdString(statement);
    return statements;
}

// Values are positional, because insert() names no columns: each list must match its table's
// columns in number and order. The last value of a priv_phones or plant_address row is a streets
// id, and the first value of a plant_phones row is a plant_address id. So ПЕТРОВ И.И. lives on
// street 1, ЛЕНИНА, while the 99 of БЕЗУЛИЦЫН О.О. matches no streets row.
QList<Row> rows() {
    const QString streets = QStringLiteral("streets");
    const QString priv = QStringLiteral("priv_phones");
    const QString address = QStringLiteral("plant_address");
    const QString phones = QStringLiteral("plant_phones");
    return {
        {streets, {1, QStringLiteral("ЛЕНИНА")}},
        {streets, {2, QStringLiteral("О'КОННОРА")}},
        {streets, {3, QStringLiteral("ЁЛОЧНАЯ")}},
        {streets, {4, QStringLiteral("ЕЛЬНИКОВАЯ")}},
        {streets, {5, QStringLiteral("ЖУКОВА")}},
        {streets, {6, QStringLiteral("садовая")}},
        {streets, {7, QStringLiteral("Quay Street")}},
        {streets, {8, QStringLiteral("ПЛОЩАДЬ 100%")}},

        {priv,
         {QStringLiteral("ИВАНОВА М.П."), QStringLiteral("1234567"), QStringLiteral("1"),
          QStringLiteral("12"), 1}},
        {priv,
         {QStringLiteral("ПЕТРОВ И.И."), QStringLiteral("1212121"), QStringLiteral("10"),
          QStringLiteral("120"), 1}},
        {priv,
         {QStringLiteral("СИДОРОВ А.А."), QStringLiteral("3434343"), QStringLiteral("12А"),
          QStringLiteral("5"), 2}},
        {priv,
         {QStringLiteral("О'БРАЙЕН Д."), QStringLiteral("5551234"), QStringLiteral("3/1"),
          QStringLiteral("12"), 2}},
        {priv,
         {QStringLiteral("ЁЖИКОВ П.П."), QStringLiteral("7773412"), QStringLiteral("1"),
          QStringLiteral("1"), 3}},
        {priv,
         {QStringLiteral("ежов с.с."), QStringLiteral("6661200"), QStringLiteral("12"),
          QStringLiteral("12"), 6}},
        {priv,
         {QStringLiteral("ЕГОРОВ В.В."), QStringLiteral("8881212"), QStringLiteral("2"),
          QStringLiteral("4"), 4}},
        {priv,
         {QStringLiteral("ЖУКОВ Г.К."), QStringLiteral("9990000"), QStringLiteral("100"),
          QStringLiteral("7"), 5}},
        {priv,
         {QStringLiteral("Smith J."), QStringLiteral("4440101"), QStringLiteral("5"),
          QStringLiteral("2"), 7}},
        {priv,
         {QStringLiteral("ПРОЦЕНТОВ 50%"), QStringLiteral("2225005"), QStringLiteral("7"),
          QStringLiteral("9"), 8}},
        {priv,
         {QStringLiteral("ПОД_ЧЕРК"), QStringLiteral("2225006"), QStringLiteral("7"),
          QStringLiteral("10"), 8}},
        {priv,
         {QStringLiteral("ПОДЧЕРК А.А."), QStringLiteral("2225007"), QStringLiteral("7"),
          QStringLiteral("11"), 8}},
        {priv,
         {QStringLiteral("БЕЗУЛИЦЫН О.О."), QStringLiteral("1000000"), QStringLiteral("1"),
          QStringLiteral("1"), 99}},

        {address, {1, QStringLiteral("ЗАВОД \"ЗАРЯ\""), QStringLiteral("5"), 1}},
        {address, {2, QStringLiteral("КАФЕ \"У О'ХАРЫ\""), QStringLiteral("12А"), 2}},
        {address, {3, QStringLiteral("ёлка плюс"), QStringLiteral("3/1"), 3}},
        {address, {4, QStringLiteral("БАНК 100%"), QStringLiteral("10"), 1}},
        {phones, {1, QStringLiteral("БУХГАЛТЕРИЯ"), QStringLiteral("123456")}},
        {phones, {1, QStringLiteral("ПРИЁМНАЯ"), QStringLiteral("123457")}},
        {phones, {2, QStringLiteral("ДИРЕКТОР"), QStringLiteral("345678")}},
        {phones, {3, QStringLiteral("отдел кадров"), QStringLiteral("777777")}},
        {phones, {4, QStringLiteral("ОПЕРАЦИОННЫЙ_ЗАЛ"), QStringLiteral("343434")}},
    };
}

namespace {

// Makes one placeholder per value, so a streets row with two values becomes "insert into streets
// values (?,?)". The table name has to be part of the text, as SQL cannot bind identifiers. The
// values are bound, so the apostrophe in О'КОННОРА needs no escaping.
QString insert(QSqlDatabase& database, const Row& row) {
    QStringList marks;
    for (int i = 0; i < row.values.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery query(database);
    if (!query.prepare(
            QStringLiteral("insert into %1 values (%2)").arg(row.table, marks.join(u','))))
        return query.lastError().text();
    for (const QVariant& value : row.values)
        query.addBindValue(value);
    return query.exec() ? QString() : query.lastError().text();
}

} // namespace

// Creates tables, then rows, then indexes, and returns at the first error. A failed table or index
// statement is quoted in front of the driver's message; a failed row gives the message alone.
QString populate(QSqlDatabase& database, Indexes indexes) {
    QSqlQuery query(database);
    auto run = [&query](const QString& statement) {
        return query.exec(statement) ? QString()
                                     : statement + QStringLiteral(": ") + query.lastError().text();
    };
    for (const QString& statement : schemaStatements()) {
        if (const QString error = run(statement); !error.isEmpty())
            return error;
    }
    // One transaction spans all the rows; otherwise SQLite would commit each insert separately,
    // which is much slower.
    database.transaction();
    for (const Row& row : rows()) {
        if (const QString error = insert(database, row); !error.isEmpty())
            return error;
    }
    database.commit();
    // The rows are committed by now, so Missing yields a complete directory that only lacks the
    // indexes.
    if (indexes == Indexes::Missing)
        return {};
    const SchemaDialect dialect = database.driverName() == u"QPSQL" ? SchemaDialect::PostgreSQL
                                                                     : SchemaDialect::SQLite;
    for (const std::string& statement : directorySchema().indexStatementsFor(dialect)) {
        if (const QString error = run(QString::fromStdString(statement)); !error.isEmpty())
            return error;
    }
    return {};
}

// Derives every value from i: 0 gives "МАССОВАЯ 000000", phone 9000000, building 1, apartment 1,
// and 299 gives building 50, apartment 300. At 300 the building and apartment pairs start over.
// Zero padding keeps surnames in numeric order when sorted as text, up to 999999. Numbering starts
// at 0 on each call, so a second call repeats the same subscribers.
QString addBulkSubscribers(QSqlDatabase& database, int count) {
    database.transaction();
    for (int i = 0; i < count; ++i) {
        const Row row{QStringLiteral("priv_phones"),
                      {QStringLiteral("МАССОВАЯ %1").arg(i, 6, 10, QChar(u'0')),
                       QString::number(9000000 + i), QString::number(1 + i % 50),
                       QString::number(1 + i % 300), 1}};
        if (const QString error = insert(database, row); !error.isEmpty())
            return error;
    }
    database.commit();
    return {};
}

// Any earlier file at path is deleted first, so table creation starts from an empty database.
QString createSqliteFile(const QString& path, int bulkSubscribers, Indexes indexes) {
    QFile::remove(path);
    const QString name = QStringLiteral("fixture-") + QUuid::createUuid().toString();
    QString error;
    {
        // The handle lives in its own block because QSqlDatabase::removeDatabase() must run after
        // the last handle to the connection is gone. Each step runs only while error is empty, so
        // the first error is the one returned.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        if (!database.open())
            error = database.lastError().text();
        if (error.isEmpty())
            error = populate(database, indexes);
        if (error.isEmpty() && bulkSubscribers > 0)
            error = addBulkSubscribers(database, bulkSubscribers);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// Works in two stages, since PostgreSQL cannot drop or create the database a session is connected
// to: first through the "postgres" database, then through the new one. With populated false the
// second stage is skipped, and bulkSubscribers and indexes have no effect.
QString createPostgresDatabase(const QString& socketDir, const QString& name, bool populated,
                               int bulkSubscribers, Indexes indexes) {
    const QString connection = QStringLiteral("fixture-") + QUuid::createUuid().toString();
    // Keeps no handle after returning; callers fetch the open connection again by its name. A host
    // name that starts with a slash is taken by libpq as the directory of a Unix socket.
    auto open = [&](const QString& database) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(socketDir);
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(database);
        return db.open() ? QString() : db.lastError().text();
    };
    QString error = open(QStringLiteral("postgres"));
    if (error.isEmpty()) {
        QSqlQuery query(QSqlDatabase::database(connection));
        // The name is spliced in unquoted and PostgreSQL folds it to lower case, while open()
        // passes it as given. It must therefore be a plain lower-case identifier: "TestDb" would
        // be created as testdb and then not found.
        query.exec(QStringLiteral("drop database if exists ") + name);
        if (!query.exec(QStringLiteral("create database ") + name))
            error = query.lastError().text();
    }
    // Frees the connection name for the second stage; the query above has already gone out of
    // scope.
    QSqlDatabase::removeDatabase(connection);
    if (error.isEmpty() && populated) {
        error = open(name);
        if (error.isEmpty()) {
            QSqlDatabase db = QSqlDatabase::database(connection);
            error = populate(db, indexes);
            if (error.isEmpty() && bulkSubscribers > 0)
                error = addBulkSubscribers(db, bulkSubscribers);
        }
        QSqlDatabase::removeDatabase(connection);
    }
    return error;
}

} // namespace DirectoryFixture
