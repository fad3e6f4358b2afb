#include "league/rune_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "core/log.hpp"
#include "league/lcu.hpp"

namespace halvo::league {

using common::json;

namespace {

constexpr std::string_view kInvalidPage = "page invalide";
constexpr std::string_view kNoFreePage = "aucune page libre";
// What the player is told when a page would have to be given up while an earlier write waits: the
// client did answer this time, so "client injoignable" would send them looking for a closed client.
constexpr std::string_view kEarlierWritePending = "modification précédente sans réponse";
constexpr std::array<std::string_view, 4> kMembers = {"name", "primaryStyleId", "subStyleId", "selectedPerkIds"};
constexpr std::string_view kPagesPath = "/lol-perks/v1/pages";
constexpr std::string_view kInventoryPath = "/lol-perks/v1/inventory";
constexpr std::string_view kCreatedAfterAll = "runes : page créée malgré l’échec de la requête";
constexpr std::string_view kNotCreated = "runes : page non créée";
constexpr std::string_view kEarlierWriteUnknown = "runes : une écriture précédente reste sans réponse, aucune page supprimée";
constexpr std::string_view kRestoredLate = "runes : page supprimée restaurée malgré l’échec de la requête";
constexpr std::string_view kPageBack = "{} ; page « {} » remise en place";
constexpr std::string_view kPageLost = "{} ; page « {} » non remise";

// Two imports at once would each count the same free slot or delete the same page.
std::mutex g_import_mutex;

// A write the client did not answer may still be carried out later, taking a slot or bringing a
// page back: until it shows in a listing (or long enough has passed), no page of the user is
// deleted, since the new page might then find no slot and the user's page could not come back.
struct UnknownWrite {
    core::LcuCredentials client;           // a client started again has forgotten it
    std::vector<std::string> names;  // the pages it may make
    std::chrono::steady_clock::time_point until;
};
std::optional<UnknownWrite> g_unknown_write;  // guarded by g_import_mutex

std::optional<std::string> read_i64(const json& v, std::int64_t& out) {
    if (const auto n = json_i64(v)) {
        out = *n;
        return std::nullopt;
    }
    if (v.is_number_unsigned()) return common::invalid_value_reason(v, "i64");
    return common::invalid_type_reason(v, "i64");
}

std::optional<std::string> read_member(std::string_view member, const json& v, RunePage& page) {
    if (member == "name") {
        if (!v.is_string()) return common::invalid_type_reason(v, "a string");
        page.name = v.get<std::string>();
        return std::nullopt;
    }
    if (member == "primaryStyleId") return read_i64(v, page.primaryStyleId);
    if (member == "subStyleId") return read_i64(v, page.subStyleId);
    if (!v.is_array()) return common::invalid_type_reason(v, "a sequence");
    page.selectedPerkIds.clear();
    for (const auto& item : v) {
        std::int64_t id = 0;
        if (auto reason = read_i64(item, id)) return reason;
        page.selectedPerkIds.push_back(id);
    }
    return std::nullopt;
}


std::string text_or(const json& value, std::string_view fallback) {
    return value.is_string() ? value.get<std::string>() : std::string(fallback);
}

std::optional<std::int64_t> page_id(const json& page) {
    const auto it = page.find("id");
    return it == page.end() ? std::nullopt : json_i64(*it);
}

bool is_true(const json& page, const char* key) {
    const auto it = page.find(key);
    return it != page.end() && it->is_boolean() && it->get<bool>();
}

bool editable(const json& page) { return page.is_object() && is_true(page, "isEditable"); }

bool own_page(const json& page) {
    if (!editable(page)) return false;
    const auto name = page.find("name");
    return name != page.end() && name->is_string() && name->get_ref<const std::string&>().starts_with(kRunePagePrefix);
}

// A listed page as a RunePage, to find it again; none when it lacks a member.
std::optional<RunePage> listed_rune_page(const json& listed) {
    RunePage page;
    const auto name = listed.find("name");
    if (name == listed.end() || !name->is_string()) return std::nullopt;
    page.name = name->get<std::string>();
    for (const auto member : {"primaryStyleId", "subStyleId", "selectedPerkIds"}) {
        const auto it = listed.find(member);
        if (it == listed.end() || read_member(member, *it, page)) return std::nullopt;
    }
    return page;
}

// True when the client lists `page` as one of its pages, with the content this import sent.
bool lists_page(const json& pages, const RunePage& page) {
    if (!pages.is_array()) return false;
    return std::any_of(pages.begin(), pages.end(), [&](const json& p) {
        if (!editable(p)) return false;
        const auto listed = listed_rune_page(p);
        return listed && listed->name == page.name && listed->primaryStyleId == page.primaryStyleId &&
               listed->subStyleId == page.subStyleId && listed->selectedPerkIds == page.selectedPerkIds;
    });
}

// The page as the client listed it, without its identifier: the client gives it a new one.
json restore_body(const json& page) {
    json body = page;
    body.erase("id");
    return body;
}

bool lists_name(const json& pages, const std::vector<std::string>& names) {
    if (!pages.is_array()) return false;
    return std::any_of(pages.begin(), pages.end(), [&](const json& p) {
        const auto name = p.is_object() ? p.find("name") : p.end();
        return name != p.end() && name->is_string() &&
               std::find(names.begin(), names.end(), name->get_ref<const std::string&>()) != names.end();
    });
}

}  // namespace

std::variant<RunePage, std::string> read_rune_page(const json& value, std::string_view raw) {
    RunePage page;
    if (value.is_array()) {
        if (value.size() != kMembers.size()) {
            return fmt::format("invalid length {}, expected struct RunePage with 4 elements", value.size());
        }
        for (std::size_t i = 0; i < kMembers.size(); ++i) {
            if (auto reason = read_member(kMembers[i], value[i], page)) return *reason;
        }
        return page;
    }
    if (!value.is_object()) return common::invalid_type_reason(value, "struct RunePage");
    if (!raw.empty()) {
        // The parsed value keeps only the last of a member given twice: the text must be checked.
        for (const auto& repeated : common::repeated_keys(raw)) {
            const bool member = std::find(kMembers.begin(), kMembers.end(), repeated.key) != kMembers.end();
            if (repeated.depth == 1 && member) return fmt::format("duplicate field `{}`", repeated.key);
        }
    }
    for (const auto member : kMembers) {
        const auto it = value.find(std::string(member));
        if (it == value.end()) return fmt::format("missing field `{}`", member);
        if (auto reason = read_member(member, *it, page)) return *reason;
    }
    return page;
}

bool valid_rune_page(const RunePage& page) {
    if (!page.name.starts_with(kRunePagePrefix)) return false;
    if (page.primaryStyleId < 1 || page.subStyleId < 1) return false;
    if (page.selectedPerkIds.size() != 9) return false;
    for (const auto id : page.selectedPerkIds) {
        if (id < 1) return false;
    }
    return true;
}

json rune_page_body(const RunePage& page) {
    json body = json::object();
    body["current"] = true;
    body["name"] = page.name;
    body["primaryStyleId"] = page.primaryStyleId;
    body["selectedPerkIds"] = page.selectedPerkIds;
    body["subStyleId"] = page.subStyleId;
    return body;
}

core::CommandOutcome import_runes(const core::Shared& shared, const RunePage& page, const ImportPatience& patience) {
    using core::CommandOutcome;
    if (!valid_rune_page(page)) return CommandOutcome::error(std::string(kInvalidPage));
    const auto credentials = lcu_credentials(shared);
    if (!credentials) return CommandOutcome::error(std::string(kClientClosed));

    std::lock_guard serialise(g_import_mutex);
    const auto listing = lcu_get(shared, *credentials, kPagesPath);
    if (!listing.ok()) return CommandOutcome::error(listing.error);
    const json pages = listing.value->is_array() ? *listing.value : json::array();
    if (g_unknown_write && (g_unknown_write->client != *credentials || std::chrono::steady_clock::now() >= g_unknown_write->until ||
                            lists_name(pages, g_unknown_write->names))) {
        g_unknown_write.reset();
    }

    auto delete_page = [&](std::int64_t id) { return lcu_send(shared, *credentials, "DELETE", fmt::format("{}/{}", kPagesPath, id)); };
    // The page this import deleted, put back if the new page cannot be created.
    std::optional<json> deleted;

    const auto own = std::find_if(pages.begin(), pages.end(), own_page);
    const auto own_id = own == pages.end() ? std::nullopt : page_id(*own);
    if (own_id) {
        const auto removed = delete_page(*own_id);
        if (!removed.ok()) return CommandOutcome::error(removed.error);
        deleted = *own;
    } else {
        const auto inventory = lcu_get(shared, *credentials, kInventoryPath);
        if (!inventory.ok()) return CommandOutcome::error(inventory.error);
        std::int64_t owned = 0;
        if (inventory.value->is_object()) {
            if (const auto it = inventory.value->find("ownedPageCount"); it != inventory.value->end()) {
                owned = json_i64(*it).value_or(0);
            }
        }
        const auto editable_count = static_cast<std::int64_t>(std::count_if(pages.begin(), pages.end(), editable));
        const bool free_slot = pages.empty() ? owned >= 1 : editable_count < owned;
        if (!free_slot) {
            auto victim = std::find_if(pages.begin(), pages.end(),
                                       [](const json& p) { return editable(p) && is_true(p, "current"); });
            if (victim == pages.end()) victim = std::find_if(pages.begin(), pages.end(), editable);
            const auto victim_id = victim == pages.end() ? std::nullopt : page_id(*victim);
            if (!victim_id) {
                core::write_log("WARN", "runes : aucune page modifiable");
                return CommandOutcome::error(std::string(kNoFreePage));
            }
            if (g_unknown_write) {
                core::write_log("WARN", std::string(kEarlierWriteUnknown));
                return CommandOutcome::error(std::string(kEarlierWritePending));
            }
            const auto removed = delete_page(*victim_id);
            if (!removed.ok()) return CommandOutcome::error(removed.error);
            core::write_log("INFO", "runes : page active remplacée, faute de place libre");
            deleted = *victim;
        }
    }

    const auto imported = [&] {
        core::write_log("INFO", fmt::format("runes importées : {}", page.name));
        return CommandOutcome::json(json(page.name));
    };
    const auto created_after_all = [&] {
        core::write_log("INFO", std::string(kCreatedAfterAll));
        return imported();
    };
    const auto remember_unknown = [&](std::vector<std::string> names) {
        g_unknown_write = UnknownWrite{*credentials, std::move(names), std::chrono::steady_clock::now() + patience.unknown_for};
    };
    // Lists the pages until found says the awaited page is there: once, or `looks` times a pause
    // apart when a write went unanswered (a slow client may carry it out seconds later). The last
    // listing read, if any.
    const auto look = [&](bool unanswered, const std::function<bool(const json&)>& found) -> std::optional<json> {
        std::optional<json> last;
        const int looks = unanswered ? std::max(patience.looks, 1) : 1;
        for (int n = 0; n < looks; ++n) {
            if (n > 0) std::this_thread::sleep_for(patience.pause);
            const auto after = lcu_get(shared, *credentials, kPagesPath);
            if (!after.ok()) {
                core::write_log("WARN", fmt::format("runes : pages non relues : {}", after.error));
                continue;
            }
            last = *after.value;
            if (found(*last)) break;
        }
        return last;
    };

    const auto created = lcu_send(shared, *credentials, "POST", kPagesPath, rune_page_body(page));
    if (created.ok()) return imported();
    core::write_log("WARN", fmt::format("runes : {}", created.error));
    // A creation that went unanswered has an unknown result: a slow client may make the page
    // seconds later. Only the listing tells, and putting the deleted page back meanwhile would
    // fail for want of a free slot.
    const bool creation_unanswered = created.failure == LcuFailure::unanswered;
    const auto new_page_listed = [&](const json& listed) { return lists_page(listed, page); };
    const auto after = look(creation_unanswered, new_page_listed);
    if (after && new_page_listed(*after)) return created_after_all();
    if (after) core::write_log("INFO", std::string(kNotCreated));
    if (!deleted) {
        if (creation_unanswered) remember_unknown({page.name});
        return CommandOutcome::error(created.error);
    }

    const auto deleted_name = text_or(deleted->value("name", json()), "?");
    const auto restored = lcu_send(shared, *credentials, "POST", kPagesPath, restore_body(*deleted));
    if (restored.ok()) {
        core::write_log("INFO", "runes : page supprimée restaurée");
        // The late creation, if it comes, finds the slot taken again.
        if (creation_unanswered) remember_unknown({page.name});
        return CommandOutcome::error(fmt::format(fmt::runtime(kPageBack), created.error, deleted_name));
    }
    core::write_log("WARN", fmt::format("runes : page supprimée non restaurée : {}", restored.error));
    // The late creation may have taken the slot since, or the unanswered restore come through:
    // whichever page the client now lists is what the user is told.
    const auto users_page = listed_rune_page(*deleted);
    const auto users_page_listed = [&](const json& listed) { return users_page && lists_page(listed, *users_page); };
    const bool unanswered = creation_unanswered || restored.failure == LcuFailure::unanswered;
    const auto last = look(unanswered, [&](const json& listed) { return new_page_listed(listed) || users_page_listed(listed); });
    if (last && new_page_listed(*last)) return created_after_all();
    if (last && users_page_listed(*last)) {
        core::write_log("INFO", std::string(kRestoredLate));
        return CommandOutcome::error(fmt::format(fmt::runtime(kPageBack), created.error, deleted_name));
    }
    if (unanswered) remember_unknown({page.name, deleted_name});
    return CommandOutcome::error(fmt::format(fmt::runtime(kPageLost), created.error, deleted_name));
}

void register_rune_commands(core::Dispatcher& d) {
    d.set_handler(
        "import_runes",
        [](shell::App& app, const core::CommandArgs& a) {
            const auto page = read_rune_page(a.value("page"), a.raw("page"));
            if (const auto* reason = std::get_if<std::string>(&page)) return core::CommandOutcome::error(*reason);
            return import_runes(app.states().expect<core::Shared>(), std::get<RunePage>(page));
        },
        [](const json& value, std::string_view raw) -> std::optional<std::string> {
            const auto page = read_rune_page(value, raw);
            if (const auto* reason = std::get_if<std::string>(&page)) return *reason;
            return std::nullopt;
        });
}

}  // namespace halvo::league
