// The real encoder (libx264, AAC, MP4) fed by hand, checked with ffprobe and the clip cutter.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <sstream>

#include <fmt/format.h>

#include "record/builtin/video_encoder.hpp"
#include "record/clips/clip_cutter.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::builtin;
using namespace halvo::record::clips;

namespace {

constexpr std::int32_t kW = 320, kH = 240;

// A picture that changes with n, so that the encoder has real work.
std::vector<std::uint8_t> moving_picture(int n) {
    std::vector<std::uint8_t> p(std::size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            auto* px = &p[(std::size_t(y) * kW + x) * 4];
            px[0] = std::uint8_t(x + n * 4), px[1] = std::uint8_t(y * 2 + n), px[2] = std::uint8_t((x ^ y) + n * 8);
            px[3] = 0xff;
        }
    return p;
}

std::vector<std::uint8_t> tone(std::size_t frames, std::size_t offset) {
    std::vector<std::uint8_t> out(frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = std::int16_t(8000 * std::sin(2 * M_PI * 440 * double(i + offset) / 48000));
        for (int ch = 0; ch < 2; ++ch) {
            out[i * 4 + ch * 2] = std::uint8_t(v & 0xff);
            out[i * 4 + ch * 2 + 1] = std::uint8_t((v >> 8) & 0xff);
        }
    }
    return out;
}

std::string ffprobe(const std::filesystem::path& file, const std::string& what) {
    return testkit::run_capture(fmt::format("ffprobe -v error {} -of csv=p=0 '{}'", what, file.string())).value_or("");
}

std::unique_ptr<MediaEncoder> open_or_fail(const EncoderSettings& s) {
    auto opened = open_media_encoder(s);
    if (auto* e = std::get_if<std::string>(&opened)) {
        ADD_FAILURE() << *e;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<MediaEncoder>>(opened));
}

}  // namespace

TEST(MediaEncoder, WritesH264AndAacWithKeyFramesAcrossHiddenStretches) {
    testkit::TempDir dir;
    const auto path = dir.path() / "HALVO_a.mp4";
    auto encoder = open_or_fail({path, kW, kH, 30, 1'000'000, true});
    ASSERT_TRUE(encoder);
    // 1.5 s of pictures, then 5 s hidden (no picture, sound goes on), then 2.5 s more. The stretch
    // ends between two of x264's own key frames, which it counts in pictures.
    std::size_t sound = 0;
    for (int n = 0; n < 120; ++n) {
        const std::int64_t t = (n < 45 ? n : n + 150) * kTicksPerSecond / 30;
        const auto pixels = moving_picture(n);
        ASSERT_FALSE(encoder->send_frame({pixels.data(), kW, kH, kW * 4}, t));
        const std::size_t until = std::size_t(t) * 48'000 / kTicksPerSecond;
        if (until > sound) {
            ASSERT_FALSE(encoder->send_audio(tone(until - sound, sound)));
            sound = until;
        }
    }
    ASSERT_FALSE(encoder->finish());
    encoder.reset();

    const auto streams = testkit::probe_streams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[1]["codec_name"], "aac");
    EXPECT_EQ(ffprobe(path, "-select_streams v -count_packets -show_entries stream=nb_read_packets"), "120\n");
    EXPECT_EQ(ffprobe(path, "-select_streams v -show_entries stream=width,height,has_b_frames"), "320,240,0\n");
    EXPECT_EQ(ffprobe(path, "-select_streams a -show_entries stream=sample_rate,channels"), "48000,2\n");
    EXPECT_TRUE(testkit::decodes_cleanly(path));

    // No picture more than 2 s after the last key frame, the hidden stretch included.
    std::istringstream frames(ffprobe(path, "-select_streams v -show_entries frame=key_frame,pts_time"));
    std::string line;
    double last_key = -1, last = 0;
    while (std::getline(frames, line)) {
        if (line.empty()) continue;
        int key = 0;
        double at = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%lf", &key, &at), 2) << line;
        if (key) {
            last_key = at;
        } else {
            EXPECT_LE(at - last_key, 2.0 + 1e-6) << "no key frame up to " << at;
        }
        EXPECT_GT(at, last - 1e-9);
        last = at;
    }

    // The clip cutter takes a stretch after the hidden one, sound included.
    const auto clip = dir.path() / "clip.mp4";
    const auto cut = cut_clip(path, clip, 7.2, 8.5);
    ASSERT_TRUE(std::holds_alternative<double>(cut)) << std::get<std::string>(cut);
    EXPECT_TRUE(testkit::decodes_cleanly(clip));
    EXPECT_EQ(testkit::probe_streams(clip).size(), 2u);
}

TEST(MediaEncoder, WithoutSoundTheFileHasNoAudioTrack) {
    testkit::TempDir dir;
    const auto path = dir.path() / "HALVO_b.mp4";
    auto encoder = open_or_fail({path, kW, kH, 60, 1'000'000, false});
    ASSERT_TRUE(encoder);
    for (int n = 0; n < 30; ++n) {
        const auto pixels = moving_picture(n);
        ASSERT_FALSE(encoder->send_frame({pixels.data(), kW, kH, kW * 4}, n * kTicksPerSecond / 60));
    }
    EXPECT_TRUE(encoder->send_audio(std::vector<std::uint8_t>(16)));  // no track to take it
    encoder.reset();  // dropped without finish: the file is completed all the same
    const auto streams = testkit::probe_streams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["codec_type"], "video");
    EXPECT_EQ(ffprobe(path, "-select_streams v -count_packets -show_entries stream=nb_read_packets"), "30\n");
}

TEST(MediaEncoder, RefusesWhatItCannotWriteAndLeavesNothing) {
    testkit::TempDir dir;
    struct Case {
        const char* name;
        EncoderSettings settings;
        const char* want_start;
    };
    const std::vector<Case> cases = {
        {"folder the system refuses", {"/proc/HALVO_x.mp4", kW, kH, 30, 1'000'000, true}, "fichier /proc/HALVO_x.mp4 : "},
        {"missing folder", {dir.path() / "absent" / "HALVO_x.mp4", kW, kH, 30, 1'000'000, false}, "fichier "},
        {"odd size", {dir.path() / "HALVO_odd.mp4", 321, 240, 30, 1'000'000, false}, "taille d'image refusée : 321x240"},
    };
    for (const auto& c : cases) {
        auto opened = open_media_encoder(c.settings);
        ASSERT_TRUE(std::holds_alternative<std::string>(opened)) << c.name;
        EXPECT_EQ(std::get<std::string>(opened).rfind(c.want_start, 0), 0u) << c.name << ": " << std::get<std::string>(opened);
        EXPECT_FALSE(std::filesystem::exists(c.settings.path)) << c.name;
    }
}

// The whole file is a new file of its own: a link at its name (to a video of the player's elsewhere)
// or a file already there is refused, and what it names stays as it was.
TEST(MediaEncoder, NeverWritesThroughWhatStandsAtItsName) {
    testkit::TempDir dir;
    const auto precious = dir.path() / "precious.mp4";
    testkit::write_file(precious, "the player's own video");
    const auto linked = dir.path() / "HALVO_linked.mp4";
    std::filesystem::create_symlink(precious, linked);
    const auto dangling = dir.path() / "HALVO_dangling.mp4";
    std::filesystem::create_symlink(dir.path() / "elsewhere.mp4", dangling);
    const auto taken = dir.path() / "HALVO_taken.mp4";
    testkit::write_file(taken, "a file already at the name");

    for (const auto& path : {linked, dangling, taken}) {
        auto opened = open_media_encoder({path, kW, kH, 30, 1'000'000, false});
        ASSERT_TRUE(std::holds_alternative<std::string>(opened)) << path;
        EXPECT_EQ(std::get<std::string>(opened).rfind("fichier ", 0), 0u) << std::get<std::string>(opened);
    }
    EXPECT_EQ(testkit::read_file(precious), "the player's own video");
    EXPECT_EQ(testkit::read_file(taken), "a file already at the name");
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere.mp4"));
}

// Killed in the middle of a recording: the file plays up to its last whole fragment (a fragment
// at least every 2 s) and highlight clips can still be cut from it.
TEST(MediaEncoder, AKilledRecordingKeepsAllButItsLastFragment) {
    testkit::TempDir dir;
    const auto path = dir.path() / "HALVO_killed.mp4";
    constexpr int kFrames = 6 * 30;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto opened = open_media_encoder({path, kW, kH, 30, 1'000'000, true});
        if (!std::holds_alternative<std::unique_ptr<MediaEncoder>>(opened)) ::_exit(10);
        auto& encoder = *std::get<std::unique_ptr<MediaEncoder>>(opened);
        for (int n = 0; n < kFrames; ++n) {
            const auto pixels = moving_picture(n);
            if (encoder.send_frame({pixels.data(), kW, kH, kW * 4}, n * kTicksPerSecond / 30)) ::_exit(11);
            if (encoder.send_audio(tone(1600, std::size_t(n) * 1600))) ::_exit(12);
        }
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status) << " (10: open, 11: picture, 12: sound)";

    const auto probe = probe_video(path);
    ASSERT_TRUE(std::holds_alternative<VideoProbe>(probe)) << std::get<std::string>(probe);
    const double kept = std::get<VideoProbe>(probe).duration;
    // Lost at most: the fragment being written (2 s) and the pictures still inside x264.
    EXPECT_GE(kept, 6.0 - 2.0 - 1.0);
    EXPECT_LE(kept, 6.0);
    EXPECT_EQ(std::get<VideoProbe>(probe).audio_tracks, 1u);

    const auto clip = dir.path() / "clip.mp4";
    const auto cut = cut_clip(path, clip, 1.0, kept);
    ASSERT_TRUE(std::holds_alternative<double>(cut)) << std::get<std::string>(cut);
    EXPECT_GE(std::get<double>(cut), kept - 1.0 - 0.05);
    EXPECT_TRUE(testkit::decodes_cleanly(clip));
    EXPECT_EQ(testkit::probe_streams(clip).size(), 2u);
}

// A disk that fills while recording: the encoder says so, and finishing says so too. Run in a
// child process, whose file size limit stands in for the full disk.
TEST(MediaEncoder, FullDiskIsAnErrorNeverASuccess) {
    testkit::TempDir dir;
    const auto path = dir.path() / "HALVO_full.mp4";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto opened = open_media_encoder({path, kW, kH, 30, 4'000'000, true});
        if (!std::holds_alternative<std::unique_ptr<MediaEncoder>>(opened)) ::_exit(10);
        auto& encoder = *std::get<std::unique_ptr<MediaEncoder>>(opened);
        EncodeResult error;
        for (int n = 0; n < 300 && !error; ++n) {
            const auto pixels = moving_picture(n);
            error = encoder.send_frame({pixels.data(), kW, kH, kW * 4}, n * kTicksPerSecond / 30);
            if (!error) error = encoder.send_audio(tone(1600, std::size_t(n) * 1600));
        }
        if (!error) ::_exit(11);                           // 300 pictures at 4 Mbit/s cannot fit in 64 KiB
        if (error->rfind("écriture : ", 0) != 0) ::_exit(12);  // the writer's own error, said as such
        if (!encoder.finish()) ::_exit(13);                // the file cannot be completed either
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: open failed, 11: no error, 12: another error, 13: finish succeeded";
}
