/*
 * Supplies the fixed data of the two directories, from which the rest of the program takes its
 * columns, SQL fragments, index hints, captions and control names. Two builder functions fill one
 * description each, and the accessor at the end builds both once and hands out const references,
 * so callers share the same objects. Within a description the parts refer to each other by field
 * name and by table alias, and nothing checks these ties when the program starts. The lookup
 * functions turn a field name into a position, and the size function derives a record's bytes from
 * the declared lengths.
 */
#include "DirectoryDescription.h"

const QStringList& matchTypeItems() {
    // A box's item index is used as the MatchType code, so the order here must follow the enum:
    // index 2 is "Содержит..." and MatchType::Contains is 2. Moving an item would make a search
    // run with another comparison than the one shown.
    static const QStringList items{
        QStringLiteral("Начинается с..."),
        QStringLiteral("Не начинается с..."),
        QStringLiteral("Содержит..."),
        QStringLiteral("Не содержит..."),
        QStringLiteral("Точно соответствует..."),
    };
    return items;
}

namespace {

// The aliases a and b tie the SQL parts together: the columns, the from clause, both join orders
// and the join condition must give the same alias to the same table.
DirectoryDescription makePrivate() {
    DirectoryDescription d;
    d.id = DirectoryId::Private;
    d.name = QStringLiteral("Private");
    // This order is the order of the cells in a stored row, so fio is column 0 and phone is column
    // 1. The grid has an order of its own, given by field names below, and there phone comes
    // first.
    d.resultColumns = {
        {QStringLiteral("fio"), QStringLiteral("a.fio"), 20, QStringLiteral("ФИО")},
        {QStringLiteral("phone"), QStringLiteral("a.phone"), 7, QStringLiteral("Телефон")},
        {QStringLiteral("street"), QStringLiteral("b.street"), 20, QStringLiteral("Улица")},
        {QStringLiteral("bldg"), QStringLiteral("a.bldg"), 6, QStringLiteral("Дом")},
        {QStringLiteral("aprt"), QStringLiteral("a.aprt"), 4, QStringLiteral("Кв.")},
    };
    d.gridColumnOrder = {QStringLiteral("phone"), QStringLiteral("fio"), QStringLiteral("street"),
                         QStringLiteral("bldg"), QStringLiteral("aprt")};
    d.fromClause = QStringLiteral("priv_phones a, streets b");
    // The subscribers' table stands first because the first entry also serves searches that no
    // index answers. The streets may lead because the table is small, for instance when an exact
    // street is the only condition that can be looked up.
    d.sqliteJoinOrders = {
        {QStringLiteral("a"), QStringLiteral("priv_phones a cross join streets b"), false},
        {QStringLiteral("b"), QStringLiteral("streets b cross join priv_phones a"), true},
    };
    d.joinCondition = QStringLiteral("a.str_id = b.str_id");
    // The entries are filled by position. The number after the maximum length is the box's tag: 1
    // to 3 here and 4 to 7 in the other directory, with 0 for fields without a box, so a new box
    // needs a tag that neither directory uses. The last two strings name the FTS5 tables and stay
    // empty where the column has none.
    d.conditionFields = {
        {QStringLiteral("phone"), QStringLiteral("a.phone"), true, QStringLiteral("Телефон"),
         QStringLiteral("PrPhoneEdit"), QStringLiteral("PhoneCBox"), 9, 1,
         QStringLiteral("PrivatePhone"), true, RangeIndex::OwnIndex, QString(), QString()},
        {QStringLiteral("street"), QStringLiteral("b.street"), true, QStringLiteral("Улица"),
         QStringLiteral("PrStreetEdit"), QStringLiteral("StreetCBox"), 20, 2,
         QStringLiteral("PrivateStreet"), true, RangeIndex::None, QString(), QString()},
        {QStringLiteral("bldg"), QStringLiteral("a.bldg"), false, QStringLiteral("Дом"),
         QStringLiteral("PrBldgEdit"), QString(), 6, 0, QString(), true,
         RangeIndex::AfterStreetKey, QString(), QString()},
        {QStringLiteral("aprt"), QStringLiteral("a.aprt"), false, QStringLiteral("Кв."),
         QStringLiteral("PrAprtEdit"), QString(), 4, 0, QString(), false,
         RangeIndex::None, QString(), QString()},
        {QStringLiteral("fio"), QStringLiteral("a.fio"), true, QStringLiteral("ФИО"),
         QStringLiteral("PrFIOEdit"), QStringLiteral("SurnameCBox"), 20, 3,
         QStringLiteral("PrivateFIO"), false, RangeIndex::None,
         QStringLiteral("priv_phones_fio_trigrams"),
         QStringLiteral("priv_phones_fio_values")},
    };
    d.faultMessageLead = QStringLiteral(
        "Не удалось сделать запрос из таблицы домашних телефонов.\r\nТекст ошибки:\r\n");
    d.directoryTitle = QStringLiteral("Квартирные телефоны");
    d.callerNameField = QStringLiteral("fio");
    // These names are assigned in the order in which ControlNames declares its members. They are
    // all strings, so two swapped entries would still compile and would bind the wrong controls.
    d.controls = {
        QStringLiteral("TabSheet1"),      QStringLiteral("TabControl1"),
        QStringLiteral("RxDBGrid1"),      QStringLiteral("PrStartSearchButton"),
        QStringLiteral("Button2"),        QStringLiteral("Button5"),
        QStringLiteral("Label15"),        QStringLiteral("Label14"),
        QStringLiteral("Label16"),        QStringLiteral("Panel2"),
        QStringLiteral("Timer1"),         QStringLiteral("PopupMenu1"),
        QStringLiteral("PrSyncCheckBox"), QStringLiteral("PrToggleSyncButton"),
    };
    return d;
}

// Three tables are joined here, and a is the link between the others: str_id leads from it to c
// and abon_id to b. Tables b and c share no key, so each join order below places a before or
// between them.
DirectoryDescription makePlants() {
    DirectoryDescription d;
    d.id = DirectoryId::Plants;
    d.name = QStringLiteral("Plants");
    d.resultColumns = {
        {QStringLiteral("plant"), QStringLiteral("a.plant"), 52, QStringLiteral("Предприятие")},
        {QStringLiteral("street"), QStringLiteral("c.street"), 20, QStringLiteral("Улица")},
        {QStringLiteral("bldg"), QStringLiteral("a.bldg"), 6, QStringLiteral("Дом")},
        {QStringLiteral("sub_name"), QStringLiteral("b.sub_name"), 52,
         QStringLiteral("Подразделение")},
        {QStringLiteral("phone"), QStringLiteral("b.phone"), 7, QStringLiteral("Телефон")},
    };
    d.gridColumnOrder = {QStringLiteral("phone"), QStringLiteral("plant"),
                         QStringLiteral("sub_name"), QStringLiteral("street"),
                         QStringLiteral("bldg")};
    d.fromClause = QStringLiteral("plant_address a, plant_phones b, streets c");
    // The order of the entries is the order of preference. With conditions on both phone and
    // plant, b leads through the phone index; with plant alone, a leads through its trigram or
    // values table; the streets lead only when neither of the others can.
    d.sqliteJoinOrders = {
        {QStringLiteral("b"),
         QStringLiteral("plant_phones b cross join plant_address a cross join streets c"), false},
        {QStringLiteral("a"),
         QStringLiteral("plant_address a cross join plant_phones b cross join streets c"), false},
        {QStringLiteral("c"),
         QStringLiteral("streets c cross join plant_address a cross join plant_phones b"), true},
    };
    d.joinCondition = QStringLiteral("a.str_id = c.str_id and a.abon_id = b.abon_id");
    d.conditionFields = {
        {QStringLiteral("phone"), QStringLiteral("b.phone"), true, QStringLiteral("Телефон"),
         QStringLiteral("PlPhoneEdit"), QStringLiteral("PhoneCBox2"), 6, 4,
         QStringLiteral("PlantsPhone"), true, RangeIndex::OwnIndex, QString(), QString()},
        {QStringLiteral("plant"), QStringLiteral("a.plant"), true, QStringLiteral("Предпр."),
         QStringLiteral("PlNameEdit"), QStringLiteral("NameCBox"), 52, 5,
         QStringLiteral("PlantsName"), false, RangeIndex::None,
         QStringLiteral("plant_address_plant_trigrams"),
         QStringLiteral("plant_address_plant_values")},
        {QStringLiteral("sub_name"), QStringLiteral("b.sub_name"), true, QStringLiteral("Подразд."),
         QStringLiteral("PlSubEdit"), QStringLiteral("SubCBox"), 52, 6, QStringLiteral("PlantsSub"),
         false, RangeIndex::None, QStringLiteral("plant_phones_sub_name_trigrams"),
         QStringLiteral("plant_phones_sub_name_values")},
        {QStringLiteral("street"), QStringLiteral("c.street"), true, QStringLiteral("Улица"),
         QStringLiteral("PlStreetEdit"), QStringLiteral("StreetCBox2"), 20, 7,
         QStringLiteral("PlantsStreet"), true, RangeIndex::None, QString(), QString()},
        {QStringLiteral("bldg"), QStringLiteral("a.bldg"), false, QStringLiteral("Дом"),
         QStringLiteral("PlBldgEdit"), QString(), 6, 0, QString(), true,
         RangeIndex::AfterStreetKey, QString(), QString()},
    };
    d.faultMessageLead = QStringLiteral(
        "Не удалось сделать запрос из таблицы телефонов предприятий.\r\nТекст ошибки:\r\n");
    d.directoryTitle = QStringLiteral("Телефоны предприятий");
    d.callerNameField = QStringLiteral("plant");
    d.controls = {
        QStringLiteral("TabSheet2"),      QStringLiteral("TabControl2"),
        QStringLiteral("RxDBGrid2"),      QStringLiteral("PlStartSearchButton"),
        QStringLiteral("Button4"),        QStringLiteral("Button6"),
        QStringLiteral("Label11"),        QStringLiteral("Label10"),
        QStringLiteral("Label17"),        QStringLiteral("Panel3"),
        QStringLiteral("Timer2"),         QStringLiteral("PopupMenu2"),
        QStringLiteral("PlSyncCheckBox"), QStringLiteral("PlToggleSyncButton"),
    };
    return d;
}

} // namespace

// For Private this gives 20 + 7 + 20 + 6 + 4 = 57 declared bytes plus 5 terminators, 62 in all;
// for Plants 137 + 5 = 142. The sum is an estimate from the schema and does not look at the real
// length of the texts.
int DirectoryDescription::recordSize() const {
    // The record buffer of a fixed-width result: every column holds its declared length
    // plus one byte for the terminator it keeps per field.
    int bytes = 0;
    for (const ResultColumn& column : resultColumns)
        bytes += column.declaredLength + 1;
    return bytes;
}

// The comparison is exact, including case, unlike the name matching in ResultCopy::orderedBy.
// Positions differ between directories: "phone" is 1 in Private and 4 in Plants, so an index must
// not be carried from one to the other.
int DirectoryDescription::resultColumnIndex(const QString& field) const {
    for (int i = 0; i < resultColumns.size(); ++i)
        if (resultColumns[i].field == field)
            return i;
    return -1;
}

// Counts in the order of the conditions, which is not that of the result columns: "phone" is 0
// here in both directories. "aprt" gives 3 in Private and -1 in Plants, so the caller must test
// the result before using it as an index.
int DirectoryDescription::conditionFieldIndex(const QString& field) const {
    for (int i = 0; i < conditionFields.size(); ++i)
        if (conditionFields[i].field == field)
            return i;
    return -1;
}

const DirectoryDescription& directoryDescription(DirectoryId id) {
    // Function-local statics are initialised once even when the GUI and a database thread arrive
    // together, and they live until the program ends, so the returned references may be kept. The
    // first call builds both descriptions, whichever is asked for.
    static const DirectoryDescription privateDirectory = makePrivate();
    static const DirectoryDescription plantsDirectory = makePlants();
    return id == DirectoryId::Private ? privateDirectory : plantsDirectory;
}
