// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MeasureReference.h"

#include "cli/Commands.h"
#include "cli/FileJobs.h"
#include "cli/OutputText.h"
#include "dsp/ReferenceSpectrum.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cli {
namespace {

// The file's bytes, up to one more than the largest table; false, and why, where a read fails.
bool ReadBytes(const std::string& path, std::string& bytes, std::string& error) {
    // At most one byte more than the largest table is read, so an oversized file is caught without
    // reading all of it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bytes.resize(SpectrumCsvMaxBytes + 1);
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        // A read interrupted by a signal is retried instead of being reported as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        // End of file ends the loop early, and bytes is then trimmed to what was read.
        if (got == 0)
            break;
        have += std::size_t(got);
    }
    ::close(fd);
    bytes.resize(have);
    return true;
}

} // namespace

std::unique_ptr<ReferenceTable> ReadReference(const std::string& path, std::string& error) {
    std::string bytes, why;
    if (!ReadBytes(path, bytes, why)) {
        error = "cannot read the reference " + path + ": " + why;
        return nullptr;
    }
    // Getting that extra byte is what shows the file is larger than SpectrumCsvMaxBytes.
    if (bytes.size() > SpectrumCsvMaxBytes) {
        error = "the reference " + path + " is larger than any spectrum's table";
        return nullptr;
    }
    auto reference = std::make_unique<ReferenceTable>();
    if (!ReadSpectrumCsv(bytes, reference->Power, why)) {
        error = "the reference " + path +
                " is not a spectrum's table as measure --csv writes it: " + why;
        return nullptr;
    }
    // Nothing to compare with: a check against it would pass whatever was measured.
    if (std::none_of(std::begin(reference->Power), std::end(reference->Power),
                     [](double p) { return p > 0; })) {
        // A reference made only of zeros or negative values is refused, even though it parsed.
        error = "the reference " + path + " is silent in every bin: nothing to compare with";
        return nullptr;
    }
    return reference;
}

void CompareMeasure(const Options& o, const ReferenceTable* reference, const Measurement& m,
                    MeasureReport& r) {
    // Without a reference or a frame, the report is left exactly as it was.
    if (!reference || m.Frames() == 0)
        return;
    // The mean spectrum as its own table would give it, so that a measure against its own
    // --csv deviates by nothing.
    double mean[BinCount], rounded[BinCount];
    m.MeanPower(mean);
    RoundAsTable(mean, rounded);
    r.summary.Reference = CompareWithReference(rounded, reference->Power);
    // This returns unless a limit is given, the comparison gave a result, and its largest
    // deviation exceeds the limit. The negated test also returns on a NaN deviation.
    if (!o.maxDeviation || !r.summary.Reference || !(r.summary.Reference->MaxDb > *o.maxDeviation))
        return;
    const double most = r.summary.Reference->MaxDb;
    // An infinite deviation is written as "without bound" instead of a number with two decimals.
    r.errors += "quorvane: " + r.summary.Source + " lies " +
                (std::isfinite(most) ? Decimals(most, 2) + " dB" : std::string("without bound")) +
                " from the reference at most, more than --max-deviation " +
                Decimals(*o.maxDeviation, 2) + "\n";
    // The status is combined with what the measure already gave through WorseStatus, and the
    // message is appended to errors.
    r.status = WorseStatus(r.status, ExitDeviates);
}

} // namespace cli
