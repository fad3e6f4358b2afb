#pragma once

namespace halvo::sidecar {

// The whole life of `halvo-obs`: start-up, command loop, shutdown. Returns the exit code.
int sidecar_main();

}  // namespace halvo::sidecar
