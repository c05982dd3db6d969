// SPDX-License-Identifier: GPL-3.0-or-later
// Reports ThreadSanitizer cannot get right in a library it does not instrument: libpulse hands
// memory between threads through its own lock-free lists (and, with pipewire-pulse, which
// passes memfds, receives their descriptors into a buffer the pool hands from connection to
// connection). Each entry names a function inside that library, never our own callbacks.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:pa_mutex_lock\n"
           "race:pa_iochannel_read_with_ancil_data\n"
           "race:pa_packet_new_data\n"
           "race:pa_srbchannel_read\n"
           "race:pa_srbchannel_write\n";
}
#endif
