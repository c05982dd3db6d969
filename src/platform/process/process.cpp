// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/process.h"

#include "platform/mmsystem/Driver.h"

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// The process's own environment goes to every child, so it inherits the parent's environment.
extern char** environ;

namespace process {
namespace {

// Set and read on the GUI thread only, like every call of CreateProcessA.
std::vector<ProgramMapping>& Table() {
    // The table is filled from DefaultProgramTable on first use, unless SetProgramTable was called
    // first.
    static std::vector<ProgramMapping> table = DefaultProgramTable();
    return table;
}

MixerPage& PageAskedFor() {
    static MixerPage page = MixerPage::Inputs;
    return page;
}

// The number of the first -D<n> switch, or -1.
long CardOf(const std::vector<std::string>& words) {
    // The search starts at 1 to skip the program name, and the first valid switch wins. "-D3"
    // gives 3. "-D3x" is skipped because parsing stops before the end, "-D-1" because the card is
    // negative, and "-D" because it is too short.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() < 3 || w[0] != '-' || (w[1] != 'D' && w[1] != 'd'))
            continue;
        long card = -1;
        const char* end = w.data() + w.size();
        auto [at, error] = std::from_chars(w.data() + 2, end, card);
        if (error == std::errc() && at == end && card >= 0)
            return card;
    }
    return -1;
}

struct Children {
    std::mutex Lock;
    std::condition_variable Ended;
    // This counts reaper threads that have not yet seen their child end.
    std::size_t Running = 0;
};

// Never destroyed: a reaper may still be waiting while the program exits.
Children& Started() {
    static Children* children = new Children;
    return *children;
}

// Nobody waits for the program; this keeps it from lingering as a zombie once it ends.
void Reap(pid_t pid) {
    Children& children = Started();
    {
        std::lock_guard lock(children.Lock);
        ++children.Running;
    }
    auto wait = [pid, &children] {
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
        std::lock_guard lock(children.Lock);
        --children.Running;
        children.Ended.notify_all();
    };
    try {
        std::thread(wait).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays unreaped, which costs a process slot only.
        std::lock_guard lock(children.Lock);
        // This undoes the increment above, so WaitForChildren does not wait for a child with no
        // reaper.
        --children.Running;
    }
}

} // namespace

std::vector<ProgramMapping> DefaultProgramTable() {
    return {
        // pavucontrol-qt takes pavucontrol's --tab; pwvucontrol has no option to choose a page.
        {"SndVol32.exe",
         {"pavucontrol", std::string("--tab=") + PageWord},
         "",
         {{"pavucontrol-qt", std::string("--tab=") + PageWord}, {"pwvucontrol"}},
         {},
         {"4", "3"}},
        {"SndVol.exe",
         {"x-terminal-emulator", "-e", "alsamixer", "-V", "capture"},
         "-c",
         {},
         [](long mixer) {
             // A mixer above the UINT range yields -1, so no card switch is added.
             return mixer <= long(UINT(-1)) ? long(mmsystem::AlsaCardOfMixer(UINT(mixer))) : -1;
         }},
    };
}

bool WaitForChildren(std::chrono::milliseconds bound) {
    Children& children = Started();
    std::unique_lock lock(children.Lock);
    // The predicate form copes with spurious wakeups and returns true at once when no child is
    // running.
    return children.Ended.wait_for(lock, bound, [&children] { return children.Running == 0; });
}

void SetMixerPage(MixerPage page) {
    PageAskedFor() = page;
}

void SetProgramTable(std::vector<ProgramMapping> table) {
    Table() = std::move(table);
}

bool ProgramFound(const std::string& program) {
    if (program.empty())
        return false;
    const auto executable = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               access(path.c_str(), X_OK) == 0;
    };
    // A name with a slash is checked as a path without any PATH search.
    if (program.find('/') != std::string::npos)
        return executable(program);
    // As posix_spawnp searches: PATH, or the C library's default when it is unset.
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/bin:/usr/bin";
    // Each PATH entry is tried in order, and an empty entry means the current directory. For
    // example, "/usr/bin::/bin" checks "/usr/bin/x", "./x" and then "/bin/x". When no colon
    // remains, substr takes the rest of the string.
    for (std::string::size_type at = 0;;) {
        const auto end = dirs.find(':', at);
        const std::string dir = dirs.substr(at, end - at);
        if (executable((dir.empty() ? std::string(".") : dir) + "/" + program))
            return true;
        if (end == std::string::npos)
            return false;
        at = end + 1;
    }
}

// Quotes toggle grouping and are dropped, and backslashes are plain characters. `a "b c"d` gives
// {"a", "b cd"}, `""` gives one empty word, and an unclosed quote runs to the end of the line.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

std::vector<std::string> ProgramArguments(const std::string& commandLine) {
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty())
        return words;
    // The first mapping whose name matches words[0], ignoring case, wins. Unmatched names fall
    // through and run as written.
    for (const ProgramMapping& mapping : Table()) {
        if (strcasecmp(mapping.WindowsName.c_str(), words[0].c_str()) != 0)
            continue;
        std::vector<std::string> arguments = mapping.Arguments;
        // Alternatives are tried only when the main program is missing. If none is found,
        // Arguments stays and the spawn fails later.
        if (!arguments.empty() && !ProgramFound(arguments[0])) {
            for (const auto& alternative : mapping.Alternatives) {
                if (!alternative.empty() && ProgramFound(alternative[0])) {
                    arguments = alternative;
                    break;
                }
            }
        }
        // Pages[0] serves the inputs page and Pages[1] the outputs page. Only the first PageWord
        // in each word is replaced.
        const std::string& page = mapping.Pages[PageAskedFor() == MixerPage::Inputs ? 0 : 1];
        for (std::string& word : arguments)
            if (const auto at = word.find(PageWord); at != std::string::npos)
                word.replace(at, std::strlen(PageWord), page);
        // For "SndVol.exe -D2" under the default table, the card becomes AlsaCardOfMixer(2). When
        // that is not negative, "-c" and the card number follow the alsamixer arguments.
        long card = CardOf(words);
        if (card >= 0 && mapping.CardOfMixer)
            card = mapping.CardOfMixer(card);
        if (!mapping.CardSwitch.empty() && card >= 0) {
            arguments.push_back(mapping.CardSwitch);
            arguments.push_back(std::to_string(card));
        }
        return arguments;
    }
    return words;
}

} // namespace process

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, void* environment, LPCSTR currentDirectory,
                    LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
    // A caller's own environment block has no use in this program; refuse it rather than
    // start the child with the wrong one.
    if (environment || !startupInfo || !processInformation)
        return FALSE;
    // An empty applicationName counts as none, so the table lookup and the PATH search apply.
    const bool explicitModule = applicationName && *applicationName;
    const std::string line = commandLine ? commandLine : "";
    // An explicit module runs as it is, with the command line as its arguments.
    std::vector<std::string> arguments =
        explicitModule ? process::SplitCommandLine(line) : process::ProgramArguments(line);
    // An explicit module with an empty command line gets its own path as argv[0].
    if (explicitModule && arguments.empty())
        arguments.emplace_back(applicationName);
    if (arguments.empty())
        return FALSE;
    // argv points into the strings of `arguments`, which must stay alive and unchanged until the
    // spawn call returns.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return FALSE;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return FALSE;
    }
    int result = 0;
    // The directory change happens in the child. A failure to add it stops the spawn before it is
    // attempted.
    if (currentDirectory && *currentDirectory)
        result = posix_spawn_file_actions_addchdir_np(&actions, currentDirectory);
    // The mixer lives on its own: its own session, no signals blocked that we happen to block.
    sigset_t none;
    sigemptyset(&none);
    if (result == 0)
        result = posix_spawnattr_setsigmask(&attributes, &none);
    if (result == 0)
        result = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    if (result == 0) {
        // glibc reports a failed exec (ENOENT and the like) through this result.
        if (explicitModule)
            result =
                posix_spawn(&pid, applicationName, &actions, &attributes, argv.data(), environ);
        else
            result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    }
    // Both objects were initialised on this path, so they are destroyed whether the spawn
    // succeeded or not.
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return FALSE;

    processInformation->hProcess = nullptr;
    processInformation->hThread = nullptr;
    // With no thread ids here, the process id fills both fields.
    processInformation->dwProcessId = DWORD(pid);
    processInformation->dwThreadId = DWORD(pid);
    // Only successful spawns are reaped, so the Running count matches live reaper threads.
    process::Reap(pid);
    return TRUE;
}
