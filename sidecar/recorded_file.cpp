/*
 * Judges a recording's file from its box headers alone, turns the verdict into a French failure
 * text, and holds a lock on the file while it is written. The check returns a state that the text
 * function maps to a message, or to none for a whole file. The lock shares nothing with them: its
 * constructor opens and locks, and its destructor closes.
 */
#include "sidecar/recorded_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <cstdint>
#include <fstream>

#include <fmt/format.h>

namespace halvo::sidecar {

namespace {

constexpr const char* kMissing = "fichier de l’enregistrement introuvable à l’arrêt : {}";
constexpr const char* kEmpty = "fichier de l’enregistrement vide : {}";
constexpr const char* kTorn = "fichier de l’enregistrement incomplet (écriture interrompue) : {}";

// The first byte weighs most: 00 00 01 00 gives 256. A count above 8 would shift the leading bytes
// out.
std::uint64_t big_endian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

RecordedFile check_recorded_file(const std::filesystem::path& file) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is reported as empty, whatever it points
    // to.
    if (::lstat(file.c_str(), &st) != 0) return RecordedFile::missing;
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) return RecordedFile::empty;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::ifstream in(file, std::ios::binary);
    if (!in) return RecordedFile::missing;

    // Walk the top-level boxes: each header gives its size, so the walk reads a few bytes per box
    // however large the file.
    bool index = false;
    std::uint64_t at = 0;
    while (at < size) {
        if (size - at < 8) return RecordedFile::torn;
        std::array<unsigned char, 16> head{};
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(head.data()), 8)) return RecordedFile::torn;
        std::uint64_t box = big_endian(head.data(), 4);
        std::uint64_t header = 8;
        if (box == 1) {  // 64-bit size after the type
            if (size - at < 16 || !in.read(reinterpret_cast<char*>(head.data() + 8), 8)) return RecordedFile::torn;
            box = big_endian(head.data() + 8, 8);
            header = 16;
        } else if (box == 0) {  // "up to the end of the file": a muxer that never came back to it
            box = size - at;
        }
        // A box smaller than its own header could leave the walk in place forever. Comparing with
        // what remains avoids overflow: at 40 of 100 bytes, a box of 80 exceeds 60 and is torn.
        if (box < header || box > size - at) return RecordedFile::torn;
        if (std::string_view(reinterpret_cast<const char*>(head.data() + 4), 4) == "moov") index = true;
        at += box;
    }
    return index ? RecordedFile::whole : RecordedFile::torn;
}

std::optional<std::string> recorded_file_failure(RecordedFile state, const std::string& path) {
    switch (state) {
        case RecordedFile::whole: return std::nullopt;
        case RecordedFile::missing: return fmt::format(fmt::runtime(kMissing), path);
        case RecordedFile::empty: return fmt::format(fmt::runtime(kEmpty), path);
        case RecordedFile::torn: return fmt::format(fmt::runtime(kTorn), path);
    }
    return std::nullopt;
}

WriterLock::WriterLock(const std::filesystem::path& file) : file_(file) {
    // Not closed at exec, on purpose: see the class.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0644);
    made_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST) fd_ = ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW);
    // LOCK_NB returns at once when another holder has the lock; the object then holds nothing.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

WriterLock::~WriterLock() {
    // A flock belongs to the open file description, so copies inherited by child processes keep it
    // held after this close.
    if (fd_ >= 0) ::close(fd_);
}

void WriterLock::abandon() {
    struct stat st {};
    if (made_ && fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size == 0) ::unlink(file_.c_str());
    made_ = false;
}

}  // namespace halvo::sidecar
