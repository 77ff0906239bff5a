/*
 * Lets the user pick a picture by running a chooser program as a child process and reading the
 * path it prints through a pipe. PickImage returns a shared pick at once, and the caller polls it
 * until it is no longer Choosing. A handler set with SetHandler goes first, then the desktop
 * chooser, then the in-game one; with none of them the pick is cancelled. The pick owns the child
 * and the pipe's read end, which Poll releases when the child ends and the destructor releases
 * otherwise.
 */
#include "platform/Gallery.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/Log.h"

extern char** environ;

namespace rv {

namespace {

Gallery::Chooser& InGame() {
    static Gallery::Chooser c;
    return c;
}
Gallery::Chooser& ChooserHandler() {
    static Gallery::Chooser h;
    return h;
}

bool Executable(const std::string& path) {
    // A directory can pass the execute check too, so only a regular file counts.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// ---- GalleryPick ---------------------------------------------------------------------------------------

GalleryPick::~GalleryPick() {
    // The wait blocks until the chooser has ended, so that it is not left as a zombie.
    if (child_ > 0) {
        ::kill(child_, SIGTERM);
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    if (output_ >= 0) ::close(output_);
}

void GalleryPick::Choose(std::string path) {
    // The first answer stands: a later Choose or Cancel changes nothing, and an empty path counts
    // as giving up.
    if (state_ != State::Choosing) return;
    path_ = std::move(path);
    state_ = path_.empty() ? State::Cancelled : State::Chosen;
}

void GalleryPick::Cancel() {
    if (state_ == State::Choosing) state_ = State::Cancelled;
}

GalleryPick::State GalleryPick::Poll() {
    if (state_ != State::Choosing || child_ <= 0) return state_;
    char buf[4096];
    // The pipe does not block, so read gives -1 when it is empty for now. Draining it before the
    // wait also keeps a chooser with much output from stalling on a full pipe.
    for (;;) {
        ssize_t n = ::read(output_, buf, sizeof buf);
        if (n <= 0) break;
        read_.append(buf, size_t(n));
    }
    int status = 0;
    pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == 0) return state_;
    child_ = -1;
    // The chooser may have written between the last read and its end, so the rest is collected
    // before closing.
    for (ssize_t n; (n = ::read(output_, buf, sizeof buf)) > 0;)
        read_.append(buf, size_t(n));
    ::close(output_);
    output_ = -1;
    // The chooser prints the chosen file and a line break; giving up prints nothing and fails.
    while (!read_.empty() && (read_.back() == '\n' || read_.back() == '\r'))
        read_.pop_back();
    bool ok = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !read_.empty();
    if (ok)
        Choose(read_);
    else
        Cancel();
    return state_;
}

// ---- Gallery -------------------------------------------------------------------------------------------

void Gallery::SetInGameChooser(Chooser chooser) {
    InGame() = std::move(chooser);
}

void Gallery::SetHandler(Chooser handler) {
    ChooserHandler() = std::move(handler);
}

std::string Gallery::DesktopChooser() {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    for (const char* program : {"zenity", "kdialog"}) {
        // zenity is looked for in the whole PATH before kdialog is tried, so directory order does
        // not decide between them.
        std::stringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (!dir.empty() && Executable(dir + "/" + program)) return program;
    }
    return {};
}

bool Gallery::IsPictureFile(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "bmp";
}

std::shared_ptr<GalleryPick> Gallery::PickImage(const std::string& title) {
    auto pick = std::make_shared<GalleryPick>();
    if (ChooserHandler()) {
        ChooserHandler()(pick);
        return pick;
    }
    std::string desktop = DesktopChooser();
    if (!desktop.empty() && Launch(desktop, title, *pick)) return pick;
    if (InGame())
        InGame()(pick);
    else
        pick->Cancel();
    return pick;
}

// The chooser gets its arguments as they are, without a shell, so that no text can become a command.
bool Gallery::Launch(const std::string& program, const std::string& title, GalleryPick& pick) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the chooser; the copy made onto its standard
    // output does not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args;
    if (program == "zenity") {
        args = {program, "--file-selection", "--title=" + title,
                "--file-filter=" + title + " | *.png *.jpg *.jpeg *.bmp *.PNG *.JPG *.JPEG *.BMP"};
    } else {
        const char* home = std::getenv("HOME");
        args = {program,
                "--title",
                title,
                "--getopenfilename",
                home ? home : "/",
                "*.png *.jpg *.jpeg *.bmp *.PNG *.JPG *.JPEG *.BMP|" + title};
    }
    // argv points into the strings of args, so args must be complete by now and outlive the spawn
    // call.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        Log::Errorf("Gallery: ", program, " could not be started (error ", rc, ")");
        return false;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pick.child_ = pid;
    pick.output_ = fds[0];
    return true;
}

}  // namespace rv
