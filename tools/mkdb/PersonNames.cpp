/*
 * Holds the lists of surnames and first names and puts together a person's surname and initials
 * from them. Surnames are stored in the masculine form only; a woman's is derived from its ending
 * when it is needed. The lists are constant and open to other code as views, while the draws use
 * the caller's SeededRandom, so results repeat for the same starting state and order of calls.
 * Some steps count bytes and rely on upper-case Cyrillic letters of two bytes in UTF-8.
 */
#include "PersonNames.h"

#include "SeededRandom.h"

#include <array>

namespace {

using namespace std::string_view_literals;

// Roughly in order of frequency; makeFio favours the front of the list.
constexpr std::array MaleSurnames = {
    "ИВАНОВ"sv,       "СМИРНОВ"sv,    "КУЗНЕЦОВ"sv,     "ПОПОВ"sv,      "ВАСИЛЬЕВ"sv,
    "ПЕТРОВ"sv,       "СОКОЛОВ"sv,    "МИХАЙЛОВ"sv,     "НОВИКОВ"sv,    "ФЁДОРОВ"sv,
    "МОРОЗОВ"sv,      "ВОЛКОВ"sv,     "АЛЕКСЕЕВ"sv,     "ЛЕБЕДЕВ"sv,    "СЕМЁНОВ"sv,
    "ЕГОРОВ"sv,       "ПАВЛОВ"sv,     "КОЗЛОВ"sv,       "СТЕПАНОВ"sv,   "НИКОЛАЕВ"sv,
    "ОРЛОВ"sv,        "АНДРЕЕВ"sv,    "МАКАРОВ"sv,      "НИКИТИН"sv,    "ЗАХАРОВ"sv,
    "ЗАЙЦЕВ"sv,       "СОЛОВЬЁВ"sv,   "БОРИСОВ"sv,      "ЯКОВЛЕВ"sv,    "ГРИГОРЬЕВ"sv,
    "РОМАНОВ"sv,      "ВОРОБЬЁВ"sv,   "СЕРГЕЕВ"sv,      "КУЗЬМИН"sv,    "ФРОЛОВ"sv,
    "АЛЕКСАНДРОВ"sv,  "ДМИТРИЕВ"sv,   "КОРОЛЁВ"sv,      "ГУСЕВ"sv,      "КИСЕЛЁВ"sv,
    "ИЛЬИН"sv,        "МАКСИМОВ"sv,   "ПОЛЯКОВ"sv,      "СОРОКИН"sv,    "ВИНОГРАДОВ"sv,
    "КОВАЛЁВ"sv,      "БЕЛОВ"sv,      "МЕДВЕДЕВ"sv,     "АНТОНОВ"sv,    "ТАРАСОВ"sv,
    "ЖУКОВ"sv,        "БАРАНОВ"sv,    "ФИЛИППОВ"sv,     "КОМАРОВ"sv,    "ДАВЫДОВ"sv,
    "БЕЛЯЕВ"sv,       "ГЕРАСИМОВ"sv,  "БОГДАНОВ"sv,     "ОСИПОВ"sv,     "СИДОРОВ"sv,
    "МАТВЕЕВ"sv,      "ТИТОВ"sv,      "МАРКОВ"sv,       "МИРОНОВ"sv,    "КРЫЛОВ"sv,
    "КУЛИКОВ"sv,      "КАРПОВ"sv,     "ВЛАСОВ"sv,       "МЕЛЬНИКОВ"sv,  "ДЕНИСОВ"sv,
    "ГАВРИЛОВ"sv,     "ТИХОНОВ"sv,    "КАЗАКОВ"sv,      "АФАНАСЬЕВ"sv,  "ДАНИЛОВ"sv,
    "САВЕЛЬЕВ"sv,     "ТИМОФЕЕВ"sv,   "ФОМИН"sv,        "ЧЕРНОВ"sv,     "АБРАМОВ"sv,
    "МАРТЫНОВ"sv,     "ЕФИМОВ"sv,     "ФЕДОТОВ"sv,      "ЩЕРБАКОВ"sv,   "НАЗАРОВ"sv,
    "КАЛИНИН"sv,      "ИСАЕВ"sv,      "ЧЕРНЫШЁВ"sv,     "БЫКОВ"sv,      "МАСЛОВ"sv,
    "РОДИОНОВ"sv,     "КОНОВАЛОВ"sv,  "ЛАЗАРЕВ"sv,      "ВОРОНИН"sv,    "КЛИМОВ"sv,
    "ФИЛАТОВ"sv,      "ПОНОМАРЁВ"sv,  "ГОЛУБЕВ"sv,      "КУДРЯВЦЕВ"sv,  "ПРОХОРОВ"sv,
    "НАУМОВ"sv,       "ПОТАПОВ"sv,    "ЖУРАВЛЁВ"sv,     "ОВЧИННИКОВ"sv, "ТРОФИМОВ"sv,
    "ЛЕОНОВ"sv,       "СОБОЛЕВ"sv,    "ЕРМАКОВ"sv,      "КОЛЕСНИКОВ"sv, "ГОНЧАРОВ"sv,
    "ЕМЕЛЬЯНОВ"sv,    "НИКИФОРОВ"sv,  "ГРАЧЁВ"sv,       "КОТОВ"sv,      "ГРИШИН"sv,
    "ЕФРЕМОВ"sv,      "АРХИПОВ"sv,    "ГРОМОВ"sv,       "КИРИЛЛОВ"sv,   "МАЛЫШЕВ"sv,
    "ПАНОВ"sv,        "МОИСЕЕВ"sv,    "РУМЯНЦЕВ"sv,     "АКИМОВ"sv,     "КОНДРАТЬЕВ"sv,
    "БИРЮКОВ"sv,      "ГОРБУНОВ"sv,   "АНИСИМОВ"sv,     "ЕРЁМИН"sv,     "ТИХОМИРОВ"sv,
    "ГАЛКИН"sv,       "ЛУКЬЯНОВ"sv,   "МИХЕЕВ"sv,       "СКВОРЦОВ"sv,   "ЮДИН"sv,
    "БЕЛОУСОВ"sv,     "НЕСТЕРОВ"sv,   "СИМОНОВ"sv,      "ПРОКОФЬЕВ"sv,  "ХАРИТОНОВ"sv,
    "КНЯЗЕВ"sv,       "ЦВЕТКОВ"sv,    "ЛЕВИН"sv,        "МИТРОФАНОВ"sv, "ВОРОНЦОВ"sv,
    "ГЛЕБОВ"sv,       "ЩУКИН"sv,      "ЗУЕВ"sv,         "КОНОНОВ"sv,    "ХОХЛОВ"sv,
    "КУДРЯШОВ"sv,     "СЕЛЕЗНЁВ"sv,   "ЛАПИН"sv,        "ЛОГИНОВ"sv,    "ГОРДЕЕВ"sv,
    "КУЛАГИН"sv,      "ЁЛКИН"sv,      "ЗИНОВЬЕВ"sv,     "ПУГАЧЁВ"sv,    "ПЕСКОВ"sv,
    "ТОЛСТОЙ"sv,      "ДОНСКОЙ"sv,    "ЛАНСКОЙ"sv,      "ТРУБЕЦКОЙ"sv,  "БЕЛЫЙ"sv,
    "ВЫСОЦКИЙ"sv,     "КОВАЛЬСКИЙ"sv, "ЗАВАДСКИЙ"sv,    "ЛЕВИЦКИЙ"sv,   "ПОКРОВСКИЙ"sv,
    "ВОЗНЕСЕНСКИЙ"sv, "ЯНОВСКИЙ"sv,   "БЕРЕЗОВСКИЙ"sv,  "ДУБРОВСКИЙ"sv, "ОСТРОВСКИЙ"sv,
    "ШЕВЧЕНКО"sv,     "КОВАЛЕНКО"sv,  "БОНДАРЕНКО"sv,   "ТКАЧЕНКО"sv,   "КРАВЧЕНКО"sv,
    "ЛИТВИНЕНКО"sv,   "МАРЧЕНКО"sv,   "САВЧЕНКО"sv,     "ПОЛИЩУК"sv,    "КРАВЧУК"sv,
    "ТКАЧУК"sv,       "МЕЛЬНИК"sv,    "КОВАЛЬ"sv,       "БОНДАРЬ"sv,    "ГОНЧАР"sv,
    "ЧЕРНЫХ"sv,       "СЕДЫХ"sv,      "КРУГЛЫХ"sv,      "БЕЛЫХ"sv,      "ДОЛГИХ"sv,
    "ШИРОКИХ"sv,      "ДУРНОВО"sv,    "ГАРИПОВ"sv,      "ХАБИБУЛЛИН"sv, "САФИН"sv,
    "ГАЙНУТДИНОВ"sv,  "АХМЕТОВ"sv,    "ШАРАФУТДИНОВ"sv, "ВАЛИЕВ"sv,     "ЮСУПОВ"sv,
    "КАРИМОВ"sv,      "АЛИЕВ"sv,      "ГАСАНОВ"sv,      "ОГАНЕСЯН"sv,   "ПЕТРОСЯН"sv,
    "АКОПЯН"sv,       "ГЕВОРКЯН"sv,   "БЕРИДЗЕ"sv,      "ГЕЛАШВИЛИ"sv,  "ЦЫБУЛЬСКИЙ"sv,
    "ШМИДТ"sv,        "ВЕБЕР"sv,      "ФИШЕР"sv,        "РИХТЕР"sv,     "КЛЕЙН"sv,
    "МЮЛЛЕР"sv,       "ГОФМАН"sv,     "ШУЛЬЦ"sv,        "ЛЁВКИН"sv,     "ЁРШИКОВ"sv,
    "МЕНЬШОВ"sv,      "ПЕРШИН"sv,     "ЖДАНОВ"sv,       "ЩЕГЛОВ"sv,     "ЧЕРКАСОВ"sv,
    "ЧИСТЯКОВ"sv,     "ШУБИН"sv,      "ЛЫСЕНКО"sv,      "ДЕМЬЯНЕНКО"sv, "ЗЫРЯНОВ"sv,
};

// Used for two things: the first name of a man, and the father's name behind the patronymic of men
// and women alike.
constexpr std::array MaleFirstNames = {
    "АЛЕКСАНДР"sv,  "СЕРГЕЙ"sv,  "ВЛАДИМИР"sv, "АЛЕКСЕЙ"sv, "НИКОЛАЙ"sv, "ИВАН"sv,
    "АНДРЕЙ"sv,     "МИХАИЛ"sv,  "ДМИТРИЙ"sv,  "ВИКТОР"sv,  "ЮРИЙ"sv,    "ВАСИЛИЙ"sv,
    "АНАТОЛИЙ"sv,   "ПЁТР"sv,    "ГЕННАДИЙ"sv, "ВАЛЕРИЙ"sv, "ЕВГЕНИЙ"sv, "ОЛЕГ"sv,
    "ИГОРЬ"sv,      "БОРИС"sv,   "ГРИГОРИЙ"sv, "ФЁДОР"sv,   "СЕМЁН"sv,   "ЛЕОНИД"sv,
    "КОНСТАНТИН"sv, "ПАВЕЛ"sv,   "РОМАН"sv,    "ЯКОВ"sv,    "ТИМУР"sv,   "ЭДУАРД"sv,
    "ЗАХАР"sv,      "АРКАДИЙ"sv, "ОСИП"sv,     "УСТИН"sv,   "ХАРИТОН"sv,
};

constexpr std::array FemaleFirstNames = {
    "ЕЛЕНА"sv,  "ТАТЬЯНА"sv, "НАТАЛЬЯ"sv, "ОЛЬГА"sv,     "ИРИНА"sv,     "СВЕТЛАНА"sv,
    "МАРИЯ"sv,  "АННА"sv,    "ГАЛИНА"sv,  "ЛЮДМИЛА"sv,   "ВАЛЕНТИНА"sv, "НИНА"sv,
    "ЛЮБОВЬ"sv, "ВЕРА"sv,    "НАДЕЖДА"sv, "ЕКАТЕРИНА"sv, "ЮЛИЯ"sv,      "ЗОЯ"sv,
    "РАИСА"sv,  "КСЕНИЯ"sv,  "ДАРЬЯ"sv,   "ФАИНА"sv,     "ЭЛЬВИРА"sv,   "УЛЬЯНА"sv,
    "ЯНА"sv,    "ПОЛИНА"sv,  "АЛЛА"sv,    "ЖАННА"sv,     "ВИКТОРИЯ"sv,  "БЕЛЛА"sv,
};

// Common names come first and are drawn more often: the first third of a list takes
// about half of the draws.
template <std::size_t N>
std::string_view pickFavouringFront(SeededRandom& random,
                                    const std::array<std::string_view, N>& names) {
    // Half of the calls choose from the first third only, rounded up so that it is not empty even
    // for a single name. The other half choose from the whole list, front included. With the 30
    // female names, each of the first 10 gets 1/20 + 1/60, or 1/15, and each of the rest 1/60:
    // four times less.
    if (random.percent(50))
        return names[random.below((N + 2) / 3)];
    return names[random.below(N)];
}

// Returns a string of two bytes, not one char. A name in Latin letters would give its first two
// letters, and an empty name gives an empty string.
std::string firstLetter(std::string_view name) {
    // Every name starts with a two-byte Cyrillic letter in UTF-8.
    return std::string(name.substr(0, 2));
}

} // namespace

// The view points at a constant with static lifetime, so it stays valid for the whole run and
// callers need not copy the names.
std::span<const std::string_view> maleSurnames() {
    return MaleSurnames;
}
std::span<const std::string_view> maleFirstNames() {
    return MaleFirstNames;
}
std::span<const std::string_view> femaleFirstNames() {
    return FemaleFirstNames;
}

// Works on endings alone and knows no exceptions, so a new surname has to be checked against both
// groups below. An empty string comes back empty.
std::string feminineSurname(std::string_view maleSurname) {
    std::string surname(maleSurname);
    // These endings take an added А, which makes the surname one letter longer: ШАРАФУТДИНОВ grows
    // from 12 letters to 13. With the five characters of " И.О." that is 18 of the 20 in fio. A
    // masculine surname of 15 letters with such an ending would reach 21.
    for (const std::string_view ending : {"ОВ"sv, "ЕВ"sv, "ЁВ"sv, "ИН"sv, "ЫН"sv})
        if (surname.ends_with(ending))
            return surname + "А";
    // Whichever ending matches, only its last two letters go, which is 2 * 2 bytes: ВЫСОЦКИЙ loses
    // ИЙ and ТОЛСТОЙ loses ОЙ before АЯ is added. The length stays the same. СКИЙ and ЦКИЙ are
    // spelled out in full, so a surname with another letter before КИЙ is left unchanged.
    for (const std::string_view ending : {"СКИЙ"sv, "ЦКИЙ"sv, "ОЙ"sv, "ЫЙ"sv})
        if (surname.ends_with(ending))
            return surname.substr(0, surname.size() - 2 * 2) + "АЯ";
    // No ending matched, as with ШМИДТ, ПОЛИЩУК or ПЕТРОСЯН: one form serves both sexes.
    return surname;
}

std::string makeFio(SeededRandom& random) {
    // Drawn once and used twice below, so that the first name and the form of the surname agree.
    // The draws stand in separate statements, which fixes their order; as operands of one +
    // expression they could be evaluated in another order and give other names for the same seed.
    const bool woman = random.percent(54);
    const std::string_view surname = pickFavouringFront(random, MaleSurnames);
    const std::string_view firstName = woman ? pickFavouringFront(random, FemaleFirstNames)
                                             : pickFavouringFront(random, MaleFirstNames);
    // The father's name needs no feminine form, because only its initial is used and that is the
    // same in both patronymics.
    const std::string_view fatherName = pickFavouringFront(random, MaleFirstNames);
    // A woman drawn with ПЕТРОВ, АННА and ИВАН becomes "ПЕТРОВА А.И.".
    std::string fio = woman ? feminineSurname(surname) : std::string(surname);
    fio += ' ';
    fio += firstLetter(firstName);
    fio += '.';
    fio += firstLetter(fatherName);
    fio += '.';
    return fio;
}
