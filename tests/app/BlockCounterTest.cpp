// SPDX-License-Identifier: GPL-3.0-or-later
// The opt-in count of blocks drawn, read from its file as the benchmark scripts read it: every
// block the window draws counts once, and only those; a count that cannot be kept leaves the
// window recording as before.
#include "tests/app/RecordingForm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::int16_t Tone(std::uint64_t n) {
    return std::int16_t((n % 50) * 400 - 10000);
}

void ToneSource(std::int16_t* samples, std::size_t count, std::uint64_t first) {
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = Tone(first + i);
}

// The count as another process reads it: the file's first 8 bytes, little-endian.
std::uint64_t ReadCount(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char bytes[8] = {};
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    if (in.gcount() != sizeof bytes)
        return UINT64_MAX;
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

class BlockCounterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quorvane-block-counter-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        unsetenv("QUORVANE_BLOCK_COUNTER");
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(BlockCounterTest, CountsEveryBlockDrawnAndNoOther) {
    const fs::path file = dir / "blocks";
    // Left over from an earlier run: the count starts again at 0.
    std::ofstream(file, std::ios::binary) << "12345678";
    setenv("QUORVANE_BLOCK_COUNTER", file.c_str(), 1);
    RecordingForm recording(ToneSource);
    EXPECT_EQ(ReadCount(file), 0u);
    for (int n = 1; n <= 5; ++n) {
        recording.RecordBlock();
        recording.HandleBlocks();
        ASSERT_EQ(ReadCount(file), std::uint64_t(n));
    }
    // Once stopped, block messages only advance the ring: nothing is drawn.
    recording.form->StopButtonClick(recording.form.get());
    recording.HandleBlocks();
    EXPECT_FALSE(recording.form->Recording);
    EXPECT_EQ(ReadCount(file), 5u);
}

TEST_F(BlockCounterTest, AFileThatCannotBeMadeLeavesTheWindowRecording) {
    const fs::path file = dir / "missing" / "blocks";
    setenv("QUORVANE_BLOCK_COUNTER", file.c_str(), 1);
    RecordingForm recording(ToneSource);
    for (int n = 0; n < 3; ++n) {
        recording.RecordBlock();
        recording.HandleBlocks();
    }
    EXPECT_TRUE(recording.form->Recording);
    EXPECT_TRUE(recording.form->BlockAnalysed);
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
