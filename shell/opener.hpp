#pragma once
// Opens addresses with the system's handler. Only http, https, mailto and tel addresses are
// opened: a page must not be able to start arbitrary programs through other schemes.
#include <optional>
#include <string>
#include <string_view>

namespace halvo::shell {

bool opener_accepts(std::string_view url);
// Returns the error text when the address is refused or the handler cannot be started.
std::optional<std::string> open_url(std::string_view url);

}  // namespace halvo::shell
