#pragma once

#include <QString>
#include <string_view>

class QSqlDatabase;
struct sqlite3;

// SQL like over UTF-8 that ignores case for Latin and Cyrillic letters (Ё and ё included):
// "%" matches any run of characters, "_" exactly one, and the escape character, when given,
// makes the character after it literal. SQLite's own like folds ASCII letters only.
bool caseFoldingLikeMatches(std::string_view pattern, std::string_view value, char32_t escape = 0);

// True for a character that the like compares with itself only (digits, blanks, punctuation,
// letters of scripts it does not fold): text made of such characters matches byte for byte,
// so an ordered index can find it.
bool hasNoOtherCase(char32_t c);

// Replaces like(pattern, value) and like(pattern, value, escape) on the connection, so that
// "x like y" and "x like y escape z" use caseFoldingLikeMatches. Must run while no statement
// of the connection is active (right after it opens).
bool registerCaseFoldingLike(sqlite3* handle, QString* error);

// The sqlite3 handle of an open QSQLITE connection, nullptr for any other driver.
sqlite3* sqliteHandleOf(const QSqlDatabase& database);
