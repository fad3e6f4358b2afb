#pragma once
// The length of a recording written in fragments. Its movie header is written before the first
// fragment and says 0 s; the web engine's player trusts it and will not play the file. Once the
// writer has stopped, the length that the fragments hold is written into that header.
#include <filesystem>
#include <optional>
#include <string>

namespace halvo::record::clips {

// Writes the playable length (as the clip cutter reads it) into the movie header of a fragmented
// file whose header says 0 s; a file that already states its length is left alone. Only that
// field changes (4 or 8 bytes), so the file is readable before, during and after. A file that
// another name leads to as well (a hard link) is never written in place: the length goes into a
// copy made under `copy` (a working name of the caller's), which then takes the file's name; with
// no `copy`, such a file's length is not written. An error text when the file cannot be read or
// written, or its length was not written.
std::optional<std::string> write_movie_length(const std::filesystem::path& file, const std::filesystem::path& copy = {});

}  // namespace halvo::record::clips
