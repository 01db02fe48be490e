/*
 * Builds each named database template once, for all test processes that share the template folder.
 * A quick existence check comes first. Then comes an exclusive flock on a lock file for that name,
 * and a second check for a build another process just finished. The build goes to a path suffixed
 * with the process id and is renamed onto the final name, so the checks only ever find a finished
 * file.
 */
#include "tests/support/template_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace sorvex::testkit {

namespace fs = std::filesystem;

namespace {

fs::path templateDir() {
    std::error_code ec;
    // Templates go beside the test executable. If that link cannot be read, they go to a shared
    // folder under the system temp directory.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    const fs::path dir = ec ? fs::temp_directory_path() / "sorvex-test-templates"
                            : program.parent_path() / "test-templates";
    fs::create_directories(dir);
    return dir;
}

class FileLock {
public:
    explicit FileLock(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
        // Blocks until the lock is free and retries when a signal interrupts the wait.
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

}  // namespace

fs::path cachedTemplate(const std::string& name, const std::function<void(const fs::path&)>& build) {
    const fs::path dir = templateDir();
    const fs::path target = dir / (name + ".fdb");
    std::error_code ec;
    if (fs::exists(target, ec)) return target;
    FileLock lock(dir / (name + ".lock"));
    if (fs::exists(target, ec)) return target;
    // The process id keeps leftovers of different processes apart; a leftover of this process's
    // own id is removed first.
    const fs::path building = target.string() + ".creando." + std::to_string(::getpid());
    fs::remove(building, ec);
    try {
        build(building);
    } catch (...) {
        fs::remove(building, ec);
        throw;
    }
    fs::rename(building, target);
    return target;
}

}  // namespace sorvex::testkit
