/*
 * Makes a uniquely named folder and deletes its tree on destruction, beside helpers that write and
 * read whole files as raw bytes.
 */
#include "tests/kit/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace halvo::testkit {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvo-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace halvo::testkit
