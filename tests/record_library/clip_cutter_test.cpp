/*
 * Checks how clips are cut from MP4 recordings without encoding them again, and how a recording's
 * length is read or written into its header. Small generated videos go, whole or with chosen bytes
 * changed, through probe_video, cut_clip or write_movie_length; the result is compared by value,
 * by exact French error text, or by what ffprobe and a decoder make of the clip. The functions
 * return either a value or an error text, so each check first settles which one it holds. Damage
 * is done by finding a box by its four-letter name and overwriting big-endian fields at fixed
 * distances from it. Many tests also check what is left on disk: no clip after an error, and the
 * player's other files unchanged.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <functional>

#include "record/clips/clip_cutter.hpp"
#include "record/clips/movie_length.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using record::clips::cut_clip;
using record::clips::probe_video;
using record::clips::SampleSpan;
using testkit::Fixture;

namespace {

constexpr double kFrame = 0.04;  // the fixtures run at 25 pictures a second

// A successful cut gives an empty string, so comparing this with an expected error text also fails
// when the cut wrongly succeeds.
std::string error_of(const std::variant<double, std::string>& r) {
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
}

// Returns the first match, or null when there is none. The pointer leads into the caller's array,
// so that array must be kept in a variable for as long as the stream is used.
const common::json* stream_of_kind(const common::json& streams, const std::string& kind) {
    for (const auto& s : streams)
        if (s.value("codec_type", "") == kind) return &s;
    return nullptr;
}

// ffprobe writes durations as text. A stream without one counts as 0 seconds, which then fails the
// length check instead of throwing.
double duration_of(const common::json& stream) { return std::stod(stream.value("duration", "0")); }

// Googletest builds a new object for each test, so each one starts in its own directory. Cases
// looped over inside one test share that directory and the clip's name, which is why some loops
// remove the clip first.
class ClipCutter : public ::testing::Test {
protected:
    testkit::TempDir dir;
    std::filesystem::path fixture(Fixture kind) { return testkit::make_fixture(dir.path(), kind); }
    // The tests never create "out" themselves: cutting to this path also relies on cut_clip making
    // the parent directory.
    std::filesystem::path clip() const { return dir / "out" / "clip.mp4"; }
};

// ---------------------------------------------------------------------------------------------

TEST(SampleRange, StartsAtTheKeyFrameAtOrBeforeTheStartAndEndsBeforeTheEnd) {
    // Ten samples 100 ticks apart.
    std::vector<std::uint64_t> times;
    for (std::uint64_t i = 0; i < 10; ++i) times.push_back(i * 100);
    // Samples are numbered from 1, as in an MP4 sync table, so sample n starts at (n - 1) * 100
    // ticks: key frame 5 is at 400 and key frame 9 at 800.
    const std::vector<std::size_t> keys = {1, 5, 9};
    const std::vector<std::size_t> late_keys = {4, 8};
    const std::vector<std::size_t> no_keys;
    struct Case {
        const char* what;
        // Null stands for a track without a sync table, where a clip may start at any sample. An
        // empty table is different: no sample is a key frame, so there is no range.
        const std::vector<std::size_t>* sync;
        std::uint64_t start, end;
        // Both ends belong to the span. For 400 to 700 it is {5, 7}: sample 7 starts at 600, while
        // sample 8 starts at 700, exactly on the end, and is left out.
        std::optional<SampleSpan> expected;
    } cases[] = {
        {"start on a key frame", &keys, 400, 700, SampleSpan{5, 7}},
        {"start between key frames moves back", &keys, 650, 800, SampleSpan{5, 8}},
        {"start inside a sample counts that sample", &keys, 850, 950, SampleSpan{9, 10}},
        {"start before the first key frame", &late_keys, 100, 500, SampleSpan{4, 5}},
        {"no sync table: the sample holding the start", nullptr, 650, 800, SampleSpan{7, 8}},
        {"end past the last sample", &keys, 0, 5000, SampleSpan{1, 10}},
        {"end before the start is raised to the first", &keys, 750, 0, SampleSpan{5, 5}},
        {"empty sync table", &no_keys, 0, 500, std::nullopt},
    };
    // With late_keys, a start at 100 falls in sample 2, before any key frame, so the range moves
    // forward to 4. With keys, 750 falls in sample 8 and moves back to 5; the end at 0 would come
    // before that and is raised to 5, leaving one sample.
    for (const auto& c : cases)
        EXPECT_EQ(record::clips::sample_range(times, c.sync, c.start, c.end), c.expected) << c.what;
    EXPECT_EQ(record::clips::sample_range({}, nullptr, 0, 100), std::nullopt) << "empty track";
}

// ---------------------------------------------------------------------------------------------

TEST_F(ClipCutter, ProbeReadsDurationPictureSizeAndSoundTracks) {
    struct Case {
        Fixture kind;
        std::uint32_t audio_tracks;
    } cases[] = {{Fixture::video_aac, 1}, {Fixture::video_only, 0}, {Fixture::hevc_aac, 1}};
    for (const auto& c : cases) {
        const auto probe = probe_video(fixture(c.kind));
        // The message is only evaluated when the assertion fails, and then the variant does hold
        // the string, so this std::get does not throw on the good path.
        ASSERT_TRUE(std::holds_alternative<record::clips::VideoProbe>(probe)) << std::get<std::string>(probe);
        const auto& p = std::get<record::clips::VideoProbe>(probe);
        EXPECT_EQ(p.width, 160);
        EXPECT_EQ(p.height, 120);
        EXPECT_EQ(p.audio_tracks, c.audio_tracks);
        // The margin is a little over one picture of 0.04 s.
        EXPECT_NEAR(p.duration, 4.0, 0.05);
        // The comparison is exact on purpose: the duration must already be rounded to whole
        // milliseconds, so multiplying by 1000 has to give an integer.
        EXPECT_EQ(p.duration * 1000, std::round(p.duration * 1000)) << "millisecond precision";
    }
    // A file with sound only is an error, not a probe with a size of zero. cut_clip gives the same
    // text for it further down.
    const auto none = probe_video(fixture(Fixture::aac_only));
    ASSERT_TRUE(std::holds_alternative<std::string>(none));
    EXPECT_EQ(std::get<std::string>(none), "pas d'image");
}

// A plain recording, and one written in fragments as both engines write theirs: without an edit
// list, its writer lengthens the first picture by the sound encoder's priming and every later
// picture sits that much later on the file's timeline. The same stretch is cut from both.
class ClipBoundaries : public ClipCutter, public ::testing::WithParamInterface<Fixture> {};

TEST_P(ClipBoundaries, FollowKeyFramesAndClamping) {
    // The lengthened first picture is the only difference the fragmented file may show.
    const double tolerance = GetParam() == Fixture::fragmented ? 0.025 : 1e-9;
    struct Case {
        const char* what;
        // In seconds, as asked for; they may lie outside the 4 s source and are then clamped to
        // it.
        double start, end;
        // Key frames are one second apart and a picture is taken whole if it starts before the
        // end. From 1.0 to 1.5 the pictures start at 1.00, 1.04 and so on to 1.48: 13 of them, so
        // 13 * 0.04 = 0.52 s rather than 0.5.
        double length;  // the clip's real length
    } cases[] = {
        {"start between key frames moves back to 1 s", 1.5, 3.0, 2.0},
        {"start on a key frame", 1.0, 3.0, 2.0},
        {"negative start becomes 0", -5.0, 1.0, 1.0},
        {"end past the end becomes the end", 2.2, 99.0, 2.0},
        {"exactly half a second is enough", 1.0, 1.5, 0.52},
    };
    const auto source = fixture(GetParam());
    // The clip of the previous case is still there, so each further cut also has to replace an
    // existing file. The picture count below would show up a stale one wherever the lengths
    // differ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = cut_clip(source, clip(), c.start, c.end);
        ASSERT_TRUE(std::holds_alternative<double>(result)) << error_of(result);
        // The returned length is that of the pictures really copied, not of the stretch asked for:
        // 1.5 to 3.0 reports 2.0 because the clip starts at 1 s.
        EXPECT_NEAR(std::get<double>(result), c.length, tolerance);
        ASSERT_TRUE(testkit::decodes_cleanly(clip()));
        const auto streams = testkit::probe_streams(clip());
        ASSERT_EQ(streams.size(), 2u);
        const auto* video = stream_of_kind(streams, "video");
        const auto* audio = stream_of_kind(streams, "audio");
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->value("codec_name", ""), "h264");
        EXPECT_EQ(audio->value("codec_name", ""), "aac");
        EXPECT_EQ(video->value("time_base", ""), "1/12800") << "the source's media timescale is kept";
        EXPECT_EQ(audio->value("time_base", ""), "1/48000");
        // Rounded, not truncated, because 0.04 has no exact binary form and a quotient just below
        // 13 would otherwise become 12.
        EXPECT_EQ(std::stoi(video->value("nb_frames", "0")), std::lround(c.length / kFrame));
        EXPECT_NEAR(duration_of(*video), c.length, kFrame);
        // Sound starts with the sample holding the first picture and stops with the last picture.
        EXPECT_NEAR(duration_of(*audio), c.length, kFrame);
    }
    EXPECT_EQ(testkit::ftyp_text(clip()), "isom 512 isom iso2 avc1 mp41");
}

// Every case above runs once on the plain file and once on the fragmented one.
INSTANTIATE_TEST_SUITE_P(PlainAndFragmented, ClipBoundaries, ::testing::Values(Fixture::video_aac, Fixture::fragmented));

TEST_F(ClipCutter, StretchesUnderHalfASecondAreRefused) {
    const auto source = fixture(Fixture::video_aac);
    // The limit applies to the clamped request, not to the pictures it would take: 1.0 to 1.499
    // touches 13 pictures, 0.52 s, and is still refused. 10 to 20 lies wholly past the 4 s source
    // and clamps to nothing. NaN makes every ordered comparison false, so a plain "shorter than
    // 0.5" test would let it through.
    for (auto [start, end] : {std::pair{1.0, 1.499}, {3.0, 2.0}, {10.0, 20.0}, {1.0, std::nan("")}}) {
        EXPECT_EQ(error_of(cut_clip(source, clip(), start, end)), "extrait trop court") << start << " " << end;
        // A refusal must come before the target is created.
        EXPECT_FALSE(std::filesystem::exists(clip()));
    }
}

TEST_F(ClipCutter, WithoutSyncTableTheClipStartsAtThePictureHoldingTheStart) {
    // Picture 38 starts at 37 * 0.04 = 1.48 and is on screen at 1.5, so the clip starts there and
    // not at a whole second. It runs to 3.0: 38 pictures, 1.52 s.
    const auto result = cut_clip(fixture(Fixture::all_intra), clip(), 1.5, 3.0);
    ASSERT_TRUE(std::holds_alternative<double>(result)) << error_of(result);
    EXPECT_NEAR(std::get<double>(result), 3.0 - 1.48, 1e-9);
    EXPECT_TRUE(testkit::decodes_cleanly(clip()));
}

TEST_F(ClipCutter, StartBeforeTheFirstKeyFrameBeginsAtTheFirstKeyFrame) {
    // The sync table is rewritten so that its first key frame is the one at 1 s.
    auto bytes = testkit::read_file(fixture(Fixture::video_only));
    // find_box gives the position of the box's name. Four bytes of version and flags follow it,
    // then the entry count at +8 and the first entry at +12.
    const auto stss = testkit::find_box(bytes, "stss");
    ASSERT_NE(stss, std::string::npos);
    // Checking the old value first proves that the offset really points at the first entry before
    // it is overwritten.
    ASSERT_EQ(testkit::get_be32(bytes, stss + 12), 1u);
    // Sample 26 starts at 25 * 0.04 = 1 s. A request from 0.2 to 2.0 therefore has no key frame to
    // move back to, and gives the second from 1.0 to 2.0.
    testkit::put_be32(bytes, stss + 12, 26);
    const auto source = dir / "late_key.mp4";
    testkit::write_file(source, bytes);

    const auto result = cut_clip(source, clip(), 0.2, 2.0);
    ASSERT_TRUE(std::holds_alternative<double>(result)) << error_of(result);
    EXPECT_NEAR(std::get<double>(result), 1.0, 1e-9);
}

TEST_F(ClipCutter, BFramesKeepTheirCompositionOffsetsAndDecode) {
    const auto result = cut_clip(fixture(Fixture::video_bframes), clip(), 1.5, 3.0);
    ASSERT_TRUE(std::holds_alternative<double>(result)) << error_of(result);
    // The start moves back to 1 s, giving 50 pictures of 0.04 s as in a file without B-frames:
    // reordered pictures must not change the range or the count.
    EXPECT_NEAR(std::get<double>(result), 2.0, 1e-9);
    EXPECT_TRUE(testkit::decodes_cleanly(clip()));
    const auto streams = testkit::probe_streams(clip());
    const auto* video = stream_of_kind(streams, "video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->value("nb_frames", ""), "50");
    // Lists the type of each decoded picture, one letter a line. Finding a B shows that the stream
    // was copied; the picture count alone would not.
    const auto frames = testkit::run_capture(
        "ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 '" + clip().string() + "'");
    ASSERT_TRUE(frames);
    EXPECT_NE(frames->find('B'), std::string::npos) << "B-frames were copied as they are";
}

TEST_F(ClipCutter, SoundIsCopiedOnlyFromAUsableAacTrack) {
    struct Case {
        Fixture kind;
        std::size_t streams;
    } cases[] = {{Fixture::video_aac, 2}, {Fixture::video_only, 1}, {Fixture::video_mp3, 1}};
    // MP3 sound is dropped without an error: the cut still succeeds and the clip has its picture
    // alone.
    for (const auto& c : cases) {
        const auto result = cut_clip(fixture(c.kind), clip(), 0.0, 2.0);
        ASSERT_TRUE(std::holds_alternative<double>(result)) << error_of(result);
        const auto streams = testkit::probe_streams(clip());
        EXPECT_EQ(streams.size(), c.streams) << static_cast<int>(c.kind);
        EXPECT_TRUE(stream_of_kind(streams, "video"));
    }

    // A sound track whose tables hold no sample.
    auto bytes = testkit::read_file(fixture(Fixture::video_aac));
    // The search for the tables starts at the "soun" handler type, because the handler comes
    // before the sample tables inside a track. A search from the start of the file could land in
    // the picture track.
    const auto sound_tables = testkit::find_box(bytes, "stbl", testkit::find_box(bytes, "soun"));
    // Both counts are cleared, so the two tables agree that the track has no samples. In stsz the
    // count is at +12, because the common sample size comes first at +8.
    testkit::put_be32(bytes, testkit::find_box(bytes, "stts", sound_tables) + 8, 0);
    testkit::put_be32(bytes, testkit::find_box(bytes, "stsz", sound_tables) + 12, 0);
    const auto source = dir / "empty_sound.mp4";
    testkit::write_file(source, bytes);
    const auto result = cut_clip(source, clip(), 0.0, 2.0);
    ASSERT_TRUE(std::holds_alternative<double>(result)) << error_of(result);
    EXPECT_EQ(testkit::probe_streams(clip()).size(), 1u);
}

// ---------------------------------------------------------------------------------------------

struct BrokenSource {
    const char* what;
    Fixture base;
    // Changes the bytes of the whole source in place. Null means the fixture is bad enough as it
    // is and is used directly.
    std::function<void(std::string&)> damage;
    std::string expected;  // the whole text, or its start when it ends with a space
};

// The offset counts from the box's name, and the first box of that name is the one changed. An
// offset of -4 reaches the box's own size: it wraps around as std::size_t, and adding it to the
// position wraps back to four bytes before the name.
void set_field(std::string& bytes, const char* box, std::size_t offset, std::uint32_t value) {
    const auto at = testkit::find_box(bytes, box);
    ASSERT_NE(at, std::string::npos) << box;
    testkit::put_be32(bytes, at + offset, value);
}

TEST_F(ClipCutter, DamagedSourcesGiveTheirErrorTextAndNoFile) {
    // Table counts sit at +8 and in stsz at +12; the timescale of mvhd and mdhd, in their 32-bit
    // layout, is at +16. Texts that start with "vidéo" come from reading the index, the others
    // from later steps of the cut.
    const BrokenSource cases[] = {
        {"text file", Fixture::video_only, [](std::string& b) { b = "not a video at all"; }, "vidéo : "},
        {"cut in the middle", Fixture::video_aac, [](std::string& b) { b.resize(b.size() / 2); },
         "vidéo : boîte mdat tronquée"},
        {"empty file", Fixture::video_only, [](std::string& b) { b.clear(); }, "vidéo : pas de boîte moov"},
        // Counts that would size arrays far beyond the file.
        {"huge sample-size count", Fixture::video_only, [](std::string& b) { set_field(b, "stsz", 12, 0x3fffffff); },
         "vidéo : table stsz plus grande que sa boîte"},
        {"huge time-to-sample count", Fixture::video_only,
         [](std::string& b) { set_field(b, "stts", 8, 0xfffffff0); }, "vidéo : table stts plus grande que sa boîte"},
        {"huge sample-to-chunk count", Fixture::video_only,
         [](std::string& b) { set_field(b, "stsc", 8, 0x10000000); }, "vidéo : table stsc plus grande que sa boîte"},
        {"huge chunk-offset count", Fixture::video_aac, [](std::string& b) { set_field(b, "stco", 8, 0x20000000); },
         "vidéo : table stco plus grande que sa boîte"},
        {"box larger than its parent", Fixture::video_only,
         [](std::string& b) { set_field(b, "stsz", -4, 0x7ffffff0); }, "vidéo : boîte stsz tronquée"},
        {"movie timescale 0", Fixture::video_only, [](std::string& b) { set_field(b, "mvhd", 16, 0); },
         "vidéo : échelle de temps nulle dans mvhd"},
        {"media timescale 0", Fixture::video_only, [](std::string& b) { set_field(b, "mdhd", 16, 0); },
         "vidéo : échelle de temps nulle dans mdhd"},
        // One renamed byte: the picture track keeps no timescale, and the writer used to spin on it.
        {"picture track without media header", Fixture::video_only,
         [](std::string& b) { b[testkit::find_box(b, "mdhd") + 3] = 'x'; }, "vidéo : piste sans boîte mdhd"},
        {"no picture track", Fixture::aac_only, nullptr, "pas d'image"},
        {"empty sync table", Fixture::video_only, [](std::string& b) { set_field(b, "stss", 8, 0); }, "pas d'image"},
        {"HEVC picture", Fixture::hevc_aac, nullptr, "format d'image inattendu"},
        {"picture format nobody knows", Fixture::video_only,
         [](std::string& b) { b.replace(testkit::find_box(b, "avc1", testkit::find_box(b, "stsd")), 4, "zzzz"); },
         "image : format zzzz inconnu"},
        {"no sequence parameter set", Fixture::video_only,
         [](std::string& b) { b[testkit::find_box(b, "avcC") + 9] = static_cast<char>(0xe0); }, "image : "},
        {"chunks outside the file", Fixture::video_only,
         [](std::string& b) {
             // The table keeps its size and count, so the index reads without complaint. Only
             // fetching the samples fails, since each chunk now claims to start about 2 GB into a
             // small file.
             const auto stco = testkit::find_box(b, "stco");
             for (std::uint32_t i = 0; i < testkit::get_be32(b, stco + 8); ++i)
                 testkit::put_be32(b, stco + 12 + 4 * i, 0x7f000000);
         },
         "lecture : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A clip left by an earlier case that wrongly succeeded must not make this one fail too.
        std::filesystem::remove(clip());
        auto source = fixture(c.base);
        if (c.damage) {
            auto bytes = testkit::read_file(source);
            c.damage(bytes);
            source = dir / "damaged.mp4";
            testkit::write_file(source, bytes);
        }
        // 2.5 s inside the source is well over the half-second limit, so a refusal for shortness
        // cannot hide the expected error.
        const auto error = error_of(cut_clip(source, clip(), 0.5, 3.0));
        if (c.expected.back() == ' ')
            EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << error;
        else
            EXPECT_EQ(error, c.expected);
        EXPECT_FALSE(std::filesystem::exists(clip()));
        // rfind from position 0 is a "starts with" test. Only index errors are compared with the
        // probe; the later steps belong to the cut.
        if (c.expected.rfind("vidéo", 0) == 0) {
            const auto probe = probe_video(source);
            ASSERT_TRUE(std::holds_alternative<std::string>(probe));
            EXPECT_EQ(std::get<std::string>(probe), error) << "probe reads the file the same way";
        }
    }
}

// A recording is written in fragments, each with its own index. Whatever stopped its writer (a
// kill, a logout, a full disk) cuts it anywhere: it is read up to its last whole fragment, and
// clips come out of that part.
TEST_F(ClipCutter, FragmentedRecordingIsReadUpToItsLastWholeFragment) {
    const auto whole = testkit::read_file(fixture(Fixture::fragmented));
    // A box starts with its four-byte size, so stepping back 4 from the name gives the box's first
    // byte.
    const std::size_t last_moof = whole.rfind("moof") - 4;
    const std::size_t last_mdat = whole.find("mdat", last_moof) - 4;
    const std::size_t mfra = whole.rfind("mfra") - 4;
    // The names are searched in raw bytes and could turn up by chance inside picture data. The
    // expected order of index, samples and closing table guards the cuts below against some such
    // hits.
    ASSERT_LT(last_moof, last_mdat);
    ASSERT_LT(last_mdat, mfra);
    struct Case {
        const char* what;
        std::size_t keep;  // bytes kept from the start
        // Each fragment holds one second, so losing any part of the last one leaves 3 s. Losing
        // only the closing table costs nothing, because the fragments carry their own indexes.
        double duration;   // the fragments up to 3 s, or the whole 4 s
    } cases[] = {
        {"finished file", whole.size(), 4.0},
        {"finished but for the fragment table at the end", mfra, 4.0},
        {"cut inside the last fragment's samples", last_mdat + 1000, 3.0},
        {"cut between the last index and its samples", last_mdat, 3.0},
        {"cut inside the last fragment's index", last_moof + 40, 3.0},
        {"cut inside the size of the last index", last_moof + 3, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto source = dir / "HALVO_cut.mp4";
        testkit::write_file(source, whole.substr(0, c.keep));
        const auto probe = probe_video(source);
        ASSERT_TRUE(std::holds_alternative<record::clips::VideoProbe>(probe)) << std::get<std::string>(probe);
        EXPECT_NEAR(std::get<record::clips::VideoProbe>(probe).duration, c.duration, 0.05);
        EXPECT_EQ(std::get<record::clips::VideoProbe>(probe).audio_tracks, 1u);

        // Without this, the previous case's clip could pass the checks below.
        std::filesystem::remove(clip());
        // The end at 10 s is clamped to whatever part was readable, and 1.5 moves back to the key
        // frame at 1 s: 3 s of clip from the finished file, 2 s from a torn one.
        const auto cut = cut_clip(source, clip(), 1.5, 10.0);
        ASSERT_TRUE(std::holds_alternative<double>(cut)) << std::get<std::string>(cut);
        EXPECT_NEAR(std::get<double>(cut), c.duration - 1.0, 0.05) << "from the key frame at 1 s to the end";
        EXPECT_TRUE(testkit::decodes_cleanly(clip()));
        const auto streams = testkit::probe_streams(clip());
        ASSERT_NE(stream_of_kind(streams, "audio"), nullptr);
        // The margin is wider than for the picture, since sound comes in samples of about 21 ms
        // (1024 / 48000) whose edges do not line up with the pictures.
        EXPECT_NEAR(duration_of(*stream_of_kind(streams, "audio")), c.duration - 1.0, 0.1);
    }

    // Torn before its first fragment's samples: there is nothing to cut; a torn movie header is
    // damage, as in a file written in one piece.
    const std::size_t first_mdat = whole.find("mdat") - 4;
    // The movie header is whole but no fragment is, so the recording reads as zero seconds long.
    // That is reported as too short, not as damage.
    testkit::write_file(dir / "HALVO_early.mp4", whole.substr(0, first_mdat + 100));
    EXPECT_EQ(error_of(cut_clip(dir / "HALVO_early.mp4", clip(), 0.0, 2.0)), "extrait trop court");
    testkit::write_file(dir / "HALVO_head.mp4", whole.substr(0, whole.find("moov") + 200));
    EXPECT_EQ(error_of(cut_clip(dir / "HALVO_head.mp4", clip(), 0.0, 2.0)), "vidéo : boîte moov tronquée");
}

// Copies of one track, each claiming as many one-byte samples as the file has bytes: each table
// fits the file, but together they used to make the reader keep an index entry per claimed
// sample (gigabytes for a 2 MB file).
TEST_F(ClipCutter, SamplesClaimedOverAllTracksMustFitTheFile) {
    auto bytes = testkit::read_file(fixture(Fixture::video_only));
    // A common sample size other than 0 means that stsz needs no entry per sample. Two million
    // samples can then be claimed without making the table any longer.
    const auto stsz = testkit::find_box(bytes, "stsz");
    testkit::put_be32(bytes, stsz + 8, 1);          // every sample one byte long
    testkit::put_be32(bytes, stsz + 12, 2000000);  // two million of them
    const auto stsc = testkit::find_box(bytes, "stsc");
    testkit::put_be32(bytes, stsc + 8, 1);          // all in one chunk
    testkit::put_be32(bytes, stsc + 12, 1);
    // The single entry reads: from chunk 1 on, 2000000 samples in each chunk. The chunk count is
    // set to 1 to match.
    testkit::put_be32(bytes, stsc + 16, 2000000);
    testkit::put_be32(bytes, testkit::find_box(bytes, "stco") + 8, 1);
    const auto trak = testkit::find_box(bytes, "trak") - 4;
    const std::string track = bytes.substr(trak, testkit::get_be32(bytes, trak));
    // With the original that makes 40 tracks claiming 80 million samples in all. Each insertion
    // goes in at the same position, so trak stays valid while the bytes behind it move.
    for (int i = 0; i < 39; ++i) bytes.insert(trak, track);
    const auto moov = testkit::find_box(bytes, "moov") - 4;
    // The parent's size has to grow by the 39 copies; otherwise they would reach past its end and
    // the file would be refused for a truncated box instead.
    testkit::put_be32(bytes, moov, testkit::get_be32(bytes, moov) + 39 * static_cast<std::uint32_t>(track.size()));
    // 2 MiB is 2097152 bytes, just above the 2000000 one-byte samples a track claims. Each track
    // alone therefore fits the file, and only the sum over all tracks can be refused.
    const std::size_t padded = 2 << 20;
    ASSERT_LT(bytes.size() + 8, padded);
    // A "free" box, which readers skip, fills the file up to that size. Its length includes its
    // own 8-byte header, which is the room checked for above.
    std::string free_box(padded - bytes.size(), '\0');
    testkit::put_be32(free_box, 0, static_cast<std::uint32_t>(free_box.size()));
    free_box.replace(4, 4, "free");
    bytes += free_box;
    const auto source = dir / "claims.mp4";
    testkit::write_file(source, bytes);

    const auto probe = probe_video(source);
    ASSERT_TRUE(std::holds_alternative<std::string>(probe));
    EXPECT_EQ(std::get<std::string>(probe), "vidéo : plus d'échantillons que le fichier ne peut en contenir");
    EXPECT_EQ(error_of(cut_clip(source, clip(), 0.5, 3.0)), std::get<std::string>(probe));
}

TEST_F(ClipCutter, FileAndTargetFailuresNameTheirStep) {
    const auto source = fixture(Fixture::video_aac);
    // The word before the colon names the step: "fichier" for opening the source, "dossier" for
    // making the target's directory, "clip" for the target itself. The rest is the system's text
    // and error number.
    EXPECT_EQ(error_of(cut_clip(dir / "missing.mp4", clip(), 0, 2)), "fichier : No such file or directory (os error 2)");
    EXPECT_EQ(error_of(cut_clip(dir.path(), clip(), 0, 2)), "fichier : Is a directory (os error 21)");

    // A plain file stands where the target's parent directory should be, so the directory step
    // fails before any clip is created.
    testkit::write_file(dir / "plain_file", "x");
    EXPECT_EQ(error_of(cut_clip(source, dir / "plain_file" / "clip.mp4", 0, 2)),
              "dossier : Not a directory (os error 20)");

    std::filesystem::create_directories(dir / "taken.mp4");
    EXPECT_EQ(error_of(cut_clip(source, dir / "taken.mp4", 0, 2)), "clip : Is a directory (os error 21)");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.mp4")) << "what was there is left alone";

    const auto before = testkit::read_file(source);
    // Only the first seven characters, "clip : ", are compared; the reason after them is left
    // open.
    EXPECT_EQ(error_of(cut_clip(source, source, 0, 2)).substr(0, 7), "clip : ");
    EXPECT_EQ(testkit::read_file(source), before) << "the source is never modified";
    // A hard link is the same file under a second name, so comparing paths would not notice it. An
    // unrelated file at the target is replaced, as the next test shows, but this one must be
    // refused.
    std::filesystem::create_hard_link(source, dir / "same.part");
    EXPECT_EQ(error_of(cut_clip(source, dir / "same.part", 0, 2)), "clip : File exists (os error 17)");
    EXPECT_EQ(testkit::read_file(source), before) << "nor under another of its names";
}

// The target is a new file of its own: what stood at its name (a working file left by an ending,
// a link to a file of the player's elsewhere) is never opened, and the player's file stays whole.
TEST_F(ClipCutter, TheTargetIsANewFileNeverOneThroughItsName) {
    const auto source = fixture(Fixture::video_aac);
    const auto outside = dir / "ailleurs";
    std::filesystem::create_directories(outside);
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> lay_out;
    };
    const Case cases[] = {
        {"a torn working file", [&](const auto& target) { testkit::write_file(target, "coupé à moitié"); }},
        {"a link to the player's video",
         [&](const auto& target) { std::filesystem::create_symlink(outside / "précieux.mp4", target); }},
        {"a link to nowhere yet",
         [&](const auto& target) { std::filesystem::create_symlink(outside / "nouveau.mp4", target); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for each case, so that damage done in one round is not reported again in
        // the next.
        testkit::write_file(outside / "précieux.mp4", "à garder");
        const auto target = dir / "HALVO_2026-03-01_21-05-09_clip01.part";
        c.lay_out(target);
        const auto cut = cut_clip(source, target, 0, 2);
        ASSERT_TRUE(std::holds_alternative<double>(cut)) << error_of(cut);
        // symlink_status looks at the name itself and does not follow it. A plain status check
        // would also accept a link that still points at a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
        EXPECT_TRUE(std::holds_alternative<halvo::record::clips::VideoProbe>(probe_video(target)));
        EXPECT_TRUE(testkit::read_file(outside / "précieux.mp4") == "à garder") << "the player's file rewritten";
        // Opening a dangling link for writing would create the file it points to, so this file
        // must not have appeared.
        EXPECT_FALSE(std::filesystem::exists(outside / "nouveau.mp4"));
        // Removes only the name, never what a link points to. The next case needs the name free,
        // because create_symlink fails on one that exists.
        std::filesystem::remove(target);
    }
}

TEST_F(ClipCutter, AFailedWriteLeavesNoFileBehind) {
    // The source has to be made before the limit is set, as the limit applies to every file this
    // process writes.
    const auto source = fixture(Fixture::video_aac);
    // The file-size limit makes the writer's own writes fail part way, as a full disk would.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. With SIGXFSZ
    // ignored, a write past 20000 bytes returns an error instead of ending the process.
    limited.rlim_cur = 20000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit is lifted right after the cut and before any check, so a failing assertion cannot
    // leave it in force for later tests.
    const auto result = cut_clip(source, clip(), 0.0, 4.0);
    ::setrlimit(RLIMIT_FSIZE, &saved);

    const auto error = error_of(result);
    // Either step may be the one that meets the limit, so both prefixes are accepted.
    EXPECT_TRUE(error.rfind("écriture : ", 0) == 0 || error.rfind("clip : ", 0) == 0) << error;
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(clip()));
}

}  // namespace

// The length goes into the header of a complete fragmented recording, where the web engine's
// player reads it; nothing else of the file changes, and a file that states it is left alone.
TEST_F(ClipCutter, MovieLengthIsWrittenIntoAFragmentedRecordingsHeader) {
    const auto whole = testkit::read_file(fixture(Fixture::fragmented));
    const std::size_t last_mdat = whole.find("mdat", whole.rfind("moof")) - 4;
    // This is the start of the box, not its name, so offsets are 4 larger than those given to
    // set_field: the timescale is at +20 and the duration at +24.
    const std::size_t mvhd = whole.find("mvhd") - 4;
    struct Case {
        const char* what;
        std::string bytes;
        std::uint32_t header_ms;  // the movie header's duration afterwards (timescale 1000)
    } cases[] = {
        {"complete recording", whole, 4000},
        {"cut short inside its last fragment", whole.substr(0, last_mdat + 500), 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir / "HALVO_len.mp4";
        testkit::write_file(file, c.bytes);
        // An empty result means that there was no error, whether or not anything had to be
        // written.
        ASSERT_EQ(record::clips::write_movie_length(file), std::nullopt);
        const auto after = testkit::read_file(file);
        // The size stays the same even for the torn recording: its unfinished last fragment is
        // kept, and just not counted in the length.
        ASSERT_EQ(after.size(), c.bytes.size());
        EXPECT_EQ(testkit::get_be32(after, mvhd + 20), 1000u) << "timescale";
        EXPECT_NEAR(double(testkit::get_be32(after, mvhd + 24)), c.header_ms, 50.0);
        // Both sides leave out the four bytes of the duration, at +24 to +27, and must match in
        // everything else.
        EXPECT_EQ(after.substr(0, mvhd + 24) + after.substr(mvhd + 28), c.bytes.substr(0, mvhd + 24) + c.bytes.substr(mvhd + 28))
            << "nothing but the duration changes";
        const auto probe = probe_video(file);
        ASSERT_TRUE(std::holds_alternative<record::clips::VideoProbe>(probe));
        EXPECT_NEAR(std::get<record::clips::VideoProbe>(probe).duration, c.header_ms / 1000.0, 0.05);
        EXPECT_EQ(record::clips::write_movie_length(file), std::nullopt) << "a second time changes nothing";
        EXPECT_EQ(testkit::read_file(file), after);
    }

    const auto plain = fixture(Fixture::video_aac);
    const auto before = testkit::read_file(plain);
    EXPECT_EQ(record::clips::write_movie_length(plain), std::nullopt);
    EXPECT_EQ(testkit::read_file(plain), before) << "a file written in one piece states its length";

    testkit::write_file(dir / "HALVO_text.mp4", "not a video");
    // value_or turns a success into an empty string, in which the prefix is not found, so the
    // check also fails if a text file were accepted.
    EXPECT_EQ(record::clips::write_movie_length(dir / "HALVO_text.mp4").value_or("").rfind("vidéo : ", 0), 0u);
    EXPECT_EQ(testkit::read_file(dir / "HALVO_text.mp4"), "not a video");

    // A link at the recording's name, to a torn recording of the player's elsewhere: never written.
    const auto torn = whole.substr(0, last_mdat + 500);
    std::filesystem::create_directories(dir / "ailleurs");
    testkit::write_file(dir / "ailleurs" / "torn.mp4", torn);
    std::filesystem::create_symlink(dir / "ailleurs" / "torn.mp4", dir / "HALVO_link.mp4");
    EXPECT_EQ(record::clips::write_movie_length(dir / "HALVO_link.mp4").value_or("").rfind("fichier : ", 0), 0u);
    EXPECT_TRUE(testkit::read_file(dir / "ailleurs" / "torn.mp4") == torn) << "the player's file rewritten";

    // A second name of the player's torn recording at the recording's name: without a working
    // name for a copy, the length is not written at all.
    std::filesystem::create_hard_link(dir / "ailleurs" / "torn.mp4", dir / "HALVO_second_name.mp4");
    // Unlike the symbolic link, this name is an ordinary regular file by type, so looking only for
    // links would not catch it. The error starts the same way in both cases.
    EXPECT_EQ(record::clips::write_movie_length(dir / "HALVO_second_name.mp4").value_or("").rfind("fichier : ", 0), 0u);
    EXPECT_TRUE(testkit::read_file(dir / "ailleurs" / "torn.mp4") == torn) << "the player's file rewritten";
}
