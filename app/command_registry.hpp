#pragma once
#include "core/dispatcher.hpp"

namespace halvo::core {

// The dispatcher with every built handler registered.
Dispatcher build_dispatcher();

}  // namespace halvo::core
