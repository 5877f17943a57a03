#pragma once

#include <span>
#include <string>
#include <string_view>

class SeededRandom;

// Surnames in their masculine form, upper case, at most 15 characters, so that
// "SURNAME I.O." fits the 20 characters of fio.
std::span<const std::string_view> maleSurnames();
std::span<const std::string_view> maleFirstNames();
std::span<const std::string_view> femaleFirstNames();

// The feminine form of a masculine surname: ИВАНОВ -> ИВАНОВА, ТОЛСТОЙ -> ТОЛСТАЯ,
// ВЫСОЦКИЙ -> ВЫСОЦКАЯ; surnames such as ШЕВЧЕНКО or ЧЕРНЫХ stay as they are.
std::string feminineSurname(std::string_view maleSurname);

// "ИВАНОВА М.П.": a surname, the initial of a first name and of a patronymic (the
// father's first name), of a man or a woman as drawn.
std::string makeFio(SeededRandom& random);
