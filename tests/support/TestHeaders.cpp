// SPDX-License-Identifier: GPL-3.0-or-later
// The target that compiles the headers every test shares; it has no code of its own.
