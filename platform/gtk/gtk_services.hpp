#pragma once
// Installs the GTK clipboard and folder chooser as the platform's desktop services.
namespace halvo::platform {

void install_gtk_desktop_services();

}  // namespace halvo::platform
