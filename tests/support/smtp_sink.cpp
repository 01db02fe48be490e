/*
 * Runs the Python SMTP sink script as a child process and reads back what it recorded. The
 * constructor makes a private temporary folder, forks and execs the script with paths in that
 * folder, then polls until the port the script writes there accepts a connection. The destructor
 * stops the child and removes the folder. messages() parses the JSON-lines file the script appends
 * to, one message per line. ReceivedMail's lookups match header names without regard to case.
 */
#include "tests/support/smtp_sink.h"

#include "tests/support/test_ca.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <strings.h>
#include <thread>

namespace sorvex::testkit {
namespace {

namespace fs = std::filesystem;

// The script sits beside this file in the source tree. The build names that folder: __FILE__ may be
// relative to the build folder (ccache's base directory makes it so), and tests run elsewhere.
#ifdef SORVEX_TESTKIT_DIR
const fs::path kScript = fs::path(SORVEX_TESTKIT_DIR) / "smtp_sink.py";
#else
const fs::path kScript = fs::path(__FILE__).parent_path() / "smtp_sink.py";
#endif
// execv does not search PATH, so the interpreter is named by its absolute path.
const char* kPython = "/usr/bin/python3";

// An unopened file reads as an empty string, which leaves atoi at zero when a port file is not
// there yet.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Probes with one plain connect to loopback and closes it at once, so the sink sees a connection
// that sends nothing.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// SIGTERM first, then up to 100 checks 20 ms apart (about 2 s) before SIGKILL. The last waitpid
// reaps the child. A pid of 0 or -1 means there is no child left to stop.
void stopChild(int pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

// Returns a copy of the first match in received order, so a repeated header yields only its first
// value.
std::optional<std::string> ReceivedMail::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return std::nullopt;
}

int ReceivedMail::headerCount(const std::string& name) const {
    int n = 0;
    for (const auto& entry : headers)
        if (strcasecmp(entry.first.c_str(), name.c_str()) == 0) ++n;
    return n;
}

SmtpSink::SmtpSink(SmtpSinkOptions options) {
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern names the folder it created.
    std::string pattern = (fs::temp_directory_path() / "sorvex-smtp-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("SMTP sink: cannot create a temporary folder");
    folder_ = pattern;
    const fs::path folder = folder_;
    outFile_ = (folder / "messages.jsonl").string();
    const std::string portFile = (folder / "port").string();
    const std::string logFile = (folder / "sink.log").string();

    std::vector<std::string> args = {kPython, kScript.string(), "--port-file", portFile, "--out", outFile_};
    if (options.tls != SmtpSinkTls::None) {
        // With TLS, the script gets the certificate and key files that serverCertificate returns.
        const ServerCertificate& cert = serverCertificate({});
        args.insert(args.end(), {"--tls", options.tls == SmtpSinkTls::Implicit ? "implicit" : "starttls",
                                 "--cert", cert.certFile, "--key", cert.keyFile});
    }
    if (options.user) args.insert(args.end(), {"--user", *options.user, "--password", options.password});

    // argv points into the strings of args, which stay alive until execv in the child.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Taken before fork so the child can tell whether the parent already exited before the death
    // signal was set.
    const pid_t parent = ::getpid();
    const int pid = ::fork();
    if (pid < 0) throw std::runtime_error("SMTP sink: fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a test program that crashed
        // PR_SET_PDEATHSIG only covers parent deaths after it is set. A different parent here
        // means the test program is already gone.
        if (::getppid() != parent) ::_exit(127);
        // The script's stdout and stderr go to sink.log, which the failure path puts into the
        // exception.
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execv(kPython, argv.data());
        ::_exit(127);
    }
    pid_ = pid;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // A child that exited is reaped here, and pid_ becomes -1 so stopChild skips it.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        if (fs::exists(portFile)) {
            port_ = std::atoi(readFile(portFile).c_str());
            // The port file may exist before it is fully written or before the socket listens.
            // Only a positive port that accepts a connection ends the wait.
            if (port_ > 0 && accepts(port_)) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On time-out or early exit, the log is read before the folder holding it is removed.
    const std::string output = readFile(logFile);
    stopChild(pid_);
    pid_ = -1;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    throw std::runtime_error("SMTP sink did not start: " + output);
}

SmtpSink::~SmtpSink() {
    stopChild(pid_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

const std::string& SmtpSink::caFile() const { return testCaFile(); }

// Each non-empty line must be valid JSON, or parse throws. Missing text fields stay empty. A
// header entry with fewer than two elements throws from at().
std::vector<ReceivedMail> SmtpSink::messages() const {
    std::vector<ReceivedMail> out;
    std::ifstream in(outFile_);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto json = nlohmann::json::parse(line);
        ReceivedMail mail;
        mail.mailFrom = json.value("mail_from", "");
        mail.rcptTos = json.value("rcpt_tos", std::vector<std::string>{});
        mail.data = json.value("data", "");
        // An absent or non-string auth_user, such as JSON null, leaves authUser empty.
        if (json.contains("auth_user") && json["auth_user"].is_string()) mail.authUser = json["auth_user"];
        if (json.contains("auth_mechanism") && json["auth_mechanism"].is_string())
            mail.authMechanism = json["auth_mechanism"];
        for (const auto& pair : json.value("headers", nlohmann::json::array()))
            mail.headers.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
        if (json.contains("body") && json["body"].is_string()) mail.body = json["body"];
        out.push_back(std::move(mail));
    }
    return out;
}

}  // namespace sorvex::testkit
