#include "record/library/library_commands.hpp"

#include "platform/file_opener.hpp"
#include "record/library/library.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/library/video_id.hpp"

namespace halvo::record::library {

using namespace state;

namespace {

using core::CommandArgs;
using core::CommandOutcome;

constexpr std::string_view kNoFolder = "dossier absent";

RecordControl& control_of(shell::App& app) { return app.states().expect<RecordControl>(); }

}  // namespace

void grant_recordings_folder(shell::App& app, RecordControl& control) {
    if (const auto folder = recordings_folder(control)) allow_asset_folder(app, *folder);
}

void register_library_commands(core::Dispatcher& d) {
    d.set_handler("record_library", [](shell::App& app, const CommandArgs&) {
        auto& control = control_of(app);
        const auto folder = recordings_folder(control);
        if (!folder) return CommandOutcome::error("dossier des vidéos introuvable");
        allow_asset_folder(app, *folder);
        return CommandOutcome::json(library_listing(*folder, current_recording(control), control.busy.sessions()));
    });

    d.set_handler("record_delete", [](shell::App& app, const CommandArgs& a) {
        const auto folder = recordings_folder(control_of(app));
        if (!folder) return CommandOutcome::error(std::string(kNoFolder));
        // A clip of a game whose work a later start may still finish is not to be cut again: the
        // mark comes first, or an ending right after the deletion would bring the clip back.
        const bool marked = note_clip_deleted(*folder, a.text("id"), control_of(app).busy);
        if (auto error = delete_video(*folder, a.text("id"))) {
            if (marked) withdraw_clip_deleted(*folder, a.text("id"));
            return CommandOutcome::error(*error);
        }
        return CommandOutcome::null();
    });

    d.set_handler("record_favorite", [](shell::App& app, const CommandArgs& a) {
        const auto folder = recordings_folder(control_of(app));
        if (!folder) return CommandOutcome::error(std::string(kNoFolder));
        const auto id = a.text("id");
        if (!valid_video_id(id)) return CommandOutcome::error(std::string(kRefusedName));
        const auto video = video_path(*folder, id);
        // A video without a readable description cannot be favoured, although the listing shows
        // it with a default one: writing that default would invent a description.
        auto meta = read_meta(video);
        if (!meta) return CommandOutcome::error("fiche absente");
        meta->favorite = a.boolean("value");
        if (auto error = write_meta(video, *meta)) return CommandOutcome::error(*error);
        return CommandOutcome::null();
    });

    d.set_handler("record_reveal", [](shell::App& app, const CommandArgs& a) {
        const auto folder = recordings_folder(control_of(app));
        if (!folder) return CommandOutcome::error(std::string(kNoFolder));
        std::error_code ignored;
        std::filesystem::create_directories(*folder, ignored);
        const auto id = a.optional_text("id");
        const auto error = id && valid_video_id(*id) ? platform::reveal_file(video_path(*folder, *id))
                                                     : platform::open_folder(*folder);
        if (error) return CommandOutcome::error(*error);
        return CommandOutcome::null();
    });
}

}  // namespace halvo::record::library
