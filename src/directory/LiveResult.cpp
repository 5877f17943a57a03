/*
 * Passes the rows to Selection with no row order and an empty sort text.
 */
#include "LiveResult.h"

LiveResult::LiveResult(const DirectoryDescription& directory, std::shared_ptr<const RowStore> rows)
    : Selection(directory, std::move(rows), nullptr, QString()) {}
