// The data folder holds the password hashes, mails with live reset links and the players' messages: it is
// the server user's alone, every file the server puts there too, and a folder left readable by an older
// version is put right at start.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "server/TestServer.h"

namespace rv::server::test {
namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

class DataFolderTest : public ServerTest {
protected:
    // Every file the server has written into the data folder, with its mode.
    std::vector<std::pair<std::string, unsigned>> Entries() {
        std::vector<std::pair<std::string, unsigned>> out;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            out.emplace_back(fs::relative(e.path(), dir_).string(), ModeOf(e.path()));
        return out;
    }
    void MakeEveryKindOfFile() {
        Account a = SignUp("yara");
        http_->Get("/ApisList/forgotPassword?Email=yara%40example.com");
        ASSERT_FALSE(LastMail().empty());
        ASSERT_EQ(http_->Post("/feedback", {{"message", "hello"}}).status, 200);
    }
};

TEST_P(DataFolderTest, TheFolderAndEveryFileInItAreTheOwnersAlone) {
    MakeEveryKindOfFile();
    EXPECT_EQ(ModeOf(dir_), 0700u);
    auto entries = Entries();
    for (const char* expected :
         {"ruvak.sqlite", "ruvak.sqlite-wal", "ruvak.sqlite-shm", "outbox", "feedback"}) {
        bool seen = false;
        for (const auto& [name, mode] : entries)
            seen = seen || name == expected;
        EXPECT_TRUE(seen) << expected;
    }
    for (const auto& [name, mode] : entries) {
        bool folder = fs::is_directory(dir_ / name);
        EXPECT_EQ(mode, folder ? 0700u : 0600u) << name;
    }
}

TEST_P(DataFolderTest, AFolderLeftReadableIsPutRightAtStart) {
    MakeEveryKindOfFile();
    server_->Stop();
    std::ofstream(dir_ / "operator-notes.txt") << "not ours";
    for (const auto& e : fs::recursive_directory_iterator(dir_))
        ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    ::chmod(dir_.c_str(), 0755);
    Restart();
    EXPECT_EQ(ModeOf(dir_), 0700u);
    for (const auto& [name, mode] : Entries()) {
        bool folder = fs::is_directory(dir_ / name);
        unsigned want = name == "operator-notes.txt" ? 0644u : folder ? 0700u : 0600u;
        EXPECT_EQ(mode, want) << name;
    }
    EXPECT_EQ(http_->Get("/health").j["database"], true);
}

// The files are those of the SQLite backend (the outbox and feedback are the same for both).
INSTANTIATE_TEST_SUITE_P(Sqlite, DataFolderTest, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace rv::server::test
