#pragma once
// A disk that fills, for the writers of the recordings folder: a child process whose writes past
// a size fail as on a full disk (a file size limit with its signal ignored).
#include <cstddef>
#include <functional>

namespace halvo::testkit {

// Runs `body` in such a child, each file it writes limited to `bytes`; true when `body` returned
// true and the child ended normally.
bool on_a_full_disk(std::size_t bytes, const std::function<bool()>& body);

}  // namespace halvo::testkit
