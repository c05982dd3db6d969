// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/OutputFile.h"

#include "cli/TemporaryFiles.h"
#include "platform/mmsystem/NameField.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// The shortest a temporary name may be, however short the target's: a dot, a letter of the
// target's, a dot and the six random characters.
constexpr std::size_t ShortestTemporaryName = 9;
constexpr int MaxLinks = 40; // as the kernel follows them

// The descriptor that path names as the program's own, or -1: /dev/stdout, /dev/fd/N, ...
int DescriptorNamed(std::string_view path) {
    if (path == "/dev/stdin")
        return 0;
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(folder))
            continue;
        const std::string_view digits = path.substr(folder.size());
        int fd = -1;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty())
            return fd;
    }
    return -1;
}

// path after the symbolic links of its last part, to where a file is or would be made; false
// with errno set when the links go round or cannot be read.
bool FinalTarget(const std::string& path, std::string& final) {
    std::string p = path;
    for (int hops = 0; hops < MaxLinks; ++hops) {
        struct stat st = {};
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            final = p;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(p.c_str(), link, sizeof link);
        if (n <= 0 || std::size_t(n) == sizeof link) {
            errno = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string_view to(link, std::size_t(n));
        const std::size_t slash = p.rfind('/');
        p = to.starts_with('/') || slash == std::string::npos
                ? std::string(to)
                : p.substr(0, slash + 1) + std::string(to);
    }
    errno = ELOOP;
    return false;
}

// Six characters that make a name of its own.
std::string RandomSuffix() {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        auto mix = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        mix ^= std::uint64_t(getpid()) << 32;
        for (unsigned char& b : bytes) {
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string suffix;
    for (const unsigned char b : bytes)
        suffix += letters[b % (sizeof letters - 1)];
    return suffix;
}

// Makes a new hidden file beside final: ".NAME.XXXXXX", or where that is longer than the file
// system takes, a name no longer than final's own (NAME cut), which it takes if it took final.
int CreateTemporary(const std::string& final, std::string& temporary) {
    const std::size_t slash = final.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : final.substr(0, slash + 1);
    const std::string name = final.substr(folder.size());
    long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    const std::size_t whole = name.size() + 8;
    const std::size_t budget =
        whole <= std::size_t(limit) ? whole : std::max(name.size(), ShortestTemporaryName);
    std::size_t kept = std::min(name.size(), budget - 8);
    while (kept > 0 && kept < name.size() &&
           (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept; // not within a character
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + "." + name.substr(0, kept) + "." + RandomSuffix();
        // The mode of a new file as the umask gives it; an old file's is set afterwards.
        const int fd =
            open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A file size limit (ulimit -f) is a write error that the program reports, as a full disk is,
// instead of a signal that ends it. Once, before the first output is made.
bool IgnoreFileSizeSignal() {
    struct sigaction previous = {};
    if (sigaction(SIGXFSZ, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL &&
        !(previous.sa_flags & SA_SIGINFO))
        signal(SIGXFSZ, SIG_IGN);
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errno = n == 0 ? EIO : errno;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// The old file's owner where this user may give it (root may; others at most the group; else
// the new file is the writer's, as an editor's save leaves it), and its permissions.
void KeepOwnerAndMode(int fd, const struct stat& st) {
    if ((st.st_uid != geteuid() || st.st_gid != getegid()) &&
        fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, uid_t(-1), st.st_gid) != 0)
        errno = 0;
    fchmod(fd, st.st_mode & 0777);
}

bool Fail(std::string& error, int number = errno) {
    error = std::strerror(number);
    return false;
}

} // namespace

bool OutputFile::Prepare(const std::string& path, std::ostream& out, std::string& error) {
    static const bool fileSizeSignalIgnored = IgnoreFileSizeSignal();
    (void)fileSizeSignalIgnored;
    Discard();
    standardOutput = &out;
    const int descriptor = path == "-" ? 1 : DescriptorNamed(path);
    if (descriptor == 1) {
        kind = Kind::StandardOutput;
        return true;
    }
    if (descriptor >= 0) {
        // Written where the descriptor points, from where it stands, as a shell's 2> would be.
        fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            return Fail(error);
        kind = Kind::Straight;
        return true;
    }
    struct stat st = {};
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return PrepareReplacement(path, error);
    if (S_ISDIR(st.st_mode)) {
        error = "it is a folder";
        return false;
    }
    // A device, a FIFO, a terminal: written straight into, never replaced.
    if ((st.st_mode & 0222) == 0) {
        error = "it is read-only";
        return false;
    }
    fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Fail(error);
    kind = Kind::Straight;
    return true;
}

bool OutputFile::PrepareReplacement(const std::string& path, std::string& error) {
    std::string final;
    if (!FinalTarget(path, final))
        return Fail(error);
    struct stat st = {};
    const bool exists = stat(final.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error = "it is a folder";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        error = "it changed while it was looked at";
        return false;
    }
    // Root may write anything, but a file nobody may write is not meant to be replaced.
    if (exists && (st.st_mode & 0222) == 0) {
        error = "it is read-only";
        return false;
    }
    if (exists && faccessat(AT_FDCWD, final.c_str(), W_OK, AT_EACCESS) != 0)
        return Fail(error);
    const std::size_t slash = final.rfind('/');
    const std::string name = final.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty() || name == "." || name == "..") {
        error = "it is a folder";
        return false;
    }
    fd = CreateTemporary(final, temporary);
    if (fd < 0) {
        temporary.clear();
        return Fail(error);
    }
    if (!ListTemporary(temporary.c_str())) {
        close(fd);
        fd = -1;
        unlink(temporary.c_str());
        temporary.clear();
        error = "too many outputs at once";
        return false;
    }
    if (exists)
        KeepOwnerAndMode(fd, st);
    target = final;
    kind = Kind::Replacement;
    return true;
}

bool OutputFile::Write(std::string_view bytes, std::string& error) {
    if (kind == Kind::StandardOutput) {
        errno = 0;
        standardOutput->write(bytes.data(), std::streamsize(bytes.size()));
        standardOutput->flush();
        if (standardOutput->fail()) {
            error = errno ? std::strerror(errno) : "the stream failed";
            return false;
        }
        return true;
    }
    if (fd < 0) {
        error = "it is not open";
        return false;
    }
    if (!WriteAll(fd, bytes))
        return Fail(error);
    // Synced before the rename, so that after a crash the name holds the old file or the new.
    if (kind == Kind::Replacement && fsync(fd) != 0)
        return Fail(error);
    const int closed = close(fd);
    fd = -1;
    if (closed != 0)
        return Fail(error);
    return true;
}

bool OutputFile::Commit(std::string& error) {
    if (fd >= 0) {
        const int closed = close(fd);
        fd = -1;
        if (closed != 0)
            return Fail(error);
    }
    if (kind != Kind::Replacement)
        return true;
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        return Fail(error);
    UnlistTemporary(temporary.c_str());
    temporary.clear();
    kind = Kind::None;
    return true;
}

void OutputFile::Discard() {
    if (fd >= 0)
        close(fd);
    fd = -1;
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        UnlistTemporary(temporary.c_str());
        temporary.clear();
    }
    kind = Kind::None;
}

namespace {

// What makes two names one file: the device and inode where it exists, else the full name it
// would be made under.
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

Identity IdentityOf(const std::string& path) {
    Identity id;
    struct stat st = {};
    const int descriptor = path == "-" ? 1 : DescriptorNamed(path);
    if (descriptor >= 0) {
        id.name = "/dev/fd/" + std::to_string(descriptor);
        id.exists = fstat(descriptor, &st) == 0;
    } else {
        id.exists = stat(path.c_str(), &st) == 0;
        std::string final = path;
        if (!FinalTarget(path, final))
            final = path;
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path full = fs::weakly_canonical(fs::absolute(final, ec), ec);
        id.name = ec ? fs::path(final).lexically_normal().string() : full.string();
    }
    if (id.exists) {
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

bool Same(const Identity& a, const Identity& b) {
    if (a.name.empty() || b.name.empty())
        return false; // a file not given
    if (a.exists && b.exists)
        return a.device == b.device && a.inode == b.inode;
    return a.name == b.name;
}

std::string Named(const NamedFile& file) {
    return file.option + " " + mmsystem::ShownName(file.path);
}

} // namespace

std::string CheckOutputs(const std::vector<NamedFile>& inputs,
                         const std::vector<NamedFile>& outputs) {
    std::vector<Identity> seen;
    for (const NamedFile& input : inputs)
        seen.push_back(input.path.empty() ? Identity{} : IdentityOf(input.path));
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        if (outputs[k].path.empty()) {
            seen.emplace_back(); // not asked for
            continue;
        }
        const Identity id = IdentityOf(outputs[k].path);
        for (std::size_t j = 0; j < seen.size(); ++j) {
            if (!Same(id, seen[j]))
                continue;
            if (j < inputs.size())
                return Named(outputs[k]) +
                       (inputs[j].option == "--reference" ? " is the reference to compare with ("
                                                          : " is the file to measure (") +
                       Named(inputs[j]) + ")";
            return Named(outputs[j - inputs.size()]) + " and " + Named(outputs[k]) +
                   " are one file";
        }
        seen.push_back(id);
    }
    return {};
}

} // namespace cli
