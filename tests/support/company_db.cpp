#include "tests/support/company_db.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "fixtures/ordaxis/fixture.h"

namespace sorvex::testkit {

namespace fs = std::filesystem;

namespace {

// Templates live in the build tree, beside the test programs (bin/test-templates).
fs::path templateDir() {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    fs::path dir = ec ? fs::temp_directory_path() / "sorvex-test-templates"
                      : program.parent_path() / "test-templates";
    fs::create_directories(dir);
    return dir;
}

class FileLock {
public:
    explicit FileLock(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int err = errno;
                ::close(fd_);
                throw std::system_error(err, std::generic_category(), "flock " + path.string());
            }
        }
    }
    ~FileLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

void buildTemplate(const fs::path& target) {
    const fs::path building = target.string() + ".creando." + std::to_string(::getpid());
    std::error_code ec;
    fs::remove(building, ec);
    db::ConnectionSpec spec;
    spec.database = building.string();
    spec.user = "SYSDBA";
    try {
        auto connection = db::Connection::create(spec, db::CreateOptions{.forcedWrites = false});
        fixture::createErpCompany(*connection);
        connection->disconnect();
    } catch (...) {
        fs::remove(building, ec);
        throw;
    }
    fs::rename(building, target);
}

}  // namespace

fs::path companyTemplate(CompanyDatabase::Schema /*schema*/) {
    const std::string name = "ordaxis-" + fixture::scriptsDigest();
    const fs::path dir = templateDir();
    const fs::path target = dir / (name + ".fdb");
    std::error_code ec;
    if (fs::exists(target, ec)) return target;
    FileLock lock(dir / (name + ".lock"));
    if (!fs::exists(target, ec)) buildTemplate(target);
    return target;
}

CompanyDatabase::CompanyDatabase(Schema schema)
    : db_(TempDatabase::Options{.erpStandIn = false, .copyFrom = companyTemplate(schema)}) {}

}  // namespace sorvex::testkit
