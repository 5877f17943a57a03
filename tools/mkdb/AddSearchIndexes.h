#pragma once

#include <string>

// quorvex-mkdb --add-indexes TARGET: creates the indexes that the searches use in a directory
// database that is already there (built by an older tool or elsewhere), in one transaction,
// without touching its rows. Indexes it has already are kept; the trigram tables of SQLite
// are filled anew from the rows. Throws TargetError when the target cannot be reached, is
// not a directory database, or refuses a statement.
void addSearchIndexes(const std::string& target);
