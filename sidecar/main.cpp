// halvo-obs: the recording sidecar started by halvo-desktop (no arguments; JSON lines on its
// standard streams).
#include "sidecar/sidecar_main.hpp"

int main() { return halvo::sidecar::sidecar_main(); }
