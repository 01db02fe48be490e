/*
 * Builds a private test CA and server certificates by running the openssl command-line tool in a
 * temporary folder. One lazily made Store holds that folder, the paths of two self-signed CAs and
 * a cache of server certificates keyed by the list of DNS names. serverCertificate writes an
 * extensions file, makes a key and request, signs the request with the test CA, and caches the
 * result under the store's mutex so that later calls with the same list reuse it.
 */
#include "tests/support/test_ca.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace sorvex::testkit {
namespace {

namespace fs = std::filesystem;

// Removes the folder when the test process ends (static destruction).
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "sorvex-testca-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, so the edited pattern becomes the
        // folder's path.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("test CA: cannot create a temporary folder");
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing during static destruction.
        fs::remove_all(path, ignored);
    }
};

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The stream state is checked after the write, so a failed open or write throws with the path.
    if (!out) throw std::runtime_error("test CA: cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs one openssl command (its arguments are our own paths and names, quoted); a failure carries the
// tool's own output so a broken environment is easy to diagnose.
void openssl(const fs::path& folder, const std::string& arguments) {
    const fs::path log = folder / "openssl.log";
    // Both output streams go to one log in the folder, which each command overwrites, so the error
    // text holds only the failing command's output.
    const std::string command = "openssl " + arguments + " >'" + log.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("test CA: `" + command + "` failed: " + readFile(log));
}

// Single quotes keep paths with spaces as one shell argument.
std::string shellQuoted(const fs::path& path) { return "'" + path.string() + "'"; }

// EC keys: generating them takes milliseconds, where RSA keys take noticeably longer.
const char* kNewKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

void makeCa(const fs::path& folder, const std::string& name, const std::string& commonName) {
    const fs::path config = folder / (name + ".cnf");
    // prompt = no takes the subject from [dn] without asking for input; x509_extensions marks the
    // self-signed certificate as a CA that may sign certificates.
    writeFile(config,
              "[req]\n"
              "distinguished_name = dn\n"
              "x509_extensions = ca\n"
              "prompt = no\n"
              "[dn]\n"
              "CN = " + commonName + "\n"
              "[ca]\n"
              "basicConstraints = critical, CA:TRUE\n"
              "keyUsage = critical, keyCertSign, cRLSign\n"
              "subjectKeyIdentifier = hash\n");
    // One req -x509 call makes the unencrypted key and self-signs it, giving name.key and
    // name.pem, the files the Store's path members name.
    openssl(folder, std::string("req -x509 ") + kNewKey + " -days 3650 -config " + shellQuoted(config) +
                        " -keyout " + shellQuoted(folder / (name + ".key")) + " -out " +
                        shellQuoted(folder / (name + ".pem")));
}

struct Store {
    std::mutex mutex;
    ScratchFolder folder;
    // Members initialize in declaration order, so folder exists before these paths are built; the
    // constructor body then creates the files.
    std::string caCert = (folder.path / "ca.pem").string();
    std::string caKey = (folder.path / "ca.key").string();
    std::string otherCaCert = (folder.path / "other-ca.pem").string();
    // The key is the exact list, so {"a","b"} and {"b","a"} get two separate certificates.
    std::map<std::vector<std::string>, std::unique_ptr<ServerCertificate>> servers;
    int nextServer = 1;

    Store() {
        makeCa(folder.path, "ca", "Sorvex Test CA");
        makeCa(folder.path, "other-ca", "Unrelated Test CA");
    }
};

// Made on first use; if making the CAs fails, the next call tries again.
Store& store() {
    static Store instance;
    return instance;
}

}  // namespace

const std::string& testCaFile() { return store().caCert; }

const std::string& unrelatedCaFile() { return store().otherCaCert; }

const ServerCertificate& serverCertificate(const std::vector<std::string>& dnsNames) {
    Store& s = store();
    // The lock is held across the openssl runs, so a second thread asking for the same list waits
    // and then finds the cached entry.
    std::lock_guard lock(s.mutex);
    if (auto it = s.servers.find(dnsNames); it != s.servers.end()) return *it->second;

    const fs::path folder = s.folder.path;
    // Incremented here and used again as the serial, so server1 gets serial 2 and server2 gets
    // serial 3.
    const std::string name = "server" + std::to_string(s.nextServer++);
    std::string altNames = "DNS:localhost, IP:127.0.0.1";
    for (const auto& dns : dnsNames) altNames += ", DNS:" + dns;
    const fs::path extensions = folder / (name + ".ext");
    writeFile(extensions,
              "basicConstraints = CA:FALSE\n"
              "keyUsage = critical, digitalSignature, keyEncipherment\n"
              "extendedKeyUsage = serverAuth\n"
              "subjectAltName = " + altNames + "\n");
    const fs::path key = folder / (name + ".key");
    const fs::path request = folder / (name + ".csr");
    const fs::path cert = folder / (name + ".pem");
    openssl(folder, std::string("req -new ") + kNewKey + " -subj '/CN=localhost' -keyout " + shellQuoted(key) +
                        " -out " + shellQuoted(request));
    // Serials only need to differ within this CA, which lives as long as the process.
    openssl(folder, "x509 -req -days 825 -set_serial " + std::to_string(s.nextServer) +
                        " -in " + shellQuoted(request) + " -CA " + shellQuoted(s.caCert) +
                        " -CAkey " + shellQuoted(s.caKey) + " -extfile " + shellQuoted(extensions) +
                        " -out " + shellQuoted(cert));

    // The entry is added only after both openssl steps succeed, so a failure leaves no entry and a
    // later call tries again under a new number.
    auto made = std::make_unique<ServerCertificate>(ServerCertificate{cert.string(), key.string()});
    return *s.servers.emplace(dnsNames, std::move(made)).first->second;
}

const std::vector<std::string>& defaultServerNames() {
    static const std::vector<std::string> names = {
        "*.myshopify.com",                          // every Shopify shop
        "api.mercadolibre.com", "api.mercadopago.com",
        "api.ebay.com",
        "example.com", "*.example.com",             // WooCommerce, Magento, PrestaShop shops in tests
    };
    return names;
}

// This goes through the same cache, so repeated calls return one certificate.
const ServerCertificate& defaultServerCertificate() { return serverCertificate(defaultServerNames()); }

}  // namespace sorvex::testkit
