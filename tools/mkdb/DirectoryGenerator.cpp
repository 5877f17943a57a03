/*
 * Makes up a directory from a seed and a size and writes it table by table: streets, subscribers,
 * organisations' addresses, organisations' numbers. Street choice, phone numbers, subscribers and
 * organisations each have a seed derived from the one given. Organisations are kept in memory
 * while their addresses are written, because their departments fill the next table under the same
 * keys. The writer takes one table at a time, and finishDirectory follows the last.
 */
#include "DirectoryGenerator.h"

#include "Addresses.h"
#include "DirectoryWriter.h"
#include "OrganisationNames.h"
#include "PersonNames.h"
#include "PhonePlan.h"
#include "SeededRandom.h"
#include "StreetNames.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace {

// Independent streams, so that each part of the directory stays the same when only
// another part's size changes.
enum Stream : std::uint64_t { StreetStream = 1, SubscriberStream, OrganisationStream, PhoneStream };

// Must be no less than the departments one organisation can have, since the phone plan is sized by
// it before any organisation exists.
constexpr std::uint64_t MostPhonesPerOrganisation = 5;

// The layout must be that of the table begun last, or the row is checked against the wrong
// columns.
template <std::size_t N>
void addCheckedRow(DirectoryWriter& writer, const TableLayout& table,
                   const std::array<FieldValue, N>& row) {
    checkRow(table, row);
    writer.addRow(row);
}

// Keys run from 1 to streets.size() without gaps, because the street chooser is told just the
// count.
void writeStreets(DirectoryWriter& writer, std::span<const std::string_view> streets) {
    writer.beginTable(streetsLayout());
    for (std::size_t i = 0; i < streets.size(); ++i)
        addCheckedRow(writer, streetsLayout(),
                      std::array<FieldValue, 2>{static_cast<std::int64_t>(i + 1), streets[i]});
    writer.endTable();
}

struct Organisations {
    std::vector<std::int64_t> abonIds;
    std::vector<Organisation> entries;
};

// Up to DefaultDigits the limit stays as it is; one digit more turns 5000000 into 50000000.
std::uint64_t timesTenPer(std::uint64_t most, int phoneDigits) {
    for (int digits = PhonePlan::DefaultDigits; digits < phoneDigits; ++digits)
        most *= 10;
    return most;
}

} // namespace

std::uint64_t mostSubscribers(int phoneDigits) {
    return timesTenPer(MostSubscribers, phoneDigits);
}

std::uint64_t mostOrganisations(int phoneDigits) {
    return timesTenPer(MostOrganisations, phoneDigits);
}

DirectoryCounts buildDirectory(const DirectorySize& size, DirectoryWriter& writer) {
    // Tested before the writer is touched, so a refused size leaves the target as it was.
    if (size.subscribers > mostSubscribers(size.phoneDigits) ||
        size.organisations > mostOrganisations(size.phoneDigits))
        throw std::invalid_argument("directory too large");
    const TableLayout subscribersLayout = withPhoneLength(privPhonesLayout(), size.phoneDigits);
    const TableLayout numbersLayout = withPhoneLength(plantPhonesLayout(), size.phoneDigits);

    const std::span<const std::string_view> streets = streetNames();
    const int streetCount = static_cast<int>(streets.size());
    const StreetChooser streetChooser(deriveSeed(size.seed, StreetStream), streetCount);
    // Room for the worst case: 1000 subscribers and 100 organisations reserve 1500 numbers, though
    // departments may use fewer.
    const PhonePlan phonePlan(deriveSeed(size.seed, PhoneStream),
                              size.subscribers + size.organisations * MostPhonesPerOrganisation,
                              size.phoneDigits);
    // Runs on from the subscribers into the departments, so no index is asked of the plan twice.
    std::uint64_t nextPhone = 0;

    DirectoryCounts counts;
    createDirectoryTables(writer, size.phoneDigits);

    writeStreets(writer, streets);
    counts.streets = streets.size();

    SeededRandom subscriberRandom(deriveSeed(size.seed, SubscriberStream));
    writer.beginTable(subscribersLayout);
    for (std::uint64_t i = 0; i < size.subscribers; ++i) {
        // The order of these draws is part of the result: swapping two of them changes the rows
        // that a seed gives.
        const std::string fio = makeFio(subscriberRandom);
        const std::string phone = phonePlan.number(nextPhone++);
        const std::string building = makeBuilding(subscriberRandom);
        const std::string apartment = makeApartment(subscriberRandom);
        const int streetId = streetChooser.next(subscriberRandom);
        addCheckedRow(writer, subscribersLayout,
                      std::array<FieldValue, 5>{fio, phone, building, apartment, streetId});
    }
    writer.endTable();
    counts.subscribers = size.subscribers;

    // Organisations are made before either of their tables is written, since each
    // table is filled in one go.
    SeededRandom organisationRandom(deriveSeed(size.seed, OrganisationStream));
    Organisations organisations;
    std::int64_t abonId = 0;
    writer.beginTable(plantAddressLayout());
    for (std::uint64_t i = 0; i < size.organisations; ++i) {
        // Each key is at least one above the last, so none repeats: draws of 0, 2 and 1 give 1, 4
        // and 6.
        abonId += 1 + static_cast<std::int64_t>(organisationRandom.below(3));
        Organisation organisation = makeOrganisation(organisationRandom);
        const std::string building = makeBuilding(organisationRandom);
        const int streetId = streetChooser.next(organisationRandom);
        addCheckedRow(writer, plantAddressLayout(),
                      std::array<FieldValue, 4>{abonId, organisation.name, building, streetId});
        // Both lists grow together, so an index means the same organisation in each. The move
        // waits until the row has used the name.
        organisations.abonIds.push_back(abonId);
        organisations.entries.push_back(std::move(organisation));
    }
    writer.endTable();
    counts.organisations = size.organisations;

    writer.beginTable(numbersLayout);
    for (std::size_t i = 0; i < organisations.entries.size(); ++i) {
        for (const std::string& department : organisations.entries[i].departments) {
            const std::string phone = phonePlan.number(nextPhone++);
            addCheckedRow(writer, numbersLayout,
                          std::array<FieldValue, 3>{organisations.abonIds[i], department, phone});
            ++counts.organisationPhones;
        }
    }
    writer.endTable();

    finishDirectory(writer);
    return counts;
}
