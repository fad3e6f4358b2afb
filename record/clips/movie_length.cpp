#include "record/clips/movie_length.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "record/clips/clip_cutter.hpp"
#include "record/state/library_files.hpp"

namespace halvo::record::clips {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string os_text(int e) { return fmt::format("{} (os error {})", std::strerror(e), e); }

std::uint64_t be(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

bool read_exact(int fd, std::uint64_t at, std::uint8_t* out, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Where the box of that type starts among the boxes of [begin, end), and where its payload does.
struct Box {
    std::uint64_t payload = 0;
    std::uint64_t end = 0;
};
std::optional<Box> find_box(int fd, std::uint64_t begin, std::uint64_t end, const char (&type)[5]) {
    for (std::uint64_t pos = begin; end - pos >= 8;) {
        std::array<std::uint8_t, 16> head{};
        if (!read_exact(fd, pos, head.data(), 8)) return std::nullopt;
        std::uint64_t size = be(head.data(), 4);
        std::uint64_t header = 8;
        if (size == 1) {
            if (end - pos < 16 || !read_exact(fd, pos + 8, head.data() + 8, 8)) return std::nullopt;
            size = be(head.data() + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - pos;
        }
        if (size < header || size > end - pos) return std::nullopt;
        if (std::memcmp(head.data() + 4, type, 4) == 0) return Box{pos + header, pos + size};
        pos += size;
    }
    return std::nullopt;
}

bool write_exact(int fd, std::uint64_t at, const std::uint8_t* data, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        const ssize_t put = ::pwrite(fd, data + done, n - done, static_cast<off_t>(at + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Another name leads to the file (a hard link: perhaps a video of the player's elsewhere), and a
// write in place would change that file too. The file is copied under `copy`, a new file of our
// own, the length written there, and the copy takes our name only: the other name keeps the file
// as it was.
std::optional<std::string> write_into_copy(int from, std::uint64_t size, std::span<const std::uint8_t> field,
                                           off_t field_at, const std::filesystem::path& file,
                                           const std::filesystem::path& copy) {
    Fd to;
    to.fd = state::create_own_file(copy);
    if (to.fd < 0) return "copie : " + os_text(errno);
    const auto fail = [&](int error) -> std::optional<std::string> {
        ::close(to.fd);
        to.fd = -1;
        state::remove_working_name(copy);
        return "copie : " + os_text(error);
    };
    std::vector<std::uint8_t> buffer(1 << 20);
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
        errno = 0;
        if (!read_exact(from, at, buffer.data(), n)) return fail(errno != 0 ? errno : EIO);
        if (!write_exact(to.fd, at, buffer.data(), n)) return fail(errno);
        at += n;
    }
    if (!write_exact(to.fd, static_cast<std::uint64_t>(field_at), field.data(), field.size())) return fail(errno);
    // The copy replaces the recording: it must be on disk before the rename outlives a power cut.
    if (::fsync(to.fd) != 0) return fail(errno);
    if (::close(to.fd) != 0) {
        const int error = errno;
        to.fd = -1;
        state::remove_working_name(copy);
        return "copie : " + os_text(error);
    }
    to.fd = -1;
    if (const int error = state::rename_plain_file(copy, file); error != 0) {
        state::remove_working_name(copy);
        return "copie : " + os_text(error);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> write_movie_length(const std::filesystem::path& file, const std::filesystem::path& copy) {
    const auto probe = probe_video(file);
    if (const auto* error = std::get_if<std::string>(&probe)) return *error;
    const double seconds = std::get<VideoProbe>(probe).duration;

    Fd f;
    // Written in place: the file itself, never one a link at its name leads to.
    f.fd = state::open_plain_file(file, O_RDWR);
    if (f.fd < 0) return "fichier : " + os_text(errno);
    const off_t size = ::lseek(f.fd, 0, SEEK_END);
    if (size < 0) return "fichier : " + os_text(errno);
    const auto moov = find_box(f.fd, 0, static_cast<std::uint64_t>(size), "moov");
    const auto mvhd = moov ? find_box(f.fd, moov->payload, moov->end, "mvhd") : std::nullopt;
    if (!mvhd) return std::string("vidéo : pas de boîte mvhd");

    // Version and flags, then (version 1) 8-byte times, timescale, 8-byte duration, or
    // (version 0) 4-byte times, timescale, 4-byte duration.
    std::array<std::uint8_t, 32> head{};
    const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(mvhd->end - mvhd->payload, head.size()));
    if (have < 20 || !read_exact(f.fd, mvhd->payload, head.data(), have)) return std::string("vidéo : boîte mvhd tronquée");
    const bool v1 = head[0] == 1;
    if (v1 && have < 32) return std::string("vidéo : boîte mvhd tronquée");
    const std::uint64_t timescale = be(head.data() + (v1 ? 20 : 12), 4);
    const std::size_t at = v1 ? 24 : 16;
    const int bytes = v1 ? 8 : 4;
    if (be(head.data() + at, bytes) != 0) return std::nullopt;  // the writer stated it already

    std::uint64_t length = static_cast<std::uint64_t>(std::llround(seconds * static_cast<double>(timescale)));
    if (!v1) length = std::min<std::uint64_t>(length, 0xffffffffu);
    std::array<std::uint8_t, 8> field{};
    for (int i = 0; i < bytes; ++i) field[i] = static_cast<std::uint8_t>(length >> (8 * (bytes - 1 - i)));
    const auto field_at = static_cast<off_t>(mvhd->payload + at);

    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return "fichier : " + os_text(errno);
    if (st.st_nlink > 1) {
        if (copy.empty()) return std::string("fichier : un autre nom y mène, durée non écrite");
        return write_into_copy(f.fd, static_cast<std::uint64_t>(size), {field.data(), static_cast<std::size_t>(bytes)},
                               field_at, file, copy);
    }
    const ssize_t put = ::pwrite(f.fd, field.data(), static_cast<std::size_t>(bytes), field_at);
    if (put != bytes) return "fichier : " + os_text(put < 0 ? errno : ENOSPC);
    if (::close(f.fd) != 0) {
        f.fd = -1;
        return "fichier : " + os_text(errno);
    }
    f.fd = -1;
    return std::nullopt;
}

}  // namespace halvo::record::clips
