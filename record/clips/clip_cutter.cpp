#include "record/clips/clip_cutter.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "record/state/library_files.hpp"

namespace halvo::record::clips {

namespace {

using Failure = std::optional<std::string>;

// Both the reading and the writing go through buffers of this size: a long clip then costs a
// few hundred system calls instead of tens of thousands.
constexpr int kIoBufferBytes = 1 << 20;
// The first read after a seek: enough for a fragment's index, which the demuxer visits one after
// the other, seeking over the samples between. A whole buffer there would read most of the file
// to index a long fragmented recording.
constexpr std::uint64_t kReadAfterSeek = 16 << 10;
constexpr double kShortestClip = 0.5;
// Far more than any recording holds; bounds what a hostile file can make us keep.
constexpr std::size_t kMaxTracks = 1000;
constexpr int kMaxBoxDepth = 16;

constexpr std::string_view kNoPicture = "pas d'image";

std::string os_error_text(int e) { return fmt::format("{} (os error {})", std::strerror(e), e); }

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

constexpr std::uint32_t box_type(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

std::string box_name(std::uint32_t type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((type >> shift) & 0xff);
        if (c < 0x20 || c > 0x7e) return fmt::format("0x{:08x}", type);
        name.push_back(c);
    }
    return name;
}

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t be24(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]; }
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t(be32(p)) << 32) | be32(p + 4); }

// ---------------------------------------------------------------------------------------------
// Structure check. libavformat trusts the counts of the sample tables and of a few other boxes
// when it sizes its arrays, so a small damaged file could make it allocate gigabytes. Before the
// file reaches it, every box is checked to lie inside its parent and the file, and every count
// that sizes an array against the bytes that must hold its entries. The walk also gathers the
// header facts the cutter's choices rest on: movie header, track ids, handlers, timescales,
// sample entry kinds and picture sizes.

struct TrackFacts {
    std::uint32_t id = 0;
    std::uint32_t handler = 0;
    std::uint32_t timescale = 0;
    std::uint32_t entry = 0;  // kind of the first sample entry; 0 when there is none
    std::uint16_t header_width = 0;
    std::uint16_t header_height = 0;
    std::uint16_t entry_width = 0;  // from an avc1 entry
    std::uint16_t entry_height = 0;
    std::uint64_t stts_samples = 0;  // samples counted by the time-to-sample table
    std::uint64_t stts_total = 0;    // their summed durations
    bool empty_sync_table = false;   // an stss box that lists no sample
};

struct MovieFacts {
    bool has_header = false;
    std::uint32_t timescale = 0;
    std::uint64_t duration = 0;
    std::vector<TrackFacts> tracks;
    // Written in fragments (the movie box extends into moof boxes): the samples are indexed
    // fragment by fragment, and the movie header holds no duration.
    bool fragmented = false;
    // Bytes of the file that are read: all of it, except for a fragmented file whose writer was
    // stopped in the middle of a fragment, which ends after its last whole one.
    std::uint64_t readable = 0;
};

constexpr std::uint32_t kAvc1 = box_type("avc1");
constexpr std::uint32_t kMp4a = box_type("mp4a");
constexpr std::uint32_t kVide = box_type("vide");
constexpr std::uint32_t kSoun = box_type("soun");

bool is_container(std::uint32_t type) {
    switch (type) {
        case box_type("moov"): case box_type("trak"): case box_type("mdia"): case box_type("minf"):
        case box_type("stbl"): case box_type("edts"): case box_type("dinf"): case box_type("mvex"):
        case box_type("moof"): case box_type("traf"): case box_type("mfra"): case box_type("udta"):
            return true;
        default:
            return false;
    }
}

class StructureCheck {
public:
    StructureCheck(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    Failure run(MovieFacts& facts) {
        facts_ = &facts;
        facts.readable = size_;
        if (auto failure = walk(0, size_, 0, 0, -1)) return failure;
        if (!facts.has_header) return std::string("pas de boîte moov");
        // A fragment's index with none of its samples after it: the writer stopped between the two.
        if (facts.fragmented && last_top_type_ == box_type("moof")) facts.readable = last_top_start_;
        if (facts.timescale == 0) return std::string("échelle de temps nulle dans mvhd");
        // A track without a media header has no timescale: the writer would spin for ever on a
        // time base of 1/0, so such a file is refused here, whatever the track holds.
        for (const auto& track : facts.tracks)
            if (track.timescale == 0) return std::string("piste sans boîte mdhd");
        return std::nullopt;
    }

private:
    Failure read_at(std::uint64_t pos, std::uint8_t* out, std::size_t n) const {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(pos + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return os_error_text(errno);
            if (got == 0) return std::string("fin de fichier inattendue");
            done += static_cast<std::size_t>(got);
        }
        return std::nullopt;
    }

    Failure walk(std::uint64_t begin, std::uint64_t end, std::uint32_t parent, int depth, int track) {
        if (depth > kMaxBoxDepth) return std::string("boîtes trop imbriquées");
        std::uint64_t pos = begin;
        // Fewer than 8 bytes left cannot hold a box: some writers end a container with 4 zero bytes.
        while (end - pos >= 8) {
            std::array<std::uint8_t, 16> head{};
            if (auto failure = read_at(pos, head.data(), 8)) return failure;
            std::uint64_t size = be32(head.data());
            const std::uint32_t type = be32(head.data() + 4);
            std::uint64_t header = 8;
            // A writer stopped mid-fragment (killed, or out of disk space) leaves its last box
            // cut short: the file is read up to the fragment before it.
            const auto torn = [&]() -> Failure {
                if (depth != 0 || !facts_->fragmented) return fmt::format("boîte {} tronquée", box_name(type));
                facts_->readable = last_top_type_ == box_type("moof") ? last_top_start_ : pos;
                last_top_type_ = 0;
                return std::nullopt;
            };
            if (size == 1) {
                if (end - pos < 16) return torn();
                if (auto failure = read_at(pos + 8, head.data() + 8, 8)) return failure;
                size = be64(head.data() + 8);
                header = 16;
            } else if (size == 0) {
                size = end - pos;  // runs to the end of its parent
            }
            if (size < header) return fmt::format("taille invalide pour la boîte {}", box_name(type));
            if (size > end - pos) return torn();
            const std::uint64_t payload = pos + header;
            const std::uint64_t length = size - header;

            if (type == box_type("cmov")) return std::string("film compressé non pris en charge");
            if (type == box_type("mvex") && parent == box_type("moov")) facts_->fragmented = true;
            if (depth == 0) {
                last_top_type_ = type;
                last_top_start_ = pos;
            }
            if (is_container(type)) {
                int inner = track;
                if (type == box_type("trak")) {
                    if (facts_->tracks.size() >= kMaxTracks) return std::string("trop de pistes");
                    facts_->tracks.emplace_back();
                    inner = static_cast<int>(facts_->tracks.size()) - 1;
                }
                if (auto failure = walk(payload, payload + length, type, depth + 1, inner)) return failure;
            } else if (type == box_type("meta")) {
                // An ISO meta box starts with version and flags (zero); a QuickTime one with a child.
                std::uint64_t skip = 0;
                if (length >= 4) {
                    std::array<std::uint8_t, 4> first{};
                    if (auto failure = read_at(payload, first.data(), 4)) return failure;
                    if (be32(first.data()) == 0) skip = 4;
                }
                if (auto failure = walk(payload + skip, payload + length, type, depth + 1, track)) return failure;
            } else if (auto failure = check_box(type, parent, payload, length, track)) {
                return failure;
            }
            pos += size;
        }
        return std::nullopt;
    }

    // A table of count entries of entry_bytes each, starting at `entries` inside the payload.
    Failure check_table(std::uint32_t type, std::uint64_t length, std::uint64_t entries, std::uint64_t count,
                        std::uint64_t entry_bytes) const {
        const std::uint64_t room = length > entries ? length - entries : 0;
        const bool fits = entry_bytes == 0 ? count <= size_ : count <= room / entry_bytes;
        if (!fits) return fmt::format("table {} plus grande que sa boîte", box_name(type));
        return std::nullopt;
    }

    Failure check_box(std::uint32_t type, std::uint32_t parent, std::uint64_t payload, std::uint64_t length,
                      int track) {
        std::array<std::uint8_t, 128> b{};
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, b.size()));
        auto truncated = [&] { return fmt::format("boîte {} tronquée", box_name(type)); };
        auto need = [&](std::size_t bytes) { return bytes <= n; };
        auto load = [&]() -> Failure { return read_at(payload, b.data(), n); };
        TrackFacts* facts = track >= 0 ? &facts_->tracks[static_cast<std::size_t>(track)] : nullptr;
        const std::uint8_t* p = b.data();

        switch (type) {
            case box_type("mvhd"): {
                if (parent != box_type("moov")) return std::nullopt;
                if (auto f = load()) return f;
                const bool v1 = n >= 1 && p[0] == 1;
                if (!need(v1 ? 32 : 20)) return truncated();
                facts_->has_header = true;
                facts_->timescale = be32(p + (v1 ? 20 : 12));
                facts_->duration = v1 ? be64(p + 24) : be32(p + 16);
                return std::nullopt;
            }
            case box_type("tkhd"): {
                if (!facts) return std::nullopt;
                if (auto f = load()) return f;
                const bool v1 = n >= 1 && p[0] == 1;
                const std::size_t dims = v1 ? 84 : 76;
                if (!need(dims + 8)) return truncated();
                facts->id = be32(p + (v1 ? 20 : 12));
                facts->header_width = static_cast<std::uint16_t>(be32(p + dims) >> 16);
                facts->header_height = static_cast<std::uint16_t>(be32(p + dims + 4) >> 16);
                return std::nullopt;
            }
            case box_type("mdhd"): {
                if (!facts || parent != box_type("mdia")) return std::nullopt;
                if (auto f = load()) return f;
                const bool v1 = n >= 1 && p[0] == 1;
                if (!need(v1 ? 24 : 16)) return truncated();
                facts->timescale = be32(p + (v1 ? 20 : 12));
                if (facts->timescale == 0) return std::string("échelle de temps nulle dans mdhd");
                return std::nullopt;
            }
            case box_type("hdlr"): {
                if (!facts || parent != box_type("mdia")) return std::nullopt;
                if (auto f = load()) return f;
                if (!need(12)) return truncated();
                facts->handler = be32(p + 8);
                return std::nullopt;
            }
            case box_type("stsd"): {
                if (auto f = load()) return f;
                if (!need(8)) return truncated();
                const std::uint32_t count = be32(p + 4);
                if (auto f = check_table(type, length, 8, count, 8)) return f;
                if (!facts || parent != box_type("stbl") || count == 0) return std::nullopt;
                if (!need(16)) return truncated();
                facts->entry = be32(p + 12);
                if (facts->entry == kAvc1) {
                    // Visual sample entry: 8 bytes of box header, 8 of reserved and data reference,
                    // 16 of pre-defined fields, then width and height.
                    if (!need(44) || be32(p + 8) < 36) return truncated();
                    facts->entry_width = be16(p + 40);
                    facts->entry_height = be16(p + 42);
                }
                return std::nullopt;
            }
            case box_type("stts"): {
                if (auto f = load()) return f;
                if (!need(8)) return truncated();
                const std::uint32_t count = be32(p + 4);
                if (auto f = check_table(type, length, 8, count, 8)) return f;
                if (facts && parent == box_type("stbl")) return sum_durations(payload + 8, count, *facts);
                return std::nullopt;
            }
            case box_type("stss"): {
                if (auto f = load()) return f;
                if (!need(8)) return truncated();
                if (facts && parent == box_type("stbl")) facts->empty_sync_table = be32(p + 4) == 0;
                return check_table(type, length, 8, be32(p + 4), 4);
            }
            case box_type("ctts"): case box_type("co64"):
            case box_type("stsc"): case box_type("stco"): case box_type("stps"):
            case box_type("keys"): {
                if (auto f = load()) return f;
                if (!need(8)) return truncated();
                const std::uint64_t entry = type == box_type("stsc")   ? 12
                                            : type == box_type("stco") || type == box_type("stss") ||
                                                      type == box_type("stps")
                                                ? 4
                                                : 8;
                return check_table(type, length, 8, be32(p + 4), entry);
            }
            case box_type("stsz"): {
                if (auto f = load()) return f;
                if (!need(12)) return truncated();
                const std::uint32_t sample_size = be32(p + 4);
                const std::uint64_t count = be32(p + 8);
                if (sample_size == 0) {
                    if (auto f = check_table(type, length, 12, count, 4)) return f;
                    return claim_samples(count, 1);
                }
                // Samples of a fixed size must all fit in the file.
                if (count > size_ / sample_size) return fmt::format("table {} plus grande que le fichier", box_name(type));
                return claim_samples(count, sample_size);
            }
            case box_type("stz2"): {
                if (auto f = load()) return f;
                if (!need(12)) return truncated();
                const std::uint64_t bits = std::uint64_t(be32(p + 8)) * p[7];
                return check_table(type, length * 8, 12 * 8, bits, 1);
            }
            case box_type("elst"): {
                if (auto f = load()) return f;
                if (!need(8)) return truncated();
                return check_table(type, length, 8, be32(p + 4), p[0] == 1 ? 20 : 12);
            }
            case box_type("sbgp"): {
                if (auto f = load()) return f;
                const std::size_t at = p[0] == 1 ? 12 : 8;
                if (!need(at + 4)) return truncated();
                return check_table(type, length, at + 4, be32(p + at), 8);
            }
            case box_type("sgpd"): {
                if (auto f = load()) return f;
                if (!need(1)) return truncated();
                const std::size_t at = 8 + (p[0] == 1 ? 4 : 0) + (p[0] >= 2 ? 4 : 0);
                if (!need(at + 4)) return truncated();
                return check_table(type, length, at + 4, be32(p + at), 1);
            }
            case box_type("trun"): {
                if (auto f = load()) return f;
                if (!need(8)) return truncated();
                const std::uint32_t flags = be24(p + 1);
                const std::uint64_t fixed = 8 + ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0);
                const std::uint64_t per_sample = 4u * static_cast<unsigned>(__builtin_popcount(flags & 0xf00));
                if (auto f = check_table(type, length, fixed, be32(p + 4), per_sample)) return f;
                return claim_samples(be32(p + 4), 1);
            }
            case box_type("tfra"): {
                if (auto f = load()) return f;
                if (!need(16)) return truncated();
                const std::uint32_t sizes = be32(p + 8);
                const std::uint64_t entry = (p[0] == 1 ? 16 : 8) + ((sizes >> 4) & 3) + ((sizes >> 2) & 3) +
                                            (sizes & 3) + 3;
                return check_table(type, length, 16, be32(p + 12), entry);
            }
            case box_type("saiz"): {
                if (auto f = load()) return f;
                const std::size_t at = 4 + ((be24(p + 1) & 1) ? 8 : 0);
                if (!need(at + 5)) return truncated();
                if (p[at] != 0) return std::nullopt;  // one default size: no table
                return check_table(type, length, at + 5, be32(p + at + 1), 1);
            }
            case box_type("saio"): {
                if (auto f = load()) return f;
                const std::size_t at = 4 + ((be24(p + 1) & 1) ? 8 : 0);
                if (!need(at + 4)) return truncated();
                return check_table(type, length, at + 4, be32(p + at), p[0] == 0 ? 4 : 8);
            }
            case box_type("senc"): {
                if (auto f = load()) return f;
                if (!need(8)) return truncated();
                return check_table(type, length, 8, be32(p + 4), 1);
            }
            case box_type("sidx"): {
                if (auto f = load()) return f;
                const std::size_t at = p[0] == 0 ? 22 : 30;
                if (!need(at + 2)) return truncated();
                return check_table(type, length, at + 2, be16(p + at), 12);
            }
            case box_type("pssh"): {
                if (auto f = load()) return f;
                if (n < 1 || p[0] == 0) return std::nullopt;
                if (!need(24)) return truncated();
                return check_table(type, length, 24, be32(p + 20), 16);
            }
            default:
                return std::nullopt;
        }
    }

    // libavformat keeps an index entry per sample of every track and fragment run, so the samples
    // claimed over the whole file (each at least one byte, or its fixed size) must fit in it:
    // otherwise copies of one track could each claim the whole file.
    Failure claim_samples(std::uint64_t count, std::uint64_t bytes_each) {
        const std::uint64_t room = size_ - std::min(size_, claimed_bytes_);
        if (count > room / bytes_each) return std::string("plus d'échantillons que le fichier ne peut en contenir");
        claimed_bytes_ += count * bytes_each;
        return std::nullopt;
    }

    // The track's total duration: the sample after the last one begins there.
    Failure sum_durations(std::uint64_t at, std::uint32_t count, TrackFacts& facts) const {
        constexpr std::uint32_t kBlock = 512;
        std::array<std::uint8_t, kBlock * 8> block{};
        const auto add = [](std::uint64_t a, std::uint64_t b) {
            return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
        };
        facts.stts_samples = 0;
        facts.stts_total = 0;
        for (std::uint32_t done = 0; done < count;) {
            const std::uint32_t now = std::min(kBlock, count - done);
            if (auto failure = read_at(at + std::uint64_t(done) * 8, block.data(), std::size_t(now) * 8)) return failure;
            for (std::uint32_t i = 0; i < now; ++i) {
                const std::uint64_t samples = be32(block.data() + 8 * i);
                facts.stts_samples = add(facts.stts_samples, samples);
                facts.stts_total = add(facts.stts_total, samples * be32(block.data() + 8 * i + 4));
            }
            done += now;
        }
        return std::nullopt;
    }

    int fd_;
    std::uint64_t size_;
    std::uint64_t claimed_bytes_ = 0;
    MovieFacts* facts_ = nullptr;
    std::uint32_t last_top_type_ = 0;  // the last box at the top of the file, and where it starts
    std::uint64_t last_top_start_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Source file, opened through our own descriptor: a file name is never taken for a protocol.

struct FileIo {
    int fd = -1;
    std::uint64_t size = 0;  // reading: where the readable part of the file ends
    std::uint64_t pos = 0;   // reading: the next byte read
    bool sought = false;     // reading: the last move was a seek
};

// Reads stop at file->size, so a torn fragment after it is never seen.
int read_source(void* opaque, std::uint8_t* buf, int size) {
    auto* file = static_cast<FileIo*>(opaque);
    if (file->pos >= file->size) return AVERROR_EOF;
    std::uint64_t want = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file->size - file->pos);
    if (file->sought) want = std::min(want, kReadAfterSeek);
    file->sought = false;
    for (;;) {
        const ssize_t got = ::pread(file->fd, buf, static_cast<std::size_t>(want), static_cast<off_t>(file->pos));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return AVERROR(errno);
        if (got == 0) return AVERROR_EOF;
        file->pos += static_cast<std::uint64_t>(got);
        return static_cast<int>(got);
    }
}

std::int64_t seek_source(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<FileIo*>(opaque);
    const auto size = static_cast<std::int64_t>(file->size);
    if (whence & AVSEEK_SIZE) return size;
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<std::int64_t>(file->pos); break;
        case SEEK_END: base = size; break;
        default: return AVERROR(EINVAL);
    }
    if (offset < -base || offset > std::numeric_limits<std::int64_t>::max() - base) return AVERROR(EINVAL);
    file->pos = static_cast<std::uint64_t>(base + offset);
    file->sought = true;
    return base + offset;
}

int write_target(void* opaque, std::uint8_t* buf, int size) {
    auto* file = static_cast<FileIo*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t put = ::write(file->fd, buf + done, static_cast<std::size_t>(size - done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return AVERROR(errno);
        done += static_cast<int>(put);
    }
    return done;
}

std::int64_t seek_file(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<FileIo*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        if (::fstat(file->fd, &st) != 0) return AVERROR(errno);
        return st.st_size;
    }
    const off_t at = ::lseek(file->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

AVIOContext* make_io(FileIo& file, bool writing) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) return nullptr;
    AVIOContext* io = avio_alloc_context(buffer, kIoBufferBytes, writing ? 1 : 0, &file, writing ? nullptr : read_source,
                                         writing ? write_target : nullptr, writing ? seek_file : seek_source);
    if (!io) av_free(buffer);
    return io;
}

void free_io(AVIOContext*& io) {
    if (!io) return;
    av_freep(&io->buffer);
    avio_context_free(&io);
}

class Source {
public:
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() {
        if (fmt) avformat_close_input(&fmt);
        free_io(io_);
        if (file_.fd >= 0) ::close(file_.fd);
    }

    // Returns the whole error text ("fichier : …" or "vidéo : …").
    Failure open(const std::filesystem::path& path) {
        file_.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file_.fd < 0) return "fichier : " + os_error_text(errno);
        struct stat st {};
        if (::fstat(file_.fd, &st) != 0) return "fichier : " + os_error_text(errno);
        if (S_ISDIR(st.st_mode)) return "fichier : " + os_error_text(EISDIR);
        file_.size = static_cast<std::uint64_t>(st.st_size);
        device = st.st_dev;
        inode = st.st_ino;

        if (auto failure = StructureCheck(file_.fd, file_.size).run(facts)) return "vidéo : " + *failure;
        file_.size = facts.readable;

        io_ = make_io(file_, false);
        fmt = avformat_alloc_context();
        if (!io_ || !fmt) return "vidéo : " + av_error_text(AVERROR(ENOMEM));
        fmt->pb = io_;
        // Samples exactly as stored: no parser, no values inferred, no edit list applied (the
        // sample tables' own timeline, first sample at 0, is the one the cut is measured on).
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOFILLIN | AVFMT_FLAG_NOPARSE;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "ignore_editlist", "1", 0);
        const int rc = avformat_open_input(&fmt, "", av_find_input_format("mp4"), &options);
        av_dict_free(&options);
        if (rc < 0) return "vidéo : " + av_error_text(rc);  // fmt was freed by the failed open
        return std::nullopt;
    }

    const TrackFacts* choose(std::uint32_t handler) const {
        const TrackFacts* best = nullptr;
        for (const auto& t : facts.tracks)
            if (t.handler == handler && (!best || t.id < best->id)) best = &t;
        return best;
    }

    AVStream* stream_of(const TrackFacts& track) const {
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (static_cast<std::uint32_t>(fmt->streams[i]->id) == track.id) return fmt->streams[i];
        return nullptr;
    }

    // The movie header's duration; for a fragmented file, which has none there, the end of its
    // longest track as its fragments tell it.
    double duration_seconds() const {
        if (facts.fragmented) {
            std::int64_t ms = 0;
            for (unsigned i = 0; i < fmt->nb_streams; ++i) {
                const AVStream* st = fmt->streams[i];
                if (st->duration > 0)
                    ms = std::max(ms, av_rescale_q_rnd(st->duration, st->time_base, AVRational{1, 1000}, AV_ROUND_DOWN));
            }
            return static_cast<double>(ms) / 1000.0;
        }
        const unsigned __int128 ms = static_cast<unsigned __int128>(facts.duration) * 1000 / facts.timescale;
        return static_cast<double>(ms) / 1000.0;
    }

    MovieFacts facts;
    AVFormatContext* fmt = nullptr;
    dev_t device = 0;
    ino_t inode = 0;

private:
    FileIo file_;
    AVIOContext* io_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Codec configurations.

struct AvcConfig {
    std::uint8_t length_size_minus_one = 3;
    std::vector<std::uint8_t> sps;
    std::vector<std::uint8_t> pps;
    std::vector<std::uint8_t> chroma_tail;  // the high profiles' chroma and bit-depth bytes
};

// Takes the first sequence and picture parameter sets out of an avcC record; the error is the
// text after "image : ".
std::variant<AvcConfig, std::string> read_avc_config(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 7 || data[0] != 1) return std::string("configuration avcC illisible");
    AvcConfig config;
    config.length_size_minus_one = data[4] & 3;
    std::size_t at = 5;
    auto take_sets = [&](std::size_t count, std::vector<std::uint8_t>& first) -> bool {
        for (std::size_t i = 0; i < count; ++i) {
            if (size - at < 2) return false;
            const std::size_t len = be16(data + at);
            at += 2;
            if (size - at < len) return false;
            if (i == 0) first.assign(data + at, data + at + len);
            at += len;
        }
        return true;
    };
    const std::size_t sps_count = data[at++] & 0x1f;
    if (!take_sets(sps_count, config.sps)) return std::string("configuration avcC tronquée");
    if (at >= size) return std::string("configuration avcC tronquée");
    const std::size_t pps_count = data[at++];
    if (!take_sets(pps_count, config.pps)) return std::string("configuration avcC tronquée");
    if (config.sps.size() < 4) return std::string("pas de jeu de paramètres de séquence dans avcC");
    if (config.pps.empty()) return std::string("pas de jeu de paramètres d'image dans avcC");
    const std::uint8_t profile = config.sps[1];
    if ((profile == 100 || profile == 110 || profile == 122 || profile == 144) && size - at >= 3)
        config.chroma_tail.assign(data + at, data + at + 3);
    return config;
}

std::vector<std::uint8_t> avc_record(const AvcConfig& c) {
    std::vector<std::uint8_t> out = {1, c.sps[1], c.sps[2], c.sps[3],
                                     static_cast<std::uint8_t>(0xfc | c.length_size_minus_one), 0xe1};
    auto put_set = [&](const std::vector<std::uint8_t>& set) {
        out.push_back(static_cast<std::uint8_t>(set.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(set.size() & 0xff));
        out.insert(out.end(), set.begin(), set.end());
    };
    put_set(c.sps);
    out.push_back(1);
    put_set(c.pps);
    if (!c.chroma_tail.empty()) {
        out.insert(out.end(), c.chroma_tail.begin(), c.chroma_tail.end());
        out.push_back(0);  // no sequence parameter set extensions
    }
    return out;
}

// The AAC decoder configuration (AudioSpecificConfig) makes the audio usable when its object type,
// sampling-frequency index and channel configuration are ones a player can take.
bool usable_aac_config(const std::uint8_t* data, std::size_t size) {
    std::size_t bit = 0;
    auto take = [&](unsigned count, unsigned& value) {
        value = 0;
        for (unsigned i = 0; i < count; ++i, ++bit) {
            if (bit / 8 >= size) return false;
            value = (value << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return true;
    };
    unsigned object_type = 0, frequency_index = 0, channels = 0, escaped = 0;
    if (!data || !take(5, object_type)) return false;
    if (object_type == 31) {
        if (!take(6, escaped)) return false;
        object_type = 32 + escaped;
    }
    if (!take(4, frequency_index)) return false;
    if (frequency_index == 15 && !take(24, escaped)) return false;
    if (!take(4, channels)) return false;
    const bool type_ok = object_type >= 1 && object_type <= 46 && object_type != 10 && object_type != 11 &&
                         object_type != 18 && object_type != 31;
    return type_ok && frequency_index <= 12 && channels >= 1 && channels <= 7;
}

// ---------------------------------------------------------------------------------------------
// Sample tables as libavformat indexed them (one entry per sample, edit lists ignored).

struct TrackSamples {
    AVStream* stream = nullptr;
    std::uint32_t timescale = 1;
    std::int64_t origin = 0;            // decode time of the first sample
    std::vector<std::uint64_t> times;   // decode time of each sample, first at 0
    std::vector<std::size_t> sync;      // 1-based numbers of the sync samples
    std::optional<std::uint64_t> total;  // decode time after the last sample, when the tables agree

    // Decode time after the 0-based sample i. Durations come from the tables, not from the
    // demuxer's packets: after a seek it no longer reports them.
    std::uint64_t end_of(std::size_t i) const {
        if (i + 1 < times.size()) return std::max(times[i + 1], times[i]);
        return total && *total > times[i] ? *total : times[i];
    }
};

TrackSamples index_track(AVStream* stream, const TrackFacts& facts, bool with_sync) {
    TrackSamples t;
    t.stream = stream;
    t.timescale = facts.timescale;
    const int n = avformat_index_get_entries_count(stream);
    if (n <= 0) return t;
    t.origin = avformat_index_get_entry(stream, 0)->timestamp;
    t.times.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(stream, i);
        t.times.push_back(e->timestamp > t.origin ? static_cast<std::uint64_t>(e->timestamp - t.origin) : 0);
        if (with_sync && (e->flags & AVINDEX_KEYFRAME)) t.sync.push_back(static_cast<std::size_t>(i) + 1);
    }
    if (facts.stts_samples == static_cast<std::uint64_t>(n)) t.total = facts.stts_total;
    // Fragments carry their samples' durations instead: the demuxer ends the track after the last one.
    else if (facts.stts_samples == 0 && stream->duration > t.origin) t.total = static_cast<std::uint64_t>(stream->duration - t.origin);
    // The demuxer marks the first sample as a key frame even when the sync table lists none.
    if (facts.empty_sync_table) t.sync.clear();
    return t;
}

// How much later than recorded the pictures of a fragmented file sit on its timeline. Such a file
// has no edit list to hide the sound encoder's priming (about 21 ms of AAC at 48 kHz): its writer
// starts the first picture at 0 and lengthens it by the priming, so every later picture, key
// frames included, lies that much past the time it was recorded. The excess of the first
// picture's duration over the second's; a first picture longer by more than a tenth of a second
// is a pause of the capture, not priming, and shifts nothing.
std::uint64_t priming_lead(const TrackSamples& t) {
    if (t.times.size() < 3) return 0;
    const std::uint64_t first = t.times[1] - t.times[0];
    const std::uint64_t second = t.times[2] >= t.times[1] ? t.times[2] - t.times[1] : first;
    if (first <= second || first - second > t.timescale / 10) return 0;
    return first - second;
}

// Seconds to ticks of a timescale, truncated; negative (or not a number) gives 0.
std::uint64_t to_ticks(double seconds, std::uint32_t timescale) {
    const double ticks = seconds * timescale;
    if (!(ticks > 0)) return 0;
    if (ticks >= 18446744073709549568.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ticks);
}

// ---------------------------------------------------------------------------------------------
// Target file and writer.

class Target {
public:
    explicit Target(std::filesystem::path path) : path_(std::move(path)) {}
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        release();
        if (!kept_) state::remove_working_name(path_);
    }

    Failure create() {
        // A file of its own: whatever stood at the name (a clip's or a trim's working name, left
        // by an ending, or a link put there) is never opened, let alone written through.
        file_.fd = state::create_own_file(path_);
        if (file_.fd < 0) {
            kept_ = true;  // nothing of ours to remove
            return os_error_text(errno);
        }
        io_ = make_io(file_, true);
        if (!io_) return av_error_text(AVERROR(ENOMEM));
        if (avformat_alloc_output_context2(&out, nullptr, "mp4", nullptr) < 0 || !out)
            return av_error_text(AVERROR(ENOMEM));
        out->pb = io_;
        // Left to itself the muxer empties the buffer after every sample, one write per sample.
        out->flush_packets = 0;
        return std::nullopt;
    }

    // Flushes and closes the file; the error text is the system's or the writer's.
    Failure close() {
        avio_flush(io_);
        const int io_error = io_->error;
        release();
        if (io_error < 0) return av_error_text(io_error);
        if (close_error_ != 0) return os_error_text(close_error_);
        return std::nullopt;
    }

    void keep() { kept_ = true; }

    AVFormatContext* out = nullptr;

private:
    void release() {
        if (out) {
            avformat_free_context(out);
            out = nullptr;
        }
        free_io(io_);
        if (file_.fd >= 0) {
            if (::close(file_.fd) != 0) close_error_ = errno;
            file_.fd = -1;
        }
    }

    std::filesystem::path path_;
    FileIo file_;
    AVIOContext* io_ = nullptr;
    int close_error_ = 0;
    bool kept_ = false;
};

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// A selected sample waiting to be written.
struct Pending {
    Packet packet;
    std::uint64_t time = 0;  // decode time on its track, first sample at 0
    std::uint64_t end = 0;   // decode time after it
    double seconds = 0.0;
    double end_seconds = 0.0;
};

// Follows one track's packets as the demuxer hands them over and keeps those of the span.
struct TrackCopy {
    TrackSamples samples;
    SampleSpan span;  // 1-based
    AVStream* out = nullptr;
    std::size_t next = 0;  // 0-based index expected next
    bool done = false;
    std::deque<Pending> queue;

    // The 0-based sample index of a packet of this track, or -1 when the tables do not hold it.
    long locate(const AVPacket& pkt) {
        const int n = avformat_index_get_entries_count(samples.stream);
        if (next < static_cast<std::size_t>(n) && avformat_index_get_entry(samples.stream, static_cast<int>(next))->pos == pkt.pos)
            return static_cast<long>(next);
        for (int i = 0; i < n; ++i)
            if (avformat_index_get_entry(samples.stream, i)->pos == pkt.pos) return i;
        return -1;
    }

    std::uint64_t first_time() const { return samples.times[span.first - 1]; }
};

// Writes one selected sample with its bytes, duration, composition offset and sync flag; the
// output track's timeline starts at 0 with the first copied sample.
Failure write_sample(AVFormatContext* out, TrackCopy& track, Pending& item) {
    AVPacket* pkt = item.packet.get();
    const std::int64_t offset = pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE ? pkt->pts - pkt->dts : 0;
    const bool sync = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    pkt->dts = static_cast<std::int64_t>(item.time - track.first_time());
    pkt->pts = pkt->dts + offset;
    pkt->duration = static_cast<std::int64_t>(item.end - item.time);
    pkt->flags = sync ? AV_PKT_FLAG_KEY : 0;
    pkt->pos = -1;
    pkt->stream_index = track.out->index;
    av_packet_rescale_ts(pkt, AVRational{1, static_cast<int>(track.samples.timescale)}, track.out->time_base);
    const int rc = av_write_frame(out, pkt);
    if (rc < 0) return "écriture : " + av_error_text(rc);
    return std::nullopt;
}

AVStream* add_video_track(AVFormatContext* out, const TrackFacts& facts, const AvcConfig& avc) {
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st) return nullptr;
    const auto record = avc_record(avc);
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_H264;
    par->codec_tag = MKTAG('a', 'v', 'c', '1');
    par->width = facts.entry_width;
    par->height = facts.entry_height;
    par->extradata = static_cast<std::uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return nullptr;
    std::memcpy(par->extradata, record.data(), record.size());
    par->extradata_size = static_cast<int>(record.size());
    st->time_base = AVRational{1, static_cast<int>(facts.timescale)};
    return st;
}

AVStream* add_audio_track(AVFormatContext* out, const AVStream* source, const TrackFacts& facts,
                          const TrackSamples& samples) {
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st) return nullptr;
    const AVCodecParameters* in = source->codecpar;
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_AAC;
    par->codec_tag = MKTAG('m', 'p', '4', 'a');
    par->sample_rate = in->sample_rate;
    // The writer wants the samples per frame: one sample's duration when the track counts time
    // in sound samples, as AAC tracks do.
    par->frame_size = in->frame_size;
    if (par->frame_size == 0 && samples.times.size() > 1 && facts.timescale == static_cast<std::uint32_t>(in->sample_rate))
        par->frame_size = static_cast<int>(std::min<std::uint64_t>(samples.times[1] - samples.times[0], 1u << 16));
    par->bit_rate = in->bit_rate;
    if (av_channel_layout_copy(&par->ch_layout, &in->ch_layout) < 0) return nullptr;
    par->extradata = static_cast<std::uint8_t*>(av_mallocz(static_cast<std::size_t>(in->extradata_size) +
                                                           AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return nullptr;
    std::memcpy(par->extradata, in->extradata, static_cast<std::size_t>(in->extradata_size));
    par->extradata_size = in->extradata_size;
    st->time_base = AVRational{1, static_cast<int>(facts.timescale)};
    return st;
}

bool usable_audio(const TrackFacts& facts, const AVStream* stream) {
    if (!stream || facts.entry != kMp4a) return false;
    const AVCodecParameters* par = stream->codecpar;
    return par->codec_id == AV_CODEC_ID_AAC && par->sample_rate > 0 &&
           usable_aac_config(par->extradata, static_cast<std::size_t>(std::max(par->extradata_size, 0)));
}

}  // namespace

std::optional<SampleSpan> sample_range(const std::vector<std::uint64_t>& decode_times,
                                       const std::vector<std::size_t>* sync_samples, std::uint64_t start_ticks,
                                       std::uint64_t end_ticks) {
    const std::size_t n = decode_times.size();
    if (n < 1) return std::nullopt;
    std::size_t f = 0;
    for (const auto t : decode_times)
        if (t <= start_ticks) ++f;
    f = std::max<std::size_t>(f, 1);

    std::size_t first = f;
    if (sync_samples) {
        if (sync_samples->empty()) return std::nullopt;
        first = 0;
        for (const auto s : *sync_samples)
            if (s <= f) first = std::max(first, s);
        if (first == 0) first = sync_samples->front();
    }
    if (first < 1 || first > n) return std::nullopt;

    std::size_t last = 0;
    for (const auto t : decode_times)
        if (t < end_ticks) ++last;
    last = std::min(std::max(last, first), n);
    return SampleSpan{first, last};
}

std::variant<VideoProbe, std::string> probe_video(const std::filesystem::path& source) {
    Source src;
    if (auto failure = src.open(source)) return *failure;
    const TrackFacts* video = src.choose(kVide);
    if (!video) return std::string(kNoPicture);
    VideoProbe probe;
    probe.duration = src.duration_seconds();
    const bool from_entry = video->entry == kAvc1;
    probe.width = from_entry ? video->entry_width : video->header_width;
    probe.height = from_entry ? video->entry_height : video->header_height;
    for (const auto& t : src.facts.tracks)
        if (t.handler == kSoun) ++probe.audio_tracks;
    return probe;
}

std::variant<double, std::string> cut_clip(const std::filesystem::path& source, const std::filesystem::path& target,
                                           double start, double end) {
    Source src;
    if (auto failure = src.open(source)) return *failure;

    const double duration = src.duration_seconds();
    start = std::min(duration, std::max(0.0, start));
    end = std::min(duration, std::max(start, end));
    // Written so that a time that is not a number also counts as too short.
    if (!(end - start >= kShortestClip)) return std::string("extrait trop court");

    const TrackFacts* video = src.choose(kVide);
    if (!video) return std::string(kNoPicture);
    AVStream* video_stream = src.stream_of(*video);
    if (!video_stream) return fmt::format("vidéo : piste {} illisible", video->id);
    if (video->entry != kAvc1) {
        if (video->entry == 0) return std::string("image : piste sans description d'échantillon");
        if (video_stream->codecpar->codec_id != AV_CODEC_ID_NONE) return std::string("format d'image inattendu");
        return fmt::format("image : format {} inconnu", box_name(video->entry));
    }

    TrackCopy v;
    v.samples = index_track(video_stream, *video, true);
    // The stretch asked is in recorded time: on a fragmented file it lies that much later.
    const std::uint64_t lead = src.facts.fragmented ? priming_lead(v.samples) : 0;
    const double lead_seconds = static_cast<double>(lead) / video->timescale;
    const auto video_span = sample_range(v.samples.times, &v.samples.sync, to_ticks(start, video->timescale) + lead,
                                         to_ticks(end, video->timescale) + lead);
    if (!video_span) return std::string(kNoPicture);
    v.span = *video_span;
    const double video_start = static_cast<double>(v.first_time()) / video->timescale;

    const auto avc = read_avc_config(video_stream->codecpar->extradata,
                                     static_cast<std::size_t>(std::max(video_stream->codecpar->extradata_size, 0)));
    if (const auto* error = std::get_if<std::string>(&avc)) return "image : " + *error;

    // Sound only from a usable AAC track that holds samples; otherwise the clip is silent.
    std::optional<TrackCopy> a;
    const TrackFacts* audio = src.choose(kSoun);
    AVStream* audio_stream = audio ? src.stream_of(*audio) : nullptr;
    if (audio && usable_audio(*audio, audio_stream)) {
        TrackCopy candidate;
        candidate.samples = index_track(audio_stream, *audio, false);
        if (auto span = sample_range(candidate.samples.times, nullptr, to_ticks(video_start, audio->timescale),
                                     to_ticks(end + lead_seconds, audio->timescale))) {
            candidate.span = *span;
            a = std::move(candidate);
        }
    }
    if (video->timescale > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        (a && audio->timescale > static_cast<std::uint32_t>(std::numeric_limits<int>::max())))
        return std::string("vidéo : échelle de temps trop grande");

    if (target.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return "dossier : " + os_error_text(ec.value());
    }
    // The target's name is taken over: it must not be the file being read (a link at it is
    // another file, and only the link goes).
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && existing.st_dev == src.device && existing.st_ino == src.inode)
        return "clip : " + os_error_text(EEXIST);

    Target out(target);
    if (auto failure = out.create()) return "clip : " + *failure;
    v.out = add_video_track(out.out, *video, std::get<AvcConfig>(avc));
    if (!v.out) return "clip : " + av_error_text(AVERROR(ENOMEM));
    if (a) {
        a->out = add_audio_track(out.out, audio_stream, *audio, a->samples);
        if (!a->out) return "clip : " + av_error_text(AVERROR(ENOMEM));
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "video_track_timescale", std::to_string(video->timescale).c_str(), 0);
    av_dict_set(&options, "use_editlist", "0", 0);
    const int header = avformat_write_header(out.out, &options);
    const bool all_taken = av_dict_count(options) == 0;
    av_dict_free(&options);
    if (header < 0) return "clip : " + av_error_text(header);
    if (!all_taken) return "clip : " + av_error_text(AVERROR_OPTION_NOT_FOUND);

    // Only the tracks copied are read; the demuxer then hands their samples over in time order.
    for (unsigned i = 0; i < src.fmt->nb_streams; ++i)
        src.fmt->streams[i]->discard =
            (src.fmt->streams[i] == video_stream || (a && src.fmt->streams[i] == audio_stream)) ? AVDISCARD_DEFAULT
                                                                                                 : AVDISCARD_ALL;
    // Start reading a second early (on both tracks' own timestamps), so neither track's first
    // selected sample lies before where the demuxer resumes; earlier samples are skipped.
    std::int64_t seek_at = avformat_index_get_entry(video_stream, static_cast<int>(v.span.first - 1))->timestamp;
    if (a) {
        const std::int64_t audio_at =
            avformat_index_get_entry(audio_stream, static_cast<int>(a->span.first - 1))->timestamp;
        seek_at = std::min(seek_at, av_rescale_q(audio_at, audio_stream->time_base, video_stream->time_base));
    }
    seek_at -= video->timescale;
    const int sought = av_seek_frame(src.fmt, video_stream->index, seek_at, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    if (sought < 0) return "lecture : " + av_error_text(sought);

    const double video_timescale = video->timescale;
    double clip_end = 0.0;
    bool reached_end = false;
    for (;;) {
        // Each picture goes out after every selected sound sample that starts before it ends.
        while (!v.queue.empty()) {
            Pending& picture = v.queue.front();
            if (a && !a->done && (a->queue.empty() || a->queue.back().seconds < picture.end_seconds)) break;
            while (a && !a->queue.empty() && a->queue.front().seconds < picture.end_seconds) {
                if (auto failure = write_sample(out.out, *a, a->queue.front())) return *failure;
                a->queue.pop_front();
            }
            if (auto failure = write_sample(out.out, v, picture)) return *failure;
            v.queue.pop_front();
        }
        if (v.done && v.queue.empty()) break;
        if (reached_end) {
            if (!v.done) return "lecture : " + av_error_text(AVERROR_EOF);
            break;
        }

        Packet pkt(av_packet_alloc());
        if (!pkt) return "lecture : " + av_error_text(AVERROR(ENOMEM));
        const int rc = av_read_frame(src.fmt, pkt.get());
        if (rc == AVERROR_EOF) {
            reached_end = true;
            if (a) a->done = true;
            continue;
        }
        if (rc < 0) return "lecture : " + av_error_text(rc);

        TrackCopy* track = pkt->stream_index == video_stream->index ? &v
                           : (a && pkt->stream_index == audio_stream->index) ? &*a
                                                                             : nullptr;
        if (!track || track->done) continue;
        const long index = track->locate(*pkt);
        if (index < 0) continue;  // a sample the tables do not locate is left out
        track->next = static_cast<std::size_t>(index) + 1;
        const std::size_t number = static_cast<std::size_t>(index) + 1;
        if (number < track->span.first) continue;
        if (number > track->span.last) {
            track->done = true;
            continue;
        }
        const AVIndexEntry* entry = avformat_index_get_entry(track->samples.stream, static_cast<int>(index));
        if (pkt->size != entry->size) return "lecture : " + av_error_text(AVERROR_INVALIDDATA);
        Pending item;
        item.time = track->samples.times[static_cast<std::size_t>(index)];
        item.end = track->samples.end_of(static_cast<std::size_t>(index));
        item.seconds = static_cast<double>(item.time) / track->samples.timescale;
        item.end_seconds = static_cast<double>(item.end) / track->samples.timescale;
        item.packet = std::move(pkt);
        if (track == &v) clip_end = static_cast<double>(item.end - v.first_time()) / video_timescale;
        if (number == track->span.last) track->done = true;
        track->queue.push_back(std::move(item));
    }

    const int trailer = av_write_trailer(out.out);
    if (trailer < 0) return "clip : " + av_error_text(trailer);
    if (auto failure = out.close()) return "clip : " + *failure;
    out.keep();
    return clip_end;
}

bool writing_failure(std::string_view failure) {
    return failure.starts_with("clip : ") || failure.starts_with("dossier : ") || failure.starts_with("écriture : ");
}

}  // namespace halvo::record::clips
