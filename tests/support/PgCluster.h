#pragma once

#include <QStringList>

// Runs tests/support/pg-cluster with the arguments (start DIR, halt DIR, resume DIR, stop DIR,
// standby DIR PRIMARY_DIR), its errors on the test's stderr. True when it succeeded.
bool runPgCluster(const QStringList& arguments);
