#pragma once

#include "Selection.h"

class SpooledRows;

// A result over the size limit: the search's counting pass wrote its rows into a temporary
// file of our own, mapped and read page by page as the view scrolls or an output walks it.
// It holds the one edition of the database that the search read, from its first row to its
// last, whatever happens to the database afterwards; it is not sortable.
class LiveResult : public Selection {
public:
    LiveResult(const DirectoryDescription& directory, std::shared_ptr<const RowStore> rows);

    bool isResultCopy() const override { return false; }
};
