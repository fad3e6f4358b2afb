/*
 * Runs openssl to make two separate CAs in a temporary folder, each with a server certificate that
 * it signed. The first call of test_certs() does the work and later calls get the same paths; a
 * command that fails throws out of it.
 */
#include "tests/kit/test_ca.hpp"

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "tests/kit/temp_dir.hpp"

namespace halvo::testkit {

namespace {

// The command's output is discarded, so the exception carries the command line itself.
void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("test CA command failed: " + command);
    }
}

void make_ca(const std::filesystem::path& dir, const std::string& name) {
    const auto key = dir / (name + ".key");
    const auto crt = dir / (name + ".pem");
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + name + "' -keyout '" + key.string() +
        "' -out '" + crt.string() + "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
}

// Makes a key and a signing request, then has the CA sign the request. The key and certificate of
// ca must already be in dir, so make_ca comes first.
void make_server(const std::filesystem::path& dir, const std::string& ca, const std::string& name) {
    const auto key = dir / (name + ".key");
    const auto csr = dir / (name + ".csr");
    const auto crt = dir / (name + ".pem");
    const auto ext = dir / (name + ".ext");
    // x509 -req takes the extensions from this file; a client checks the host against
    // subjectAltName.
    write_file(ext, "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=localhost' -keyout '" + key.string() + "' -out '" +
        csr.string() + "'");
    run("openssl x509 -req -days 2 -in '" + csr.string() + "' -CA '" + (dir / (ca + ".pem")).string() + "' -CAkey '" +
        (dir / (ca + ".key")).string() + "' -CAcreateserial -extfile '" + ext.string() + "' -out '" + crt.string() + "'");
}

}  // namespace

const TestCerts& test_certs() {
    static std::once_flag once;
    static TestCerts certs;
    static TempDir* dir = nullptr;
    // An exception leaves the flag unset, so the next call starts again in a new folder.
    std::call_once(once, [] {
        dir = new TempDir();  // kept for the whole test process
        const auto& d = dir->path();
        make_ca(d, "test-ca");
        make_server(d, "test-ca", "server");
        make_ca(d, "other-ca");
        make_server(d, "other-ca", "other-server");
        certs = TestCerts{d / "test-ca.pem", d / "server.pem", d / "server.key",
                          d / "other-ca.pem", d / "other-server.pem", d / "other-server.key"};
    });
    return certs;
}

}  // namespace halvo::testkit
