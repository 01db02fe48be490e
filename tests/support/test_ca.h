#pragma once
// Certificates for tests that talk TLS to local fake servers: a private CA that the client under test is
// pointed at, server certificates it signed, and an unrelated CA for the "wrong CA" cases. Everything is
// made with the openssl tool the first time a test asks, in a temporary folder that lives as long as the
// test process.
#include <string>
#include <vector>

namespace sorvex::testkit {

struct ServerCertificate {
    std::string certFile;  // PEM, the server certificate
    std::string keyFile;   // PEM, its private key (no pass phrase)
};

// The test CA's certificate (PEM): the caFile a client needs to trust the fake servers.
const std::string& testCaFile();

// A CA certificate (PEM) that signed nothing the fake servers present.
const std::string& unrelatedCaFile();

// A server certificate signed by the test CA, valid for `dnsNames` plus "localhost" and IP 127.0.0.1.
// Wildcards such as "*.myshopify.com" are allowed. Made once per distinct list and then reused.
const ServerCertificate& serverCertificate(const std::vector<std::string>& dnsNames);

// The certificate the fake stores present unless a test asks for other names: it covers the store hosts
// the connectors address (see the list in test_ca.cpp), "localhost" and 127.0.0.1.
const ServerCertificate& defaultServerCertificate();

// The host names defaultServerCertificate() covers (wildcards included as written).
const std::vector<std::string>& defaultServerNames();

}  // namespace sorvex::testkit
