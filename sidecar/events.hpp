#pragma once
// The only writers of the sidecar's standard output. Callable from any thread: each line is
// written whole under one process-wide lock; a line that cannot be written is lost, nothing more.
#include <string_view>

#include "common/json.hpp"

namespace halvo::sidecar {

void emit_event(const common::json& event);
void emit_error(std::string_view message);

}  // namespace halvo::sidecar
