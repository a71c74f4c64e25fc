#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "band_analyser.h"
#include "meter_layout.h"
#include "meter_renderer.h"
#include "platform/surface.h"
#include "scratch_dir.h"
#include "test_signals.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
using testsignals::Stereo;

using toolprocess::lines;

// Runs the tool with `args`, capturing both streams.
toolprocess::Result runTool(std::vector<std::string> args) {
    toolprocess::Launch launch;
    launch.args = std::move(args);
    return toolprocess::run(ANALYSER_LEVELS_PATH, launch);
}

class AnalyserLevelsTest : public ::testing::Test {
  protected:
    // Writes `channels` interleaved channels of 16-bit samples (or floats) as a WAV file.
    fs::path writeWav(const std::string& name, int channels, int rate,
                      const std::vector<short>& samples, int subformat = SF_FORMAT_PCM_16) {
        const fs::path path = dir / name;
        SF_INFO info{};
        info.channels = channels;
        info.samplerate = rate;
        info.format = SF_FORMAT_WAV | subformat;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        if (f != nullptr) {
            sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
            sf_close(f);
        }
        return path;
    }

    // The CSV the engine gives for `signal` at `rate`, computed here in-process.
    static std::vector<std::string> expectedRows(const Stereo& signal, int rate) {
        pegelwerk::FilterBank bank;
        EXPECT_TRUE(pegelwerk::BuildFilterBank(bank, rate));
        pegelwerk::LevelTable levels{};
        namespace ml = meterlayout;
        platform::ImageSurface strip(ml::kStripWidth, ml::kStripHeight);
        platform::ImageSurface panel(ml::kPanelWidth, ml::kPanelHeight);
        pegelwerk::DisplayInfo display;
        pegelwerk::SetDisplayInfo(
            display,
            ml::displayFor<pegelwerk::DisplayInfo>(static_cast<std::int32_t>(strip.dc()),
                                                   static_cast<std::int32_t>(panel.dc())),
            levels);
        std::vector<std::string> rows;
        for (std::size_t b = 0; (b + 1) * pegelwerk::kFramesPerBuffer <= signal.frames(); ++b) {
            const auto bytes =
                signal.bytes(b * pegelwerk::kFramesPerBuffer, pegelwerk::kFramesPerBuffer);
            pegelwerk::ProcessBuffer(
                bank, levels, pegelwerk::SampleBuffer(bytes.data(), pegelwerk::kBufferBytes));
            std::ostringstream row;
            row << b;
            for (const auto level : levels) {
                row << ',' << level;
            }
            for (const auto frame : pegelwerk::PaintColumns(display, levels)) {
                row << ',' << frame;
            }
            rows.push_back(row.str());
        }
        return rows;
    }

    testsupport::ScratchDir scratch;
    const fs::path& dir = scratch.path();
};

TEST_F(AnalyserLevelsTest, WritesTheHeaderAndOneRowPerWholeBuffer) {
    const Stereo tone = testsignals::sine(1000.0, 32767.0, 10 * pegelwerk::kFramesPerBuffer + 500);
    const toolprocess::Result run =
        runTool({writeWav("tone.wav", 2, 44100, tone.samples).string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto got = lines(run.out);
    ASSERT_EQ(got.size(), 11u) << "header and ten buffers; the partial one is dropped";
    std::string header = "buffer";
    for (int s = 0; s < 34; ++s) {
        header += ",slot" + std::to_string(s);
    }
    for (int c = 0; c < 34; ++c) {
        if (c != 31) {
            header += ",col" + std::to_string(c);
        }
    }
    EXPECT_EQ(got[0], header);
    const auto expected = expectedRows(tone, 44100);
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), expected);

    // Band 17 (1 kHz) shows the top frame; so do both channels.
    std::vector<std::string> fields;
    std::istringstream last(got.back());
    for (std::string field; std::getline(last, field, ',');) {
        fields.push_back(field);
    }
    ASSERT_EQ(fields.size(), 1u + 34u + 33u);
    EXPECT_EQ(fields[1 + 34 + 17], "32");
    EXPECT_EQ(fields[1 + 34 + 31], "32");
    EXPECT_EQ(fields[1 + 34 + 0], "0");
}

TEST_F(AnalyserLevelsTest, ChannelLayoutsMapToStereo) {
    const std::size_t frames = 3 * pegelwerk::kFramesPerBuffer;
    const Stereo left = testsignals::music(frames, 1);
    const Stereo right = testsignals::music(frames, 2);
    struct Case {
        const char* name;
        int channels;
        Stereo expected;
    };
    std::vector<short> mono, three;
    Stereo monoDoubled, firstTwo;
    for (std::size_t n = 0; n < frames; ++n) {
        const short l = left.samples[2 * n];
        const short r = right.samples[2 * n];
        mono.push_back(l);
        monoDoubled.samples.insert(monoDoubled.samples.end(), {l, l});
        three.insert(three.end(), {l, r, static_cast<short>(-l)});
        firstTwo.samples.insert(firstTwo.samples.end(), {l, r});
    }
    const toolprocess::Result monoRun = runTool({writeWav("mono.wav", 1, 44100, mono).string()});
    const toolprocess::Result threeRun = runTool({writeWav("three.wav", 3, 44100, three).string()});
    ASSERT_EQ(monoRun.status, 0) << monoRun.err;
    ASSERT_EQ(threeRun.status, 0) << threeRun.err;
    auto monoRows = lines(monoRun.out);
    auto threeRows = lines(threeRun.out);
    EXPECT_EQ(std::vector<std::string>(monoRows.begin() + 1, monoRows.end()),
              expectedRows(monoDoubled, 44100));
    EXPECT_EQ(std::vector<std::string>(threeRows.begin() + 1, threeRows.end()),
              expectedRows(firstTwo, 44100));
}

TEST_F(AnalyserLevelsTest, BuildsTheBankAtTheFilesRate) {
    const Stereo signal = testsignals::music(4 * pegelwerk::kFramesPerBuffer);
    const toolprocess::Result run =
        runTool({writeWav("48k.wav", 2, 48000, signal.samples).string()});
    ASSERT_EQ(run.status, 0) << run.err;
    auto rows = lines(run.out);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()), expectedRows(signal, 48000));
    EXPECT_NE(std::vector<std::string>(rows.begin() + 1, rows.end()), expectedRows(signal, 44100));
}

TEST_F(AnalyserLevelsTest, UnreadableInputGivesOneLineAndExitTwo) {
    std::ofstream(dir / "garbage.wav") << "this is not a sound file at all";
    struct Case {
        std::string args;
        std::string mustName;
    };
    const Case cases[] = {
        {(dir / "missing.wav").string(), "missing.wav"},
        {(dir / "garbage.wav").string(), "garbage.wav"},
        {dir.string(), dir.filename().string()},
    };
    for (const Case& c : cases) {
        const toolprocess::Result run = runTool({c.args});
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.out, "") << c.args;
        EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.mustName), std::string::npos) << run.err;
    }
}

TEST_F(AnalyserLevelsTest, HelpAndBadArguments) {
    const toolprocess::Result help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: analyser-levels FILE"), std::string::npos);
    const toolprocess::Result none = runTool({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("usage:"), std::string::npos);
}

TEST_F(AnalyserLevelsTest, EmptyFileGivesTheHeaderOnly) {
    const toolprocess::Result run =
        runTool({writeWav("short.wav", 2, 44100, std::vector<short>(2 * 1000, 5)).string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines(run.out).size(), 1u);
}

}  // namespace
