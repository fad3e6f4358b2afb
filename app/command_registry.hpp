#pragma once
#include "core/dispatcher.hpp"

namespace halvo::app {

// The dispatcher with every built handler registered.
core::Dispatcher build_dispatcher();

}  // namespace halvo::app
