#include "update/tar_unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace halvo::update {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 512;
// Long names and extended headers never need more.
constexpr std::uint64_t kMaxMetaBytes = 64 * 1024;

constexpr const char* kUnreadable = "archive illisible";
constexpr const char* kTruncated = "archive tronquée";
constexpr const char* kTooBig = "archive trop grande";
constexpr const char* kWriteFailed = "écriture impossible ({})";

// The archive's bytes, inflated as they are read.
class GzipSource {
public:
    explicit GzipSource(const fs::path& file) : file_(std::fopen(file.c_str(), "rb")) {
        std::memset(&z_, 0, sizeof z_);
        ok_ = file_ && inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK;
        inited_ = ok_;
    }
    ~GzipSource() {
        if (inited_) inflateEnd(&z_);
        if (file_) std::fclose(file_);
    }
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    // Fills exactly n bytes; false at the end of the stream or on damage (see damaged()).
    bool read(unsigned char* out, std::size_t n) {
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(n);
        while (ok_ && z_.avail_out > 0) {
            if (ended_) return false;
            if (z_.avail_in == 0) {
                const std::size_t got = std::fread(in_.data(), 1, in_.size(), file_);
                if (got == 0) {
                    damaged_ = true;  // the compressed stream stops before its own end
                    return false;
                }
                z_.next_in = in_.data();
                z_.avail_in = static_cast<uInt>(got);
            }
            const int r = inflate(&z_, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                ended_ = true;
            } else if (r != Z_OK) {
                damaged_ = true;
                return false;
            }
        }
        return ok_ && z_.avail_out == 0;
    }
    bool opened() const { return ok_; }
    bool damaged() const { return damaged_; }

private:
    std::FILE* file_;
    z_stream z_;
    std::array<unsigned char, 1 << 16> in_{};
    bool ok_ = false;
    bool inited_ = false;
    bool ended_ = false;
    bool damaged_ = false;
};

std::optional<std::uint64_t> read_number(const unsigned char* field, std::size_t size) {
    if (field[0] & 0x80) {  // base-256, for values octal cannot hold
        std::uint64_t v = field[0] & 0x7f;
        for (std::size_t i = 1; i < size; ++i) {
            if (v >> 55) return std::nullopt;
            v = (v << 8) | field[i];
        }
        return v;
    }
    std::uint64_t v = 0;
    std::size_t i = 0;
    while (i < size && field[i] == ' ') ++i;
    bool digits = false;
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (v >> 60) return std::nullopt;
        v = v * 8 + (field[i] - '0');
        digits = true;
    }
    for (; i < size; ++i) {
        if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
    }
    if (!digits) return std::nullopt;
    return v;
}

std::string text_field(const unsigned char* field, std::size_t size) {
    const auto* end = static_cast<const unsigned char*>(std::memchr(field, 0, size));
    return std::string(reinterpret_cast<const char*>(field), end ? std::size_t(end - field) : size);
}

bool checksum_matches(const unsigned char* h) {
    const auto stored = read_number(h + 148, 8);
    if (!stored) return false;
    std::uint64_t sum = 0;
    std::int64_t signed_sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const unsigned char c = (i >= 148 && i < 156) ? ' ' : h[i];
        sum += c;
        signed_sum += static_cast<signed char>(c);
    }
    return *stored == sum || static_cast<std::int64_t>(*stored) == signed_sum;
}

// The name's steps below the folder, or nullopt when it may not be unpacked at all.
std::optional<std::vector<std::string>> steps_of(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return std::nullopt;
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = std::min(name.find('/', start), name.size());
        const std::string step = name.substr(start, end - start);
        if (step == "..") return std::nullopt;
        if (!step.empty() && step != ".") steps.push_back(step);
        start = end + 1;
    }
    return steps;
}

// Where a link's target leads, by name, from the folder holding the link: steps are taken against
// a root that has no name and no parent, so a target climbing out and back in by the folder's own
// name (which the folder loses once it is swapped in) counts as leaving it. nullopt when it leaves.
// Each named step may turn out to be a link (`expand` gives its target, or nothing): its target is
// then followed from there, up to kMaxHops links.
constexpr int kMaxHops = 40;
std::optional<std::vector<std::string>> follow_in_root(
    std::vector<std::string> at, std::string_view target,
    const std::function<std::optional<std::string>(const std::vector<std::string>&)>& expand) {
    std::vector<std::string> pending;  // the steps still to take, last one first
    auto push_target = [&pending](std::string_view t) {
        if (t.empty() || t.front() == '/' || t.find('\0') != std::string_view::npos) return false;
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= t.size()) {
            const auto end = std::min(t.find('/', start), t.size());
            parts.emplace_back(t.substr(start, end - start));
            start = end + 1;
        }
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
        return true;
    };
    if (!push_target(target)) return std::nullopt;
    int hops = 0;
    while (!pending.empty()) {
        const std::string step = std::move(pending.back());
        pending.pop_back();
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            if (at.empty()) return std::nullopt;
            at.pop_back();
            continue;
        }
        at.push_back(step);
        if (const auto link = expand(at)) {
            if (++hops > kMaxHops) return std::nullopt;
            at.pop_back();
            if (!push_target(*link)) return std::nullopt;
        }
    }
    return at;
}

fs::path join(const fs::path& root, const std::vector<std::string>& steps, std::size_t count) {
    fs::path p = root;
    for (std::size_t i = 0; i < count; ++i) p /= steps[i];
    return p;
}

// Pax extended header records: "<length> <key>=<value>\n".
bool read_pax(const std::string& data, std::optional<std::string>& path, std::optional<std::string>& link,
              std::optional<std::uint64_t>& size) {
    std::size_t at = 0;
    while (at < data.size()) {
        const auto space = data.find(' ', at);
        if (space == std::string::npos) return false;
        std::uint64_t length = 0;
        for (std::size_t i = at; i < space; ++i) {
            if (data[i] < '0' || data[i] > '9' || length > data.size()) return false;
            length = length * 10 + std::uint64_t(data[i] - '0');
        }
        if (length <= space - at + 1 || at + length > data.size() || data[at + length - 1] != '\n') return false;
        const std::string record = data.substr(space + 1, at + length - space - 2);
        const auto eq = record.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = record.substr(0, eq);
        const std::string value = record.substr(eq + 1);
        if (key == "path") path = value;
        if (key == "linkpath") link = value;
        if (key == "size") {
            std::uint64_t v = 0;
            if (value.empty() || value.size() > 18) return false;
            for (char c : value) {
                if (c < '0' || c > '9') return false;
                v = v * 10 + std::uint64_t(c - '0');
            }
            size = v;
        }
        at += length;
    }
    return true;
}

class Unpacker {
public:
    Unpacker(GzipSource& source, fs::path root, const UnpackLimits& limits)
        : source_(source), root_(std::move(root)), limits_(limits) {}

    std::optional<std::string> run();

private:
    std::optional<std::string> entry(const unsigned char* h, std::string name, std::string link, std::uint64_t size);
    std::optional<std::string> read_data(std::uint64_t size, std::string& out);
    std::optional<std::string> skip_padding(std::uint64_t size);
    std::optional<std::string> skip_data(std::uint64_t size);
    std::optional<std::string> write_file(const fs::path& path, std::uint64_t size, mode_t mode);
    std::optional<std::string> parents(const std::vector<std::string>& steps, const std::string& name);
    std::optional<std::string> check_links();
    std::optional<std::string> failed_read() const { return std::string(source_.damaged() ? kUnreadable : kTruncated); }

    GzipSource& source_;
    fs::path root_;
    UnpackLimits limits_;
    std::uint64_t total_ = 0;
    std::uint64_t entries_ = 0;
};

std::optional<std::string> Unpacker::run() {
    std::array<unsigned char, kBlock> h{};
    std::optional<std::string> long_name;
    std::optional<std::string> long_link;
    std::optional<std::uint64_t> pax_size;
    for (;;) {
        if (!source_.read(h.data(), kBlock)) return failed_read();
        if (std::all_of(h.begin(), h.end(), [](unsigned char c) { return c == 0; })) break;
        if (!checksum_matches(h.data())) return std::string(kUnreadable);
        if (++entries_ > limits_.max_entries) return std::string(kTooBig);
        const auto header_size = read_number(h.data() + 124, 12);
        if (!header_size) return std::string(kUnreadable);
        const char type = static_cast<char>(h[156]);
        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            const std::uint64_t size = *header_size;
            if (size > kMaxMetaBytes) return std::string(kUnreadable);
            std::string data;
            if (auto e = read_data(size, data)) return e;
            if (type == 'L' || type == 'K') {
                const auto nul = data.find('\0');
                (type == 'L' ? long_name : long_link) = data.substr(0, nul);
            } else if (type == 'x' && !read_pax(data, long_name, long_link, pax_size)) {
                return std::string(kUnreadable);
            }
            continue;
        }

        std::string name = long_name.value_or("");
        if (!long_name) {
            const std::string magic = text_field(h.data() + 257, 6);
            const std::string prefix = magic == "ustar" ? text_field(h.data() + 345, 155) : "";
            name = text_field(h.data(), 100);
            if (!prefix.empty()) name = prefix + "/" + name;
        }
        const std::uint64_t size = pax_size.value_or(*header_size);
        std::string link = long_link.value_or(text_field(h.data() + 157, 100));
        long_name.reset();
        long_link.reset();
        pax_size.reset();
        if (auto e = entry(h.data(), std::move(name), std::move(link), size)) return e;
    }
    return check_links();
}

std::optional<std::string> Unpacker::read_data(std::uint64_t size, std::string& out) {
    out.resize(size);
    if (size > 0 && !source_.read(reinterpret_cast<unsigned char*>(out.data()), size)) return failed_read();
    return skip_padding(size);
}

std::optional<std::string> Unpacker::skip_padding(std::uint64_t size) {
    const std::size_t pad = (kBlock - size % kBlock) % kBlock;
    std::array<unsigned char, kBlock> scratch{};
    if (pad > 0 && !source_.read(scratch.data(), pad)) return failed_read();
    return std::nullopt;
}

// Folders and links carry no data; whatever an archive puts there is passed over.
std::optional<std::string> Unpacker::skip_data(std::uint64_t size) {
    if (size > kMaxMetaBytes) return std::string(kUnreadable);
    std::string scratch;
    return read_data(size, scratch);
}

// Every folder on the way must be a real folder (made when missing), never a link.
std::optional<std::string> Unpacker::parents(const std::vector<std::string>& steps, const std::string& name) {
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const fs::path p = join(root_, steps, i);
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) return fmt::format("chemin à travers un lien : {}", name);
            if (!S_ISDIR(st.st_mode)) return fmt::format("entrée refusée : {}", name);
        } else if (::mkdir(p.c_str(), 0755) != 0) {
            return fmt::format(kWriteFailed, std::strerror(errno));
        }
    }
    return std::nullopt;
}

std::optional<std::string> Unpacker::write_file(const fs::path& path, std::uint64_t size, mode_t mode) {
    if (total_ + size > limits_.max_total_bytes || total_ + size < total_) return std::string(kTooBig);
    total_ += size;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return fmt::format("entrée en double : {}", path.filename().string());
        return fmt::format(kWriteFailed, std::strerror(errno));
    }
    std::array<unsigned char, 1 << 16> buffer{};
    std::optional<std::string> error;
    std::uint64_t left = size;
    while (left > 0 && !error) {
        const std::size_t n = std::min<std::uint64_t>(left, buffer.size());
        if (!source_.read(buffer.data(), n)) {
            error = failed_read();
            break;
        }
        std::size_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd, buffer.data() + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = fmt::format(kWriteFailed, std::strerror(w < 0 ? errno : ENOSPC));
                break;
            }
            done += std::size_t(w);
        }
        left -= n;
    }
    // No set-id bits and nothing writable by others, whatever the archive says.
    if (!error && ::fchmod(fd, (mode & 0755) | 0600) != 0) error = fmt::format(kWriteFailed, std::strerror(errno));
    if (::close(fd) != 0 && !error) error = fmt::format(kWriteFailed, std::strerror(errno));
    if (error) return error;
    return skip_padding(size);
}

std::optional<std::string> Unpacker::entry(const unsigned char* h, std::string name, std::string link,
                                           std::uint64_t size) {
    const char type = static_cast<char>(h[156]);
    const auto mode = read_number(h + 100, 8).value_or(0644);
    const auto steps = steps_of(name);
    if (!steps) return fmt::format("entrée hors du dossier : {}", name);
    if (steps->empty()) {
        // The folder itself ("./"): nothing to make.
        if (type != '5') return fmt::format("entrée refusée : {}", name);
        return skip_data(size);
    }
    if (auto e = parents(*steps, name)) return e;
    const fs::path path = join(root_, *steps, steps->size());
    switch (type) {
        case '0':
        case '\0':
        case '7': return write_file(path, size, static_cast<mode_t>(mode));
        case '5': {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) return fmt::format("entrée en double : {}", name);
            } else if (::mkdir(path.c_str(), 0755) != 0) {
                return fmt::format(kWriteFailed, std::strerror(errno));
            }
            return skip_data(size);
        }
        case '2': {
            // Checked by name here, and once more through the links on disk when everything is out.
            const std::vector<std::string> at(steps->begin(), steps->end() - 1);
            if (!follow_in_root(at, link, [](const auto&) { return std::nullopt; })) {
                return fmt::format("lien hors du dossier : {}", name);
            }
            if (::symlink(link.c_str(), path.c_str()) != 0) {
                if (errno == EEXIST) return fmt::format("entrée en double : {}", name);
                return fmt::format(kWriteFailed, std::strerror(errno));
            }
            return skip_data(size);
        }
        case '1': {
            const auto target_steps = steps_of(link);
            if (!target_steps || target_steps->empty()) return fmt::format("lien hors du dossier : {}", name);
            if (auto e = parents(*target_steps, name)) return e;
            const fs::path target = join(root_, *target_steps, target_steps->size());
            struct stat st {};
            if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                return fmt::format("lien hors du dossier : {}", name);
            }
            if (::link(target.c_str(), path.c_str()) != 0) {
                if (errno == EEXIST) return fmt::format("entrée en double : {}", name);
                return fmt::format(kWriteFailed, std::strerror(errno));
            }
            return skip_data(size);
        }
        case '3':
        case '4':
        case '6': return fmt::format("fichier spécial refusé : {}", name);
        default: return fmt::format("type d'entrée inconnu : {}", name);
    }
}

// A link may point at another link: only the links on disk, once all are out, tell where it ends.
std::optional<std::string> Unpacker::check_links() {
    auto expand = [this](const std::vector<std::string>& steps) -> std::optional<std::string> {
        const fs::path p = join(root_, steps, steps.size());
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
        std::error_code ec;
        const fs::path target = fs::read_symlink(p, ec);
        // An unreadable link leads nowhere this check can vouch for.
        return ec ? std::string("/") : target.string();
    };
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_symlink(ec)) continue;
        const fs::path relative = it->path().lexically_relative(root_);
        std::vector<std::string> steps;
        for (const auto& step : relative) steps.push_back(step.string());
        const auto target = expand(steps);
        steps.pop_back();
        if (!target || !follow_in_root(steps, *target, expand)) {
            return fmt::format("lien hors du dossier : {}", relative.string());
        }
    }
    if (ec) return fmt::format(kWriteFailed, ec.message());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> unpack_tar_gz(const fs::path& archive, const fs::path& into, const UnpackLimits& limits) {
    GzipSource source(archive);
    if (!source.opened()) return std::string(kUnreadable);
    return Unpacker(source, into, limits).run();
}

}  // namespace halvo::update
