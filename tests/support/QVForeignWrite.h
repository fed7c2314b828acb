#pragma once

// Changes a scan database the way another program would while the scan is
// open: through a connection of its own. The file keeps a rollback journal,
// so any reader the application has on it at that moment (the tree read
// anew, the loop check) holds the write off; the connection waits for them
// instead of failing at once with "database is locked".

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace qvtest {

// Runs `sql` on the database at `path` and returns the rows it changed;
// an error fails the test.
inline int writeAsAnotherProgram(const std::string &path, const std::string &sql)
{
    sqlite3 *connection = nullptr;
    if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(connection);
        sqlite3_close(connection);
        return -1;
    }
    sqlite3_busy_timeout(connection, 60000);
    char *message = nullptr;
    const int result = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(result, SQLITE_OK) << sql << ": " << (message ? message : "");
    sqlite3_free(message);
    const int changed = sqlite3_changes(connection);
    sqlite3_close(connection);
    return changed;
}

} // namespace qvtest
