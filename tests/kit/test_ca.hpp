#pragma once
// TLS material made when the tests run (no private key is committed): a test CA with a server
// certificate for "localhost" (it does not name 127.0.0.1, like the game's own certificates),
// and a second, unrelated CA with its own server certificate.
#include <filesystem>

namespace halvo::testkit {

struct TestCerts {
    std::filesystem::path ca;            // anchor to trust
    std::filesystem::path server_cert;   // signed by ca
    std::filesystem::path server_key;
    std::filesystem::path other_ca;      // an anchor the program must not trust
    std::filesystem::path other_cert;    // signed by other_ca
    std::filesystem::path other_key;
};

// Made once per test process.
const TestCerts& test_certs();

}  // namespace halvo::testkit
