#pragma once
// What the desktop backend is built from: the application context as the program reads it.
#include "core/app_context.hpp"
#include "shell/gtk/desktop_backend.hpp"

namespace halvo::app {

// Every field the context sets; the schemes answer the page table compiled into the program.
shell::DesktopConfig desktop_config(const core::AppContext& context);

}  // namespace halvo::app
