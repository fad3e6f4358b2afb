/*
 * Provides the clipboard and the folder chooser through GTK, with every GTK call carried to the
 * loop's thread. Setting the clipboard text waits until the loop has done it. Picking a folder
 * posts the dialog and leaves the calling worker blocked on a future, which the dialog's response
 * handler fulfils. The loop must therefore be running whenever another thread uses either service.
 */
#include "platform/gtk/gtk_services.hpp"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "platform/desktop_services.hpp"
#include "platform/gtk/gtk_main_loop.hpp"

namespace halvo::platform {

namespace {

class GtkClipboardService : public Clipboard {
public:
    std::optional<std::string> set_text(std::string_view text) override {
        const std::string copy(text);
        call_on_gtk_main([&copy] {
            GtkClipboard* c = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
            gtk_clipboard_set_text(c, copy.data(), static_cast<gint>(copy.size()));
            // Asks the clipboard manager to keep the text, so that it can still be pasted after
            // this program has ended.
            gtk_clipboard_store(c);
        });
        return std::nullopt;
    }
};

class GtkFolderChooser : public FolderPicker {
public:
    std::optional<std::filesystem::path> pick_folder(const std::optional<std::filesystem::path>& start) override {
        // Blocking the loop's own thread would freeze every window: the chooser runs there and
        // this (worker) thread waits for its answer.
        if (on_gtk_main_thread()) return std::nullopt;
        // Shared because std::function needs a copyable callable and a promise can only be moved.
        auto answer = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
        auto chosen = answer->get_future();
        std::optional<std::filesystem::path> from = start;
        std::error_code ec;
        // With the error_code overload a path that cannot be examined counts as no folder instead
        // of throwing; the chooser then opens at its own default place.
        if (from && !std::filesystem::is_directory(*from, ec)) from.reset();
        post_to_gtk_main([answer, from] {
            GtkWidget* dialog = gtk_file_chooser_dialog_new("HALVO", nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                            "_Annuler", GTK_RESPONSE_CANCEL, "_Choisir",
                                                            GTK_RESPONSE_ACCEPT, nullptr);
            gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
            if (from) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), from->c_str());
            // The signal connection owns this holder: its destroy notice below deletes it when the
            // dialog goes, and the promise lives at least until then.
            auto* holder = new std::shared_ptr<std::promise<std::optional<std::filesystem::path>>>(answer);
            g_signal_connect_data(
                dialog, "response",
                G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                    auto& promise = **static_cast<std::shared_ptr<std::promise<std::optional<std::filesystem::path>>>*>(data);
                    std::optional<std::filesystem::path> result;
                    // Cancelling or closing the dialog gives another response, leaving the result
                    // empty, so the waiting thread is released with nullopt.
                    if (response == GTK_RESPONSE_ACCEPT) {
                        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                        // A folder name that is not valid text cannot reach the pages unchanged.
                        if (name && g_utf8_validate(name, -1, nullptr)) result = std::filesystem::path(name);
                        g_free(name);
                    }
                    promise.set_value(std::move(result));
                    // Destroying the dialog right after the answer also keeps the promise from
                    // being set a second time.
                    gtk_widget_destroy(GTK_WIDGET(d));
                }),
                holder,
                [](gpointer data, GClosure*) {
                    delete static_cast<std::shared_ptr<std::promise<std::optional<std::filesystem::path>>>*>(data);
                },
                GConnectFlags(0));
            gtk_widget_show(dialog);
            gtk_window_present(GTK_WINDOW(dialog));
        });
        return chosen.get();
    }
};

}  // namespace

void install_gtk_desktop_services() {
    install_clipboard(std::make_shared<GtkClipboardService>());
    install_folder_picker(std::make_shared<GtkFolderChooser>());
}

}  // namespace halvo::platform
