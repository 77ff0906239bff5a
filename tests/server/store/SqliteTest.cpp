// How the SQLite backend opens its file: a write-ahead log with full syncs, so that a commit the server has
// acknowledged survives a power cut, and foreign keys on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "server/store/Database.h"

namespace rv::server {
namespace {

TEST(SqliteTest, ConnectionsRunWalWithFullSyncsAndForeignKeys) {
    auto path =
        std::filesystem::temp_directory_path() / ("ruvak-sqlite-" + std::to_string(::getpid()) + ".sqlite");
    {
        auto db = OpenDatabase("sqlite:" + path.string());
        auto c = db->Open({{"journal", "PRAGMA journal_mode"},
                           {"sync", "PRAGMA synchronous"},
                           {"keys", "PRAGMA foreign_keys"}});
        EXPECT_EQ(c->Run("journal", {}).rows.at(0).Text(0), "wal");
        EXPECT_EQ(c->Run("sync", {}).rows.at(0).Int(0), 2);  // FULL
        EXPECT_EQ(c->Run("keys", {}).rows.at(0).Int(0), 1);
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix);
}

}  // namespace
}  // namespace rv::server
