#pragma once

#include <span>
#include <string_view>

// The city's streets, upper case, each at most 20 characters and each once. Plain
// names are streets ("ЛЕНИНА", "САДОВАЯ"); lanes, avenues, boulevards and squares
// say so ("ПЕР. ТИХИЙ", "ПР-Т МИРА"). A few hold an apostrophe or quotes, as real
// directories do, and many a "Ё".
std::span<const std::string_view> streetNames();
