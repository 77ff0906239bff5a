/*
 * Creates the server's folders and files with owner-only permissions and brings existing ones back
 * to them. Restrict does the repair for single entries, and the other functions choose which
 * entries it gets. Creation passes the mode to the system call itself, so a new entry is at no
 * moment open to others.
 */
#include "server/util/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "server/util/Log.h"

namespace rv::server {
namespace {

namespace fs = std::filesystem;

// Keeps the nine permission bits as three digits for the log, so a regular file with mode 0644
// gives "644".
std::string Octal(mode_t m) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03o", unsigned(m & 0777));
    return buf;
}

// Sets the permission bits of an entry we own, never through a symbolic link.
void Restrict(const fs::path& p, mode_t want) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    // Only the owner (or root) may change the mode, so an entry of another user is at most
    // reported.
    if (st.st_uid != ::geteuid()) {
        if ((st.st_mode & 077) != 0)
            LogWarn(p.string() + " belongs to another user and is readable by others; it was left as it is");
        return;
    }
    if ((st.st_mode & 0777) == want) return;
    if (::chmod(p.c_str(), want) != 0) {
        LogWarn("cannot restrict " + p.string() + ": " + std::strerror(errno));
        return;
    }
    LogWarn("restricted " + p.string() + " from mode " + Octal(st.st_mode) + " to " + Octal(want));
}

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void RestrictFiles(const fs::path& dir, const char* extension) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a linked folder is not entered, and a missing
    // one is skipped.
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
    Restrict(dir, 0700);
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (EndsWith(e.path().filename().string(), extension)) Restrict(e.path(), 0600);
}

}  // namespace

void CreatePrivateDir(const fs::path& dir) {
    std::error_code ec;
    if (fs::exists(dir, ec)) return;
    // mkdir makes one level only, so the parents come first. EEXIST is accepted below because
    // another process may create the folder in between.
    if (dir.has_parent_path() && dir.parent_path() != dir) CreatePrivateDir(dir.parent_path());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot create " + dir.string());
}

void SecureDataDir(const fs::path& dir) {
    CreatePrivateDir(dir);
    Restrict(dir, 0700);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        // A match at position 0 is a prefix test, which takes in the journal files next to the
        // database.
        if (name.rfind("ruvak.sqlite", 0) == 0) Restrict(e.path(), 0600);
    }
    RestrictFiles(dir / "outbox", ".eml");
    RestrictFiles(dir / "feedback", ".txt");
}

void MakePrivateFile(const fs::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
    // The mode given to open counts only for a new file; an existing one keeps its content and
    // gets its mode here.
    Restrict(file, 0600);
}

bool WritePrivateFile(const fs::path& file, std::string_view data) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        // write may take less than it was given: after 60 of 100 bytes the next round goes on at
        // byte 60.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    // close can still report a failed write, so its result counts too.
    return ::close(fd) == 0;
}

}  // namespace rv::server
