#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Everything that differs between the two directories, so that one implementation of the
// search, the pages and the output serves both. Nothing here is copied per directory.

enum class DirectoryId { Private = 0, Plants = 1 };

// How a text field is compared; the code equals the item index of the match-type boxes.
enum class MatchType : int {
    BeginsWith = 0,
    NotBeginsWith = 1,
    Contains = 2,
    NotContains = 3,
    Exact = 4
};
constexpr int MatchTypeCount = 5;

// The five box items, in code order ("Начинается с...", ...).
const QStringList& matchTypeItems();

// One column of the result, in statement order.
struct ResultColumn {
    QString field;      // field name as the result names it: "fio"
    QString sqlColumn;  // "a.fio"
    int declaredLength; // from the schema; report and clipboard widths derive from it
    QString gridTitle;  // design caption of the grid column: "ФИО"
};

// How an ordered index of the database serves a condition field (docs/schema.sql).
enum class RangeIndex {
    None,
    OwnIndex,      // an index on the column itself: a search may start from it
    AfterStreetKey // the column after str_id in an index: it narrows the rows of a street
};

// One condition field, in the order the statement tests them (also the slot's field order).
struct ConditionField {
    QString field;         // "phone"
    QString sqlColumn;     // "a.phone"
    bool hasMatchType;     // building and apartment are plain patterns
    QString label;         // "Телефон"
    QString editName;      // object name of the edit: "PrPhoneEdit"
    QString boxName;       // object name of the match-type box, empty without one: "PhoneCBox"
    int maxLength;         // characters the operator may type
    int tag;               // index 1..7 of the box in the window's box table, 0 without a box
    QString searchTypeKey; // base of the settings key under [Search Type]: "PrivatePhone"
    bool sharedWithOtherDirectory; // phone, street, building: aligned by the synchronous search

    // The search indexes that serve the field on SQLite (on PostgreSQL the server picks
    // them; see docs/schema.sql).
    RangeIndex rangeIndex;
    QString trigramTable; // FTS5 trigram table over the column, empty without one
    QString valuesTable;  // FTS5 table of the column's whole values, empty without one
};

// SQLite visits the tables in the written order (cross join): the table that leads is read
// first, each further one through the key that joins it.
struct JoinOrder {
    QString leadingAlias; // "a"
    QString fromClause;   // "priv_phones a cross join streets b"
    // Few rows (the streets): reading all of them costs little, so an exact match or a text
    // of three letters or more on them may lead.
    bool smallTable;
};

struct DirectoryDescription {
    DirectoryId id;
    QString name;                          // "Private" / "Plants"
    QList<ResultColumn> resultColumns;     // statement order
    QStringList gridColumnOrder;           // field names in the grid's design column order
    QString fromClause;                    // "priv_phones a, streets b"
    // The orders in which SQLite may visit the tables, the one preferred first. The first
    // entry also serves a search that no index can answer: the table that holds the rows,
    // then the small tables by key. Left to itself the planner walks the few streets and
    // looks up every subscriber through an index, about ten times slower for a search that
    // must test every subscriber anyway. A later entry leads only when a condition on its
    // table can be found through an index (or on a small table) and no earlier one can.
    QList<JoinOrder> sqliteJoinOrders;
    QString joinCondition;                 // text after "where"
    QList<ConditionField> conditionFields; // statement order

    // Texts of the system that differ per directory.
    QString faultMessageLead; // "Не удалось сделать запрос из таблицы ...\r\nТекст ошибки:\r\n"
    QString directoryTitle; // "Квартирные телефоны" / "Телефоны предприятий"
    // The result column that names a found caller (the call journal keeps the first).
    QString callerNameField; // "fio" / "plant"

    // Object names of the directory's controls, as the window's layout names them.
    struct ControlNames {
        QString page, tabControl, grid, searchButton, resetButton, reportButton;
        QString counterLabel, counterCaptionLabel, statusLabel, statusPanel, statusTimer;
        QString popupMenu, syncCheckBox, syncToggleButton;
    } controls;

    // Bytes of one record for the size estimate: the declared lengths of the result columns
    // plus one byte a column (the terminator a fixed-width record buffer keeps per field).
    int recordSize() const;

    // Index into resultColumns / conditionFields by field name, -1 when there is none.
    int resultColumnIndex(const QString& field) const;
    int conditionFieldIndex(const QString& field) const;
};

const DirectoryDescription& directoryDescription(DirectoryId id);
