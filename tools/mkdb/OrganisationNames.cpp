/*
 * Makes up an organisation from fixed word lists. A weighted draw picks a kind, whose templates
 * give the name and whose department list labels the telephone numbers; a kind without templates
 * is named after a person by makeFio instead. The draws all come from the SeededRandom passed in
 * and move it on, so the same starting state gives the same organisation only while the order of
 * draws, the lists and the weights stay as they are.
 */
#include "OrganisationNames.h"

#include "PersonNames.h"
#include "SeededRandom.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// In the name templates "#" stands for a number and "@" for a trade name.
constexpr std::array CompanyTemplates = {
    "ООО \"@\""sv,  "ООО \"@\""sv,   "ООО \"@\""sv,      "ООО \"@\""sv,     "ЗАО \"@\""sv,
    "ОАО \"@\""sv,  "АО \"@\""sv,    "ПАО \"@\""sv,      "НПО \"@\""sv,     "ТОО \"@\""sv,
    "АООТ \"@\""sv, "ЗАВОД \"@\""sv, "КОМБИНАТ \"@\""sv, "ФАБРИКА \"@\""sv, "КООПЕРАТИВ \"@\""sv,
};

constexpr std::array SchoolTemplates = {
    "ШКОЛА № #"sv,
    "СРЕДНЯЯ ШКОЛА № #"sv,
    "МБОУ СОШ № #"sv,
    "ГИМНАЗИЯ № #"sv,
    "ЛИЦЕЙ № #"sv,
    "ДЕТСКАЯ МУЗЫКАЛЬНАЯ ШКОЛА № #"sv,
    "ДЕТСКО-ЮНОШЕСКАЯ СПОРТИВНАЯ ШКОЛА № #"sv,
    "ПРОФЕССИОНАЛЬНОЕ УЧИЛИЩЕ № #"sv,
    "ШКОЛА-ИНТЕРНАТ № #"sv,
    "ВЕЧЕРНЯЯ ШКОЛА № #"sv,
};

// The second template holds both marks, so it costs a number draw and then a trade name draw; the
// others need one or the other.
constexpr std::array KindergartenTemplates = {
    "ДЕТСКИЙ САД № #"sv,
    "ДЕТСКИЙ САД № # \"@\""sv,
    "ДЕТСКИЙ САД \"@\""sv,
    "ЯСЛИ-САД № #"sv,
};

// АПТЕКА № # is listed twice and so takes two of the thirteen slots in the draw. Templates without
// a mark come out word for word.
constexpr std::array MedicalTemplates = {
    "ГОРОДСКАЯ ПОЛИКЛИНИКА № #"sv,
    "ГОРОДСКАЯ БОЛЬНИЦА № #"sv,
    "ДЕТСКАЯ ПОЛИКЛИНИКА № #"sv,
    "СТОМАТОЛОГИЧЕСКАЯ ПОЛИКЛИНИКА № #"sv,
    "РОДИЛЬНЫЙ ДОМ № #"sv,
    "АПТЕКА № #"sv,
    "АПТЕКА № #"sv,
    "АПТЕКА \"@\""sv,
    "ЖЕНСКАЯ КОНСУЛЬТАЦИЯ № #"sv,
    "ФЕЛЬДШЕРСКО-АКУШЕРСКИЙ ПУНКТ № #"sv,
    "СТАНЦИЯ СКОРОЙ МЕДИЦИНСКОЙ ПОМОЩИ"sv,
    "ВЕТЕРИНАРНАЯ ЛЕЧЕБНИЦА"sv,
    "МЕДИЦИНСКИЙ ЦЕНТР \"@\""sv,
};

constexpr std::array MunicipalTemplates = {
    "МУП ВОДОКАНАЛ"sv,
    "МУП ГОРЭЛЕКТРОСЕТЬ"sv,
    "МУП \"ТЕПЛОСЕТЬ\""sv,
    "МУП ГОРЭЛЕКТРОТРАНС"sv,
    "МУП \"ГОРОДСКОЙ РЫНОК\""sv,
    "МУП \"РИТУАЛЬНЫЕ УСЛУГИ\""sv,
    "МУП \"ЗЕЛЁНОЕ ХОЗЯЙСТВО\""sv,
    "МУП ЖИЛИЩНО-КОММУНАЛЬНОЕ ХОЗЯЙСТВО"sv,
    "АДМИНИСТРАЦИЯ ГОРОДА"sv,
    "АДМИНИСТРАЦИЯ ЛЕНИНСКОГО РАЙОНА"sv,
    "АДМИНИСТРАЦИЯ ЗАРЕЧНОГО РАЙОНА"sv,
    "ГОРОДСКОЙ СУД"sv,
    "ПРОКУРАТУРА ГОРОДА"sv,
    "ОТДЕЛ ПОЛИЦИИ № #"sv,
    "ПОЖАРНАЯ ЧАСТЬ № #"sv,
    "ВОЕННЫЙ КОМИССАРИАТ"sv,
    "ОТДЕЛ ЗАГС"sv,
    "НАЛОГОВАЯ ИНСПЕКЦИЯ"sv,
    "УПРАВЛЕНИЕ ПЕНСИОННОГО ФОНДА"sv,
    "ОТДЕЛЕНИЕ ПОЧТОВОЙ СВЯЗИ № #"sv,
    "ЖЭУ № #"sv,
    "УПРАВЛЯЮЩАЯ КОМПАНИЯ \"@\""sv,
    "ТСЖ \"@\""sv,
    "ГОРГАЗ"sv,
    "БИБЛИОТЕКА № #"sv,
    "ДОМ КУЛЬТУРЫ \"@\""sv,
    "КИНОТЕАТР \"@\""sv,
    "СТАДИОН \"@\""sv,
    "АВТОВОКЗАЛ"sv,
    "ЖЕЛЕЗНОДОРОЖНЫЙ ВОКЗАЛ"sv,
    "БАНЯ № #"sv,
    "ГОРОДСКОЙ МУЗЕЙ"sv,
    "ТЕАТР ДРАМЫ"sv,
};

constexpr std::array ShopTemplates = {
    "МАГАЗИН \"@\""sv,
    "МАГАЗИН № #"sv,
    "КАФЕ \"@\""sv,
    "РЕСТОРАН \"@\""sv,
    "СТОЛОВАЯ № #"sv,
    "ПАРИКМАХЕРСКАЯ \"@\""sv,
    "САЛОН КРАСОТЫ \"@\""sv,
    "АВТОСЕРВИС \"@\""sv,
    "ГОСТИНИЦА \"@\""sv,
    "УНИВЕРМАГ \"@\""sv,
    "СУПЕРМАРКЕТ \"@\""sv,
    "БУЛОЧНАЯ № #"sv,
    "ХИМЧИСТКА \"@\""sv,
    "АТЕЛЬЕ \"@\""sv,
    "ФОТОСАЛОН \"@\""sv,
    "КНИЖНЫЙ МАГАЗИН \"@\""sv,
    "ЦВЕТЫ"sv,
    "РЕМОНТ ОБУВИ"sv,
    "ТАКСИ \"@\""sv,
    "БАНК \"@\""sv,
    "НОТАРИАЛЬНАЯ КОНТОРА"sv,
};

// The limit of 52 characters for a name is kept by the lengths in the lists alone. The longest
// case is УПРАВЛЯЮЩАЯ КОМПАНИЯ "@": 23 characters without the mark, 14 for СЕЛЬХОЗТЕХНИКА and 7
// for -СЕРВИС make 44. Work this sum out again before adding a longer entry.
constexpr std::array TradeNames = {
    "РОМАШКА"sv,     "ВОСТОК"sv,        "ЗАРЯ"sv,          "РАССВЕТ"sv,      "МЕРИДИАН"sv,
    "ГОРИЗОНТ"sv,    "ПРОГРЕСС"sv,      "СТРОЙМАШ"sv,      "ТЕХНОСЕРВИС"sv,  "АГРОПРОМ"sv,
    "ЭНЕРГИЯ"sv,     "СИГМА"sv,         "АЛЬФА"sv,         "ДЕЛЬТА"sv,       "ОМЕГА"sv,
    "ВЕКТОР"sv,      "ИМПУЛЬС"sv,       "ЗВЕЗДА"sv,        "ЗВЁЗДОЧКА"sv,    "ЁЛОЧКА"sv,
    "ЛЁН"sv,         "ВОЛНА"sv,         "РУСЬ"sv,          "СЛАВЯНКА"sv,     "ВИКТОРИЯ"sv,
    "ФЕНИКС"sv,      "КРИСТАЛЛ"sv,      "РУБИН"sv,         "ИЗУМРУД"sv,      "АЛМАЗ"sv,
    "ЯНТАРЬ"sv,      "СПУТНИК"sv,       "КОМЕТА"sv,        "ОРБИТА"sv,       "ЗЕНИТ"sv,
    "САТУРН"sv,      "ЮПИТЕР"sv,        "АТЛАНТ"sv,        "ТИТАН"sv,        "ГРАНИТ"sv,
    "МОНОЛИТ"sv,     "КАСКАД"sv,        "ПРИМА"sv,         "ЭЛЕКТРОН"sv,     "ПРОТОН"sv,
    "КВАНТ"sv,       "ИНТЕРСТРОЙ"sv,    "ГОРСТРОЙ"sv,      "ЖИЛСТРОЙ"sv,     "СЕЛЬХОЗТЕХНИКА"sv,
    "ХЛЕБОЗАВОД"sv,  "МОЛОКОЗАВОД"sv,   "МЯСОКОМБИНАТ"sv,  "ГОРТОП"sv,       "АВТОТРАНС"sv,
    "СПЕЦМОНТАЖ"sv,  "ЭЛЕКТРОМОНТАЖ"sv, "СТРОЙДЕТАЛЬ"sv,   "ЛЕСПРОМХОЗ"sv,   "ТЕКСТИЛЬЩИК"sv,
    "ШВЕЙНИК"sv,     "УЮТ"sv,           "КОМФОРТ"sv,       "ДОМОСТРОЙ"sv,    "ЗОЛОТОЙ КЛЮЧИК"sv,
    "СИНЯЯ ПТИЦА"sv, "БЕЛЫЙ ЛЕБЕДЬ"sv,  "ЗЕЛЁНЫЙ ГОРОД"sv, "ТЁПЛЫЙ ДОМ"sv,   "СВЕТЛЫЙ ПУТЬ"sv,
    "НОВЫЙ ВЕК"sv,   "ТРИ МЕДВЕДЯ"sv,   "ПЧЁЛКА"sv,        "ЁЖИК"sv,         "БЕРЁЗКА"sv,
    "РУЧЕЁК"sv,      "ЛАКОМКА"sv,       "КАЛИНКА"sv,       "АЛЁНУШКА"sv,     "СНЕЖОК"sv,
    "МЕТЕЛИЦА"sv,    "ОГОНЁК"sv,        "ЛУЧ"sv,           "ЭКСПРЕСС"sv,     "ДИАЛОГ"sv,
    "ПАРТНЁР"sv,     "СОЮЗ"sv,          "КОНСАЛТ"sv,       "ФИНАНС-ГРУПП"sv, "МЕДТЕХНИКА"sv,
    "ОПТИКА"sv,      "ВОЯЖ"sv,          "КУРЬЕР"sv,        "ГАРАНТ"sv,       "ЩИТ"sv,
    "ДОЗОР"sv,       "О'КЕЙ"sv,         "Л'ЭТУАЛЬ"sv,      "СОЛНЫШКО"sv,     "РОДНИЧОК"sv,
    "ТЕРЕМОК"sv,     "КОЛОКОЛЬЧИК"sv,   "РАДУГА"sv,        "СКАЗКА"sv,       "ЯГОДКА"sv,
    "ЛАСТОЧКА"sv,    "ЧЕБУРАШКА"sv,     "ДЮЙМОВОЧКА"sv,    "СВЕТЛЯЧОК"sv,    "РЯБИНУШКА"sv,
};

// Each ending brings its own hyphen or space, because tradeName appends it with nothing in
// between.
constexpr std::array TradeNameEndings = {
    "-СЕРВИС"sv, "-ТРЕЙД"sv, "-СТРОЙ"sv,  " ПЛЮС"sv,  "-АВТО"sv,
    "-ТРАНС"sv,  "-М"sv,     "-ИНВЕСТ"sv, "-ЦЕНТР"sv, "-ЮГ"sv,
};

constexpr std::array GeneralDepartments = {
    "БУХГАЛТЕРИЯ"sv,
    "ПРИЁМНАЯ"sv,
    "ОТДЕЛ КАДРОВ"sv,
    "ДИРЕКТОР"sv,
    "ДИСПЕТЧЕРСКАЯ"sv,
    "ГЛАВНЫЙ ИНЖЕНЕР"sv,
    "ОТДЕЛ СНАБЖЕНИЯ"sv,
    "ОХРАНА"sv,
    "ВАХТА"sv,
    "ФАКС"sv,
    "ЮРИСКОНСУЛЬТ"sv,
    "ОТДЕЛ ПРОДАЖ"sv,
    "СКЛАД"sv,
    "ПЛАНОВО-ЭКОНОМИЧЕСКИЙ ОТДЕЛ"sv,
    "ГЛАВНЫЙ БУХГАЛТЕР"sv,
    "ЗАМЕСТИТЕЛЬ ДИРЕКТОРА"sv,
    "ОТДЕЛ ТЕХНИЧЕСКОГО КОНТРОЛЯ"sv,
    "ПРОИЗВОДСТВЕННЫЙ ОТДЕЛ"sv,
    "КАНЦЕЛЯРИЯ"sv,
    "ПРОФКОМ"sv,
    "МЕДПУНКТ"sv,
    "ГАРАЖ"sv,
    "ОТДЕЛ ГЛАВНОГО МЕХАНИКА"sv,
    "ЛАБОРАТОРИЯ"sv,
    "ОТДЕЛ СБЫТА"sv,
};

constexpr std::array SchoolDepartments = {
    "ДИРЕКТОР"sv,   "ЗАВУЧ"sv,    "УЧИТЕЛЬСКАЯ"sv, "ВАХТА"sv,    "БУХГАЛТЕРИЯ"sv,
    "МЕДКАБИНЕТ"sv, "СТОЛОВАЯ"sv, "БИБЛИОТЕКА"sv,  "ПРИЁМНАЯ"sv,
};

constexpr std::array KindergartenDepartments = {
    "ЗАВЕДУЮЩАЯ"sv, "МЕТОДИСТ"sv, "МЕДСЕСТРА"sv, "ПИЩЕБЛОК"sv, "БУХГАЛТЕРИЯ"sv, "ВАХТА"sv,
};

constexpr std::array MedicalDepartments = {
    "РЕГИСТРАТУРА"sv,
    "ГЛАВНЫЙ ВРАЧ"sv,
    "ПРИЁМНОЕ ОТДЕЛЕНИЕ"sv,
    "ХИРУРГИЧЕСКОЕ ОТДЕЛЕНИЕ"sv,
    "ТЕРАПЕВТИЧЕСКОЕ ОТДЕЛЕНИЕ"sv,
    "ДЕТСКОЕ ОТДЕЛЕНИЕ"sv,
    "ЛАБОРАТОРИЯ"sv,
    "РЕНТГЕНКАБИНЕТ"sv,
    "СПРАВОЧНАЯ"sv,
    "ВЫЗОВ ВРАЧА НА ДОМ"sv,
    "БУХГАЛТЕРИЯ"sv,
    "ОТДЕЛ КАДРОВ"sv,
    "ПРИЁМНАЯ"sv,
};

constexpr std::array MunicipalDepartments = {
    "ПРИЁМНАЯ"sv,          "ДИСПЕТЧЕРСКАЯ"sv, "АВАРИЙНАЯ СЛУЖБА"sv, "АБОНЕНТСКИЙ ОТДЕЛ"sv,
    "БУХГАЛТЕРИЯ"sv,       "ОТДЕЛ КАДРОВ"sv,  "ДЕЖУРНАЯ ЧАСТЬ"sv,   "КАНЦЕЛЯРИЯ"sv,
    "ЮРИДИЧЕСКИЙ ОТДЕЛ"sv, "ОБЩИЙ ОТДЕЛ"sv,   "ПРИЁМ ГРАЖДАН"sv,
};

constexpr std::array ShopDepartments = {
    "ДИРЕКТОР"sv,       "АДМИНИСТРАТОР"sv, "КАССА"sv,     "БУХГАЛТЕРИЯ"sv,
    "ЗАКАЗ СТОЛИКОВ"sv, "СКЛАД"sv,         "ТОВАРОВЕД"sv, "ПРИЁМ ЗАКАЗОВ"sv,
};

// With four entries this list is shorter than the largest count of numbers, five. If the first
// number has a department too, the fifth has to repeat one, which departments() lets through once
// its tries run out.
constexpr std::array SoleTraderDepartments = {"ФАКС"sv, "МАГАЗИН"sv, "СКЛАД"sv, "МАСТЕРСКАЯ"sv};

// The spans only view the lists above, which live as long as the program, so no names are copied
// into a kind.
struct OrganisationKind {
    unsigned weight;
    std::span<const std::string_view> templates; // empty: a sole trader, "ИП" and a fio
    std::span<const std::string_view> departments;
};

// The weights add up to 100, so each reads as a percentage: 30 in 100 organisations are companies
// and 8 are sole traders. Raising one weight lowers the share of the other kinds.
const std::array<OrganisationKind, 7> Kinds = {{
    {30, CompanyTemplates, GeneralDepartments},
    {8, {}, SoleTraderDepartments},
    {10, SchoolTemplates, SchoolDepartments},
    {7, KindergartenTemplates, KindergartenDepartments},
    {12, MedicalTemplates, MedicalDepartments},
    {13, MunicipalTemplates, MunicipalDepartments},
    {20, ShopTemplates, ShopDepartments},
}};

// How many numbers an organisation has, from one to five: three on average.
constexpr std::array<unsigned, 5> PhoneCountWeights = {15, 20, 30, 20, 15};

// About one name in seven gets an ending: ВОСТОК may become ВОСТОК-СЕРВИС. The ending is drawn
// only when it is wanted, so calls differ in how many draws they use.
std::string tradeName(SeededRandom& random) {
    std::string name(random.pick(std::span<const std::string_view>(TradeNames)));
    if (random.percent(15))
        name += random.pick(std::span<const std::string_view>(TradeNameEndings));
    return name;
}

// Low numbers are favoured. The wide range includes the low one, so about 68 in 100 results are 30
// or less: 60 from the first branch and 40 × 30/150 = 8 from the second.
int institutionNumber(SeededRandom& random) {
    return random.percent(60) ? random.between(1, 30) : random.between(1, 150);
}

std::string nameFromTemplate(SeededRandom& random, std::string_view pattern) {
    std::string name;
    // The loop goes byte by byte, although a Cyrillic letter takes two bytes. In UTF-8 no byte of
    // a longer character equals an ASCII one, so "#" and "@" cannot turn up inside a letter.
    // Inserted text is not scanned again.
    for (const char c : pattern) {
        if (c == '#')
            name += std::to_string(institutionNumber(random));
        else if (c == '@')
            name += tradeName(random);
        else
            name += c;
    }
    return name;
}

// The result has one entry for each telephone number and is never empty, as the first entry goes
// in before the loop whatever the count.
std::vector<std::string> departments(SeededRandom& random,
                                     std::span<const std::string_view> choices) {
    // The draw gives an index from 0 to 4, hence the + 1: index 2, the most likely, means three
    // numbers.
    const std::size_t count = random.weighted(PhoneCountWeights) + 1;
    std::vector<std::string> result;
    // Most organisations list their main number first, without a department.
    result.emplace_back(random.percent(65) ? std::string_view{} : random.pick(choices));
    while (result.size() < count) {
        std::string department(random.pick(choices));
        // A department already listed is drawn again, at most eight times. The bound matters for
        // short lists: when every choice is in use, an unbounded search would never end. An empty
        // first entry equals no choice, so it blocks none.
        for (int attempt = 0;
             attempt < 8 && std::find(result.begin(), result.end(), department) != result.end();
             ++attempt)
            department = random.pick(choices);
        // The last draw goes in even if it is still a repeat, so the list reaches its count in
        // every case.
        result.push_back(std::move(department));
    }
    return result;
}

} // namespace

Organisation makeOrganisation(SeededRandom& random) {
    // The array takes its size and order from Kinds, so the index drawn from the weights is also
    // the index of the kind. A kind added to Kinds needs no change here.
    std::array<unsigned, Kinds.size()> weights{};
    std::transform(Kinds.begin(), Kinds.end(), weights.begin(),
                   [](const OrganisationKind& kind) { return kind.weight; });
    const OrganisationKind& kind = Kinds[random.weighted(weights)];

    Organisation organisation;
    // Empty templates must be tested before the pick, since there would be nothing to pick from.
    // The name is drawn before the departments; swapping the two would change the output for a
    // given seed.
    organisation.name = kind.templates.empty()
                            ? "ИП " + makeFio(random)
                            : nameFromTemplate(random, random.pick(kind.templates));
    organisation.departments = departments(random, kind.departments);
    return organisation;
}
