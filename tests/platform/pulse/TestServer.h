// SPDX-License-Identifier: GPL-3.0-or-later
// Which server the end-to-end tests talk to (the one PULSE_SERVER names), and its start script.
// The tests run against a PulseAudio daemon and against PipeWire's pipewire-pulse; where the two
// differ, they ask.
#pragma once

#include <cstdio>
#include <string>

inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// pipewire-pulse names itself "PulseAudio (on PipeWire x.y.z)".
inline bool OnPipeWire() {
    static const bool pipewire =
        Shell("pactl info 2>/dev/null").find("on PipeWire") != std::string::npos;
    return pipewire;
}

// The script that starts and stops a private server of the same kind.
inline std::string ServerScript() {
    return std::string(QUORVANE_SOURCE_DIR) +
           (OnPipeWire() ? "/scripts/pipewire-test-server" : "/scripts/pulse-test-server");
}
