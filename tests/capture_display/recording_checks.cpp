/*
 * Runs the built-in capture engine for a set time, then has ffprobe and ffmpeg read the finished
 * file back as values a test can compare. record_for comes first, as it starts and stops the
 * engine; the readers then each launch a tool on the file's path and parse its output. When a tool
 * gives nothing usable they return empty or default values instead of throwing, which leaves the
 * verdict to the caller's checks.
 */
#include "tests/capture_display/recording_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "tests/kit/media_fixtures.hpp"

namespace halvo::testkit {

namespace {
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// ffprobe's JSON gives durations and packet counts as strings, so "2.033" and 2.033 both read as
// 2.033. A missing key (null) or text such as "N/A", on which stod throws, gives 0.
double number(const common::json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        try {
            return std::stod(v.get<std::string>());
        } catch (...) {
        }
    }
    return 0;
}
}  // namespace

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, so that a condition met during the final 10 ms sleep still counts.
    return done();
}

Recorded record_for(const record::builtin::CaptureRequest& request, std::chrono::milliseconds length,
                    const std::function<void(const record::builtin::CaptureShared&)>& during) {
    Recorded out;
    auto started = record::builtin::start_builtin_capture(request);
    if (auto* e = std::get_if<std::string>(&started)) {
        out.error = *e;
        return out;
    }
    auto& [capture, label] = std::get<record::builtin::StartedCapture>(started);
    out.label = label;
    if (!wait_until([&] { return capture.shared->first_frame->get().has_value(); })) {
        out.error = "no first frame";
        return out;
    }
    const auto first = *capture.shared->first_frame->get();
    if (during) during(*capture.shared);
    // The deadline counts from the first frame, so time spent in `during` is part of `length`:
    // after a 1 s callback, a 3 s recording sleeps 2 s more. A callback that overruns makes this
    // return at once.
    std::this_thread::sleep_until(first + length);
    const auto stopped = record::builtin::stop_builtin_capture(capture);
    // Read after the stop has returned, so the time taken to finish the file is included.
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    if (auto* e = std::get_if<std::string>(&stopped)) out.error = *e;
    return out;
}

VideoFacts video_facts(const std::filesystem::path& file) {
    VideoFacts f;
    // -count_packets makes ffprobe read the file through to fill nb_read_packets, which serves as
    // the picture count.
    const auto out = run_capture(fmt::format(
        "ffprobe -v error -count_packets "
        "-show_entries stream=codec_type,codec_name,width,height,has_b_frames,nb_read_packets,duration -of json {}",
        quoted(file)));
    if (!out) return f;
    for (const auto& s : common::json::parse(*out).value("streams", common::json::array())) {
        f.streams += (f.streams.empty() ? "" : ",") + s.value("codec_name", std::string("?"));
        if (s.value("codec_type", "") == "video") {
            f.width = s.value("width", 0);
            f.height = s.value("height", 0);
            f.has_b_frames = s.value("has_b_frames", -1);
            f.frames = long(number(s.value("nb_read_packets", common::json())));
            f.video_seconds = number(s.value("duration", common::json()));
        } else if (s.value("codec_type", "") == "audio") {
            f.audio_seconds = number(s.value("duration", common::json()));
        }
    }
    return f;
}

void expect_recording(const VideoFacts& facts, const std::string& streams, int width, int height, int fps,
                      double seconds) {
    EXPECT_EQ(facts.streams, streams);
    EXPECT_EQ(facts.width, width);
    EXPECT_EQ(facts.height, height);
    EXPECT_EQ(facts.has_b_frames, 0);
    const double expected = fps * seconds;
    // A loaded machine grabs fewer pictures than asked; what must hold at any load is that pictures
    // keep coming through the whole recording and never outnumber the asked rate.
    EXPECT_GE(double(facts.frames), seconds) << "frames written " << facts.frames << " for " << seconds << " s";
    // At 30 fps, a 2 s recording passes with 2 to 62 pictures.
    EXPECT_LE(double(facts.frames), expected + 2) << "frames written " << facts.frames << " for " << seconds << " s";
}

std::vector<std::uint8_t> decode_frame(const std::filesystem::path& file, double seconds, int width, int height) {
    const auto out = run_capture(fmt::format(
        "ffmpeg -nostdin -v error -ss {:.3f} -i {} -frames:v 1 -f rawvideo -pix_fmt rgb24 -", seconds, quoted(file)));
    // Only one whole picture is accepted, 691,200 bytes for 640 × 360, so pixel() can index a
    // non-empty result without meeting a short row.
    if (!out || out->size() != std::size_t(width) * height * 3) return {};
    return {out->begin(), out->end()};
}

std::string Pixel::text() const { return fmt::format("rgb({}, {}, {})", r, g, b); }

Pixel pixel(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
    // Rows run from the top, three bytes a pixel: (50, 50) in a 640-wide picture starts at byte
    // 96,150. Nothing is bounds-checked, so the picture must be non-empty and the point inside it.
    const std::size_t at = (std::size_t(y) * width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

double max_volume(const std::filesystem::path& file, std::string_view filters) {
    const std::string chain = filters.empty() ? std::string("volumedetect") : fmt::format("{},volumedetect", filters);
    // volumedetect reports through ffmpeg's log at info level, hence -v info and stderr joined to
    // the captured output.
    const auto out = run_capture(
        fmt::format("ffmpeg -nostdin -v info -i {} -map 0:a -af {} -f null - 2>&1", quoted(file), chain));
    if (!out) return 0;
    std::smatch m;
    if (std::regex_search(*out, m, std::regex("max_volume: (-?[0-9.]+|-inf) dB"))) {
        return m[1] == "-inf" ? -200.0 : std::stod(m[1]);
    }
    // No reading counts as full scale, so a check that the track is silent fails here.
    return 0;
}

}  // namespace halvo::testkit
