// SPDX-License-Identifier: GPL-3.0-or-later
// measure --reference: a spectrum's table read before anything is measured, and each input's
// mean spectrum compared with it, as its own table would give it, over the bins where the
// reference lies within 60 dB of its peak; --max-deviation turns a greater difference into
// exit status 4.
#pragma once

#include "cli/MeasureFile.h"
#include "cli/Measurement.h"
#include "cli/Options.h"
#include "format/AudioFormat.h"

#include <memory>
#include <string>

namespace cli {

// The reference's power in each bin.
struct ReferenceTable {
    double Power[BinCount];
};

// The reference from the table at path; null, and why, where it cannot be read, is not such a
// table, or is silent in every bin.
std::unique_ptr<ReferenceTable> ReadReference(const std::string& path, std::string& error);

// What m analysed against the reference, into the report's summary; with --max-deviation
// exceeded, the status 4 where it is no worse already, and a message. Nothing where nothing was
// analysed or there is no reference.
void CompareMeasure(const Options& o, const ReferenceTable* reference, const Measurement& m,
                    MeasureReport& r);

} // namespace cli
