// SPDX-License-Identifier: GPL-3.0-or-later
// Process creation as the program calls it: CreateProcessA with its records, over posix_spawnp.
// The Windows mixer programs the program names are mapped to Linux mixers through one table.
#pragma once

#include "platform/windef.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using HANDLE = void*;

constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

// There are no process handles here: hProcess and hThread stay null and the child is reaped
// by the stand-in itself, so callers never wait for it or close anything.
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts the program without waiting for it. The first word of commandLine names the program
// (looked up in PATH) unless applicationName gives its path. Only a null environment (inherit)
// is supported. Returns FALSE when the program cannot be found or started.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, void* environment,
                    LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);

namespace process {

// The page of a sound server's volume control that shows an input: the input devices' for a
// microphone or a line, the output devices' for the monitor of an output, which the input
// devices' page does not list.
enum class MixerPage { Inputs, Outputs };

// The word that stands for the page in a mapping's arguments.
inline constexpr const char* PageWord = "%page";

// A Windows program name (matched without regard to case) and what runs in its place:
// Arguments, or else the first of Alternatives whose program is found in PATH (Arguments when
// none is, and the start fails as for any missing program). PageWord within the chosen
// arguments becomes Pages' text for the page last asked for (SetMixerPage): inputs, outputs.
// When CardSwitch is set and the command line has a -D<n> switch (n a mixer identifier),
// CardSwitch and the card number CardOfMixer gives for n follow the chosen arguments; without
// CardOfMixer, n itself. A mixer that names no card (a negative answer) leaves the program on its
// default one.
struct ProgramMapping {
    std::string WindowsName;
    std::vector<std::string> Arguments;
    std::string CardSwitch;
    std::vector<std::vector<std::string>> Alternatives = {};
    std::function<long(long)> CardOfMixer = {};
    std::array<std::string, 2> Pages = {};
};

// SndVol32.exe: the sound server's volume control on the page that shows the input, the first
// installed of pavucontrol, pavucontrol-qt (both take the page as --tab: 4 for the input
// devices, 3 for the output devices) and pwvucontrol (which has no option to choose a page and
// opens on its own); SndVol.exe: a terminal ALSA mixer showing the
// capture controls of the ALSA card the mixer names (mmsystem::AlsaCardOfMixer), when it names
// one (the sound server's own mixer does not).
std::vector<ProgramMapping> DefaultProgramTable();
// The page the next mixer program opens on; the input devices' until asked otherwise. Set on the
// GUI thread, before the program is started.
void SetMixerPage(MixerPage page);
// Replaces the table (tests install their own, or an empty one to run names as they are).
void SetProgramTable(std::vector<ProgramMapping> table);
// Whether program (a name looked up in PATH, or a path) names an executable file.
bool ProgramFound(const std::string& program);
// Words of a command line: split at blanks and tabs, double quotes group a word.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The arguments that run for a command line under the current table; other names run as they
// are.
std::vector<std::string> ProgramArguments(const std::string& commandLine);

// Waits until every program started here has ended and been reaped, at most for bound; false
// when some still run. Lets tests read what their stand-in programs wrote.
bool WaitForChildren(std::chrono::milliseconds bound);

} // namespace process
