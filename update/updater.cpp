/*
 * Finds, checks and installs a newer release of the program in place of the folder it runs from.
 * check() fetches the manifest and keeps a newer release in pending_; download_and_install()
 * accepts that same version, checks its signed comment, downloads the package, verifies the file,
 * unpacks it beside the install folder and exchanges the two folders. Each step that fails returns
 * a French reason and leaves the installed folder in place. mutex_ covers short copies of the
 * shared state, not the network work, and installing_ admits one install at a time.
 * put_back_previous() undoes a swap, and remove_update_leftovers() clears what earlier installs
 * left.
 */
#include "update/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/http_client.hpp"
#include "shell/report.hpp"
#include "update/minisign.hpp"
#include "update/tar_unpack.hpp"
#include "update/updater_files.hpp"

namespace halvo::update {

namespace fs = std::filesystem;

namespace {

// These texts are fmt patterns, so the number and order of their {} must match each fmt::format
// call that uses them. Some are nested: a reason built from one pattern fills the {} of another.
constexpr const char* kManifestUnreachable = "manifeste des mises à jour injoignable ({})";
constexpr const char* kManifestUnreadable = "manifeste des mises à jour illisible";
constexpr const char* kNoPackage = "aucun paquet de mise à jour pour ce système ({})";
constexpr const char* kNothingPending = "aucune mise à jour en attente pour la version {}";
constexpr const char* kBusy = "installation déjà en cours";
constexpr const char* kKeyUnreadable = "clé publique des mises à jour illisible";
constexpr const char* kBadSignature = "signature du paquet refusée ({})";
constexpr const char* kDownloadFailed = "téléchargement du paquet impossible ({})";
constexpr const char* kPackageRefused = "paquet refusé : {}";
constexpr const char* kNotWritable = "dossier d'installation non modifiable : {}";
constexpr const char* kSwapFailed = "remplacement du dossier d'installation impossible ({}) ; l'ancienne version reste en place";
constexpr const char* kNoExchange = "ce système de fichiers ne sait pas échanger deux dossiers d'un coup";
constexpr const char* kNotAPackageInstall =
    "mise à jour impossible : {} n'est pas un dossier installé depuis un paquet de HALVO (liste de ses fichiers absente ou "
    "illisible)";
constexpr const char* kForeignFile =
    "mise à jour impossible : le dossier {} contient « {} », qui ne vient pas du paquet de HALVO ; installe HALVO dans un "
    "dossier à lui seul";
constexpr const char* kFolderUnreadable = "mise à jour impossible : le dossier {} est illisible";
// This pattern and the next three give the reasons of signed_release_refusal(), which
// install_offer() places inside kBadSignature.
constexpr const char* kCommentForm = "commentaire de confiance « {} » : « HALVO <version> <système> » attendu";
constexpr const char* kSignedForOtherVersion = "signée pour la version {}, le manifeste annonce {}";
constexpr const char* kSignedForOtherSystem = "signée pour le système {}, pas pour {}";
constexpr const char* kSignedNotNewer = "la version signée {} n'est pas plus récente que {}";

// The log's account of an install, step by step.
constexpr const char* kFound = "mise à jour : version {} trouvée (version en cours : {})";
constexpr const char* kDownloaded = "mise à jour {} : paquet téléchargé ({} octets)";
constexpr const char* kVerified = "mise à jour {} : signature du paquet vérifiée";
constexpr const char* kInstalled = "mise à jour {} : installée dans {} ; la version {} est gardée dans {}";
constexpr const char* kGivenUp = "mise à jour de la version {} vers la version {} abandonnée : {}";

// Joined to the staging folder to check the package, and to the install folder to name the program
// to start, so a package must hold it at its top level.
constexpr const char* kProgramName = "halvo-desktop";
// 1 MiB, or 1,048,576 bytes, held in memory while the manifest arrives.
constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
// 1 GiB of compressed package; the unpacked contents have their own limit in UnpackLimits.
constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;
constexpr std::chrono::minutes kDownloadTotal{60};
constexpr std::chrono::seconds kDownloadStall{60};

// Three numbers compared in order, plus whether a "-" suffix followed them. The suffix text itself
// is not kept, so two pre-releases of the same numbers compare as equal.
struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    bool pre_release = false;
};

// Reads exactly three dot-separated numbers and an optional suffix, walking the text once with
// `at`. "1.4.0-rc.1" gives 1, 4, 0 and pre_release; "1.4.0+b7" gives the same numbers without it;
// "1.4", "v1.4.0" and "1.4.0-" give nothing.
std::optional<Version> parse_version(std::string_view text) {
    Version v;
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Eighteen digits at most: the largest such number, 10^18 - 1, fits in 64 bits, so the
            // multiplication below cannot wrap round and make a huge version look small.
            if (at - start >= 18) return std::nullopt;
            *parts[i] = *parts[i] * 10 + std::uint64_t(text[at] - '0');
            ++at;
        }
        // An empty number, as in "1..2", is refused rather than read as zero.
        if (at == start) return std::nullopt;
        if (i < 2) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
    }
    if (at == text.size()) return v;
    if (text[at] != '-' && text[at] != '+') return std::nullopt;
    // The first character after the numbers decides: "1.4.0+a-b" is not a pre-release, although a
    // "-" comes later.
    v.pre_release = text[at] == '-';
    if (at + 1 == text.size()) return std::nullopt;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
              c == '+')) {
            return std::nullopt;
        }
    }
    return v;
}

// An absent member and one of another type both give an empty string, so callers test for
// emptiness where the member is required. `object` must be a JSON object.
std::string text_member(const common::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Compares the first eight characters without regard to case and wants at least one more after
// them, hence the minimum of 9. Whitespace anywhere in the address refuses it.
bool is_https(const std::string& url) {
    if (url.size() < 9) return false;
    std::string scheme = url.substr(0, 8);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "https://" && url.find_first_of(" \t\r\n") == std::string::npos;
}

// Returns an empty string for a complete 200 answer, otherwise the reason. The transport error is
// looked at first, because callers pass status 0 when there is no response to read.
std::string transfer_failure(const common::HttpResult& result, long status, bool complete) {
    if (!result.ok()) {
        switch (result.error.kind) {
            case common::HttpErrorKind::Timeout: return "délai dépassé";
            case common::HttpErrorKind::Connect: return "connexion impossible";
            case common::HttpErrorKind::Tls: return "certificat refusé";
            default: return result.error.message;
        }
    }
    if (status != 200) return fmt::format("statut {}", status);
    if (!complete) return "réponse incomplète";
    return "";
}

// Valid gives an empty string; callers ask for a reason after ruling it out. With no default case,
// the compiler can warn when a new SignatureCheck value is not handled here.
std::string signature_reason(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::OtherKey: return "signé par une autre clé";
        case SignatureCheck::BadSignature: return "signature fausse";
        case SignatureCheck::BadTrustedComment: return "commentaire de confiance altéré";
        case SignatureCheck::FileUnreadable: return "paquet illisible";
        case SignatureCheck::NotPrehashed: return "ancienne forme « Ed », non prise en charge";
        case SignatureCheck::Valid: break;
    }
    return "";
}

// Removes the download and the staging folder whatever way the install ends; once swapped, the
// staging folder's name holds the replaced version, which stays until the new one has started.
struct Temporaries {
    fs::path download;
    fs::path staging;
    // An empty path means there is nothing to remove, so each path must be set only once this
    // install has created the entry, and cleared when the entry must outlive it.
    ~Temporaries() {
        if (!download.empty()) ::unlink(download.c_str());
        if (!staging.empty()) remove_staged_folder(staging);
    }
};

// The French refusal of a folder the updater may not touch, or nothing.
std::optional<std::string> owned_files_refusal(const OwnedFiles& owned, const fs::path& folder) {
    switch (owned.problem) {
        case OwnedFiles::Problem::Owned: return std::nullopt;
        case OwnedFiles::Problem::NoList:
        case OwnedFiles::Problem::BadList: return fmt::format(kNotAPackageInstall, folder.string());
        case OwnedFiles::Problem::Foreign: return fmt::format(kForeignFile, folder.string(), owned.foreign);
        case OwnedFiles::Problem::Unreadable: return fmt::format(kFolderUnreadable, folder.string());
    }
    return std::nullopt;
}

// The package's own list must name exactly what it unpacked.
std::optional<std::string> package_files_refusal(const OwnedFiles& files, const fs::path& staging) {
    switch (files.problem) {
        case OwnedFiles::Problem::Owned:
            // Owned says that nothing foreign is present; the completeness test covers the other
            // direction, a listed file that the archive did not bring.
            if (!install_is_complete(staging)) return "fichier de sa liste absent";
            return std::nullopt;
        case OwnedFiles::Problem::NoList: return fmt::format("liste des fichiers {} absente", kPackageFileList);
        case OwnedFiles::Problem::BadList: return fmt::format("liste des fichiers {} illisible", kPackageFileList);
        case OwnedFiles::Problem::Foreign: return fmt::format("fichier hors de sa liste : {}", files.foreign);
        case OwnedFiles::Problem::Unreadable: return "paquet illisible";
    }
    return std::nullopt;
}

// lstat does not follow links, so a symbolic link under the program's name is refused even if its
// target is executable. The owner's execute bit is the one required.
bool program_is_runnable(const fs::path& program) {
    struct stat st {};
    return ::lstat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

}  // namespace

// Ties the signed comment to the offer, so that a genuine signature made for another release or
// system is refused. "HALVO 1.4.0 linux-x86_64" splits at the space at index 11 into "1.4.0" and
// "linux-x86_64". The caller must have verified the comment beforehand, since the text is taken at
// its word here.
std::optional<std::string> signed_release_refusal(std::string_view comment, std::string_view version,
                                                  std::string_view platform, std::string_view current) {
    constexpr std::string_view head = "HALVO ";
    const auto space = comment.find(' ', head.size());
    if (!comment.starts_with(head) || space == std::string_view::npos) return fmt::format(kCommentForm, comment);
    const std::string_view signed_version = comment.substr(head.size(), space - head.size());
    const std::string_view signed_platform = comment.substr(space + 1);
    const bool readable = parse_version(signed_version).has_value();
    // A further space in the platform part means extra words, and the whole comment is then
    // refused as malformed.
    if (!readable || signed_platform.empty() || signed_platform.find(' ') != std::string_view::npos) {
        return fmt::format(kCommentForm, comment);
    }
    // Versions are compared as text, not as numbers: the manifest must spell the version exactly
    // as the signature does, suffix included.
    if (signed_version != version) return fmt::format(kSignedForOtherVersion, signed_version, version);
    if (signed_platform != platform) return fmt::format(kSignedForOtherSystem, signed_platform, platform);
    // Comparing the optional with true refuses both an older or equal version and a current
    // version that cannot be parsed.
    if (is_newer_version(signed_version, current) != true) return fmt::format(kSignedNotNewer, signed_version, current);
    return std::nullopt;
}

// Takes the first endpoint alone and ignores the rest of the list. Missing or mistyped members
// leave the defaults in place instead of failing; an endpoint that is not https is then refused in
// check().
UpdaterSettings UpdaterSettings::from_json(const common::json& updater) {
    UpdaterSettings s;
    if (!updater.is_object()) return s;
    const auto endpoints = updater.find("endpoints");
    if (endpoints != updater.end() && endpoints->is_array() && !endpoints->empty() && endpoints->front().is_string()) {
        s.endpoint = endpoints->front().get<std::string>();
    }
    s.pubkey = text_member(updater, "pubkey");
    return s;
}

// The same string is the key looked up under "platforms" in the manifest and the last word
// expected in the signed comment, so both must use this spelling.
std::string_view update_platform() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-unknown";
#endif
}

// Returns nothing when either version cannot be read, which callers must keep apart from false.
std::optional<bool> is_newer_version(std::string_view candidate, std::string_view current) {
    const auto a = parse_version(candidate);
    const auto b = parse_version(current);
    if (!a || !b) return std::nullopt;
    if (a->major != b->major) return a->major > b->major;
    if (a->minor != b->minor) return a->minor > b->minor;
    if (a->patch != b->patch) return a->patch > b->patch;
    // With equal numbers, only the move from a pre-release to its final version counts: 1.4.0 is
    // newer than 1.4.0-rc.1, but 1.4.0-rc.2 is not.
    return b->pre_release && !a->pre_release;
}

// Has three outcomes: an error, no error and no release when the current version is up to date, or
// a release ready to be offered.
ManifestReading read_update_manifest(std::string_view text, std::string_view platform, std::string_view current) {
    ManifestReading reading;
    // Set in advance so that the early returns below carry it; it is cleared once the version has
    // been compared.
    reading.error = kManifestUnreadable;
    const auto manifest = common::parse_json(text);
    if (!manifest || !manifest->is_object()) return reading;
    const auto version = manifest->find("version");
    const auto platforms = manifest->find("platforms");
    if (version == manifest->end() || !version->is_string() || platforms == manifest->end() ||
        !platforms->is_object()) {
        return reading;
    }
    const auto newer = is_newer_version(version->get<std::string>(), current);
    if (!newer) return reading;
    reading.error.clear();
    reading.newer = *newer;
    // Stops before the platform lookup, so a system without a package gets no error while there is
    // nothing newer to install.
    if (!*newer) return reading;

    const auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end()) {
        reading.error = fmt::format(kNoPackage, platform);
        return reading;
    }
    UpdateRelease release;
    release.version = version->get<std::string>();
    release.notes = text_member(*manifest, "notes");
    release.pub_date = text_member(*manifest, "pub_date");
    if (entry->is_object()) {
        release.url = text_member(*entry, "url");
        release.signature = text_member(*entry, "signature");
    }
    // Notes and date may be missing, but a release without an https address or a signature is not
    // offered. An entry that is not an object ends here too, with both left empty.
    if (!is_https(release.url) || release.signature.empty()) {
        reading.error = kManifestUnreadable;
        return reading;
    }
    reading.release = std::move(release);
    return reading;
}

std::string progress_json(const UpdateProgress& progress) {
    common::ordered_json j;
    switch (progress.kind) {
        case UpdateProgress::Kind::Started:
            j["event"] = "Started";
            // The length is written as null when the server gave none, so the member is present in
            // either case.
            j["contentLength"] = progress.content_length ? common::ordered_json(*progress.content_length) : nullptr;
            break;
        case UpdateProgress::Kind::Progress:
            j["event"] = "Progress";
            j["chunkLength"] = progress.chunk_length;
            break;
        case UpdateProgress::Kind::Finished: j["event"] = "Finished"; break;
    }
    return common::dump_json(j);
}

// The folder is found once, at construction. After a swap the running program lies in the replaced
// folder, and /proc/self/exe would lead there instead of to the install folder.
Updater::Updater(UpdaterSettings settings, std::string current_version)
    : settings_(std::move(settings)), current_version_(std::move(current_version)),
      install_folder_(running_program_folder()) {}

void Updater::set_swap_steps_for_tests(SwapSteps steps) {
    std::lock_guard lock(mutex_);
    swap_steps_ = std::move(steps);
}

// The endpoint and the anchor are always replaced, so an absent anchor clears the earlier one; the
// folder and the key change only when given.
void Updater::set_for_tests(std::string endpoint, std::optional<fs::path> anchor, std::optional<fs::path> install_folder,
                            std::optional<std::string> pubkey) {
    std::lock_guard lock(mutex_);
    settings_.endpoint = std::move(endpoint);
    if (pubkey) settings_.pubkey = std::move(*pubkey);
    anchor_ = std::move(anchor);
    if (install_folder) install_folder_ = *install_folder;
}

// Copies the settings under the lock, talks to the server without it, then takes it again to store
// the offer. An empty error with an empty offer means that no newer version was found.
Updater::Check Updater::check(std::chrono::milliseconds timeout) {
    std::string endpoint;
    std::optional<fs::path> anchor;
    std::string current;
    {
        std::lock_guard lock(mutex_);
        // Only the last check's answer may be installed, whatever way this one ends.
        pending_.reset();
        endpoint = settings_.endpoint;
        anchor = anchor_;
        current = current_version_;
    }
    Check result;
    if (!is_https(endpoint)) {
        result.error = fmt::format(kManifestUnreachable, "adresse refusée");
        return result;
    }
    std::string error;
    const auto client = common::HttpClient::create({.total_timeout = timeout, .ca_file = anchor}, &error);
    if (!client) {
        result.error = fmt::format(kManifestUnreachable, error);
        return result;
    }
    std::string body;
    bool too_big = false;
    common::HttpRequest request{.url = endpoint};
    request.follow_https_redirects = true;
    // Refuses a piece before appending it: with 1,048,000 bytes held, a piece of 1,000 would make
    // 1,049,000, over the limit of 1,048,576, so the body never grows past it.
    request.sink = [&](std::string_view piece) {
        too_big = body.size() + piece.size() > kMaxManifestBytes;
        if (!too_big) body.append(piece);
        return !too_big;
    };
    const auto sent = client->send(request);
    const long status = sent.ok() ? sent.response->status : 0;
    // Tested before the transfer's own result, so that a transfer stopped by the sink is reported
    // by its cause and not as a network failure.
    if (too_big) {
        result.error = kManifestUnreadable;
        return result;
    }
    if (const auto failure = transfer_failure(sent, status, sent.ok() && sent.response->complete); !failure.empty()) {
        result.error = fmt::format(kManifestUnreachable, failure);
        return result;
    }
    auto reading = read_update_manifest(body, update_platform(), current);
    if (!reading.error.empty()) {
        result.error = reading.error;
        return result;
    }
    std::lock_guard lock(mutex_);
    // Without a release, pending_ stays empty as the start of this check left it, and nothing can
    // be installed.
    if (reading.release) {
        pending_ = reading.release;
        // Once per version found: the pages check again every half hour while it waits.
        if (logged_offer_ != reading.release->version) {
            logged_offer_ = reading.release->version;
            shell::report("INFO", fmt::format(kFound, reading.release->version, current));
        }
    }
    result.offer = std::move(reading.release);
    return result;
}

// Wraps install_offer() so that each of its failure returns is logged in one place. An unset
// `program` is what marks the failure.
Updater::Install Updater::download_and_install(const std::string& version,
                                               const std::function<void(const UpdateProgress&)>& progress) {
    Install result = install_offer(version, progress);
    if (!result.program) shell::report("ERREUR", fmt::format(kGivenUp, current_version_, version, result.error));
    return result;
}

Updater::Install Updater::install_offer(const std::string& version,
                                        const std::function<void(const UpdateProgress&)>& progress) {
    Install result;
    // The exchange tests and sets the flag in one step, so of two simultaneous calls one goes on
    // and the other gets kBusy.
    if (installing_.exchange(true)) {
        result.error = kBusy;
        return result;
    }
    // Declared after the busy return, so a refused call does not clear the flag of the install in
    // progress. Being declared before the temporaries, it is destroyed after them: a next install,
    // which reuses the same pid-based names, cannot start until they are removed.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = false; }
    } release_flag{installing_};

    std::optional<UpdateRelease> offer;
    std::optional<fs::path> anchor;
    fs::path folder;
    std::string pubkey;
    std::string current;
    SwapSteps swap_steps;
    {
        std::lock_guard lock(mutex_);
        offer = pending_;
        anchor = anchor_;
        folder = install_folder_;
        pubkey = settings_.pubkey;
        current = current_version_;
        swap_steps = swap_steps_;
    }
    // The caller names the version it means to install. If 1.4.0 was shown and a later check found
    // 1.5.0, the request for 1.4.0 is refused rather than answered with 1.5.0.
    if (!offer || offer->version != version) {
        result.error = fmt::format(kNothingPending, version);
        return result;
    }
    const auto key = decode_minisign_public_key(pubkey);
    if (!key) {
        result.error = kKeyUnreadable;
        return result;
    }
    const auto signature = parse_minisign_signature(offer->signature);
    if (!signature) {
        result.error = fmt::format(kBadSignature, "signature illisible");
        return result;
    }
    // What the signature vouches for is known before the download: the key, the form, and the
    // release named in its trusted comment, which must be the one the manifest offers.
    if (const auto check = verify_minisign_comment(*key, *signature); check != SignatureCheck::Valid) {
        result.error = fmt::format(kBadSignature, signature_reason(check));
        return result;
    }
    // Must follow the check above, which is what makes the comment's text count as signed.
    if (auto refused = signed_release_refusal(signature->trusted_comment, offer->version, update_platform(), current)) {
        result.error = fmt::format(kBadSignature, *refused);
        return result;
    }

    // The folder must take the swap: the folder itself, and its parent where the temporaries go.
    const std::string prefix = update_temporary_prefix(folder);
    Temporaries temporaries;
    const fs::path parent = folder.parent_path();
    const fs::path download = parent / fmt::format("{}{}.tar.gz", prefix, ::getpid());
    struct stat st {};
    // lstat also refuses an install folder that is itself a symbolic link, since the swap
    // exchanges the directory entry and not what a link points to.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(folder.c_str(), W_OK) != 0) {
        result.error = fmt::format(kNotWritable, folder.string());
        return result;
    }
    // A folder holding anything not installed by a package is refused before anything is fetched.
    if (auto refused = owned_files_refusal(read_owned_files(folder), folder)) {
        result.error = *refused;
        return result;
    }
    // O_EXCL refuses a name that already exists, links included, so the download does not write
    // into someone else's file. Creating it also shows that the parent folder accepts new entries.
    const int fd = ::open(download.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        result.error = fmt::format(kNotWritable, folder.string());
        return result;
    }
    // Recorded only after the open succeeded: a file that was already there is not ours to remove.
    temporaries.download = download;

    std::string error;
    const auto client = common::HttpClient::create({.total_timeout = kDownloadTotal, .ca_file = anchor}, &error);
    bool write_failed = false;
    bool too_big = false;
    int write_errno = 0;
    std::uint64_t received = 0;
    common::HttpRequest request{.url = offer->url};
    request.follow_https_redirects = true;
    request.stall_timeout = kDownloadStall;
    // Judges the answer before its body: a declared length over 1 GiB is refused without receiving
    // the package, and Started is reported for a status of 200 only.
    request.on_head = [&](long status, std::optional<std::uint64_t> length) {
        if (status != 200) return false;
        if (length && *length > kMaxPackageBytes) {
            too_big = true;
            return false;
        }
        progress({UpdateProgress::Kind::Started, length});
        return true;
    };
    // Counts the bytes itself, because the declared length may be absent. Progress is reported
    // once the whole piece has been written.
    request.sink = [&](std::string_view piece) {
        received += piece.size();
        if (received > kMaxPackageBytes) {
            too_big = true;
            return false;
        }
        std::size_t done = 0;
        // write may take part of a piece or be interrupted by a signal. With 1,000 bytes asked and
        // 600 taken, the next turn writes the remaining 400.
        while (done < piece.size()) {
            const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                write_failed = true;
                write_errno = n < 0 ? errno : ENOSPC;
                return false;
            }
            done += std::size_t(n);
        }
        progress({UpdateProgress::Kind::Progress, std::nullopt, piece.size()});
        return true;
    };
    const auto sent = client ? client->send(request) : common::HttpResult{};
    // close can report a write error that was held back until then, so its result counts as a
    // failed write. An earlier write error is kept, as it is closer to the cause.
    if (::close(fd) != 0 && !write_failed) {
        write_failed = true;
        write_errno = errno;
    }
    if (!client) {
        result.error = fmt::format(kDownloadFailed, error);
        return result;
    }
    // Local causes come before the transfer's result, since a sink that returns false also ends
    // the transfer and would hide the full disk or the size limit behind a general failure.
    if (write_failed) {
        result.error = fmt::format(kDownloadFailed, fmt::format("écriture impossible : {}", std::strerror(write_errno)));
        return result;
    }
    if (too_big) {
        result.error = fmt::format(kDownloadFailed, "paquet trop grand");
        return result;
    }
    const long status = sent.ok() ? sent.response->status : 0;
    if (const auto failure = transfer_failure(sent, status, sent.ok() && sent.response->complete); !failure.empty()) {
        result.error = fmt::format(kDownloadFailed, failure);
        return result;
    }
    progress({UpdateProgress::Kind::Finished});
    shell::report("INFO", fmt::format(kDownloaded, version, received));

    // Nothing of the package is looked into before its signature holds.
    if (const auto check = verify_minisign_file(*key, *signature, download);
        check != SignatureCheck::Valid) {
        result.error = fmt::format(kBadSignature, signature_reason(check));
        return result;
    }
    shell::report("INFO", fmt::format(kVerified, version));
    const fs::path staging = parent / fmt::format("{}{}.d", prefix, ::getpid());
    // A folder of this name may remain from an earlier process that had the same pid; mkdir would
    // fail on it, and unpacking needs an empty folder.
    remove_staged_folder(staging);
    if (::mkdir(staging.c_str(), 0755) != 0) {
        result.error = fmt::format(kNotWritable, folder.string());
        return result;
    }
    // Recorded before unpacking, so that the part written before a refusal is removed as well.
    temporaries.staging = staging;
    if (auto refused = unpack_tar_gz(download, staging)) {
        result.error = fmt::format(kPackageRefused, *refused);
        return result;
    }
    const OwnedFiles incoming = read_owned_files(staging);
    if (auto refused = package_files_refusal(incoming, staging)) {
        result.error = fmt::format(kPackageRefused, *refused);
        return result;
    }
    if (!program_is_runnable(staging / kProgramName)) {
        result.error = fmt::format(kPackageRefused, fmt::format("{} absent ou non exécutable", kProgramName));
        return result;
    }

    // The folder is checked again right before the swap: the user may have put a file there
    // during the download. The whole folder is then exchanged with the staging folder beside it;
    // the replaced version waits beside the folder until the new one starts.
    const OwnedFiles installed = read_owned_files(folder);
    if (auto refused = owned_files_refusal(installed, folder)) {
        result.error = *refused;
        return result;
    }
    const fs::path backup = parent / (prefix + "ancien");
    // A backup left from an earlier update goes first, unless the folder lacks some of its files:
    // then the backup may hold their only copy, and the old version takes the staging folder's name.
    if (install_is_complete(folder)) remove_swap_backup(backup);
    // Returns an errno value on failure. EINVAL gets its own message, since the system's text for
    // it would not tell the user that the filesystem cannot exchange folders.
    if (const auto failed = swap_install_folder(folder, staging, backup, swap_steps)) {
        result.error = fmt::format(kSwapFailed, *failed == EINVAL ? kNoExchange : std::strerror(*failed));
        return result;
    }
    // From here the staging name may hold the replaced version, and leaving it recorded would
    // delete that version on return.
    temporaries.staging.clear();
    {
        std::lock_guard lock(mutex_);
        // The offer is used up: a second request for the same version finds nothing pending until
        // another check.
        pending_.reset();
    }
    result.program = folder / kProgramName;
    // Under the staging folder's name when the backup's could not be taken.
    struct stat left {};
    // Looks at the disk to learn which name the old version ended up under, as put_back_previous()
    // needs the right one.
    result.previous = ::lstat(staging.c_str(), &left) == 0 && S_ISDIR(left.st_mode) ? staging : backup;
    shell::report("INFO", fmt::format(kInstalled, version, folder.string(), current, result.previous.string()));
    return result;
}

// Exchanges the two folders again, so the version being given up moves to the previous one's name
// instead of being deleted. Returns nothing on success.
std::optional<std::string> Updater::put_back_previous(const Install& installed) {
    struct stat st {};
    // The reason reported when the previous version is no longer there as a real folder; otherwise
    // the exchange's own error replaces it.
    int e = ENOENT;
    if (::lstat(installed.previous.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        e = exchange_folders(installed.previous, install_folder_);
        if (e == 0) return std::nullopt;
    }
    return fmt::format("l'ancienne version n'a pas pu être remise en place ({}) ; elle est gardée dans {}",
                       std::strerror(e), installed.previous.string());
}

// For /opt/halvo this gives ".halvo.maj-", used for entries created in /opt. Installing and
// cleaning up both build their names from it, so they must keep sharing this function.
std::string update_temporary_prefix(const fs::path& install_folder) {
    return fmt::format(".{}.maj-", install_folder.filename().string());
}

void remove_update_leftovers(const fs::path& install_folder) {
    // Only the names an install makes: "<prefix><pid>.tar.gz", "<prefix><pid>.d" and the backup.
    // They go only once the folder holds every file of its list: until then one of them may hold
    // the only whole version.
    if (!install_is_complete(install_folder)) return;
    const std::string prefix = update_temporary_prefix(install_folder);
    const fs::path parent = install_folder.parent_path();
    std::error_code ec;
    // Errors go to ec instead of being thrown: an unreadable parent folder ends the loop, and the
    // cleanup goes no further than it could read.
    for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        std::string_view rest = std::string_view(name).substr(prefix.size());
        const bool download = rest.ends_with(".tar.gz");
        const bool staging = rest.ends_with(".d");
        if (!download && !staging) continue;
        // 7 and 2 are the lengths of ".tar.gz" and ".d". From ".halvo.maj-4242.d" the prefix
        // leaves "4242.d" and this leaves "4242".
        rest.remove_suffix(download ? 7 : 2);
        // What remains must be a pid, digits alone and at least one, so a user's file such as
        // ".halvo.maj-notes.d" is left alone.
        if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        // The kind must match the name as well: links, and a folder named like a download, are
        // skipped.
        if (download && S_ISREG(st.st_mode)) ::unlink(it->path().c_str());
        if (staging && S_ISDIR(st.st_mode)) remove_staged_folder(it->path());
    }
    remove_swap_backup(parent / (prefix + "ancien"));
}

// Asks the kernel for the program's real path, which does not depend on how it was started. If the
// link cannot be read, the current folder stands in.
fs::path running_program_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}

}  // namespace halvo::update
