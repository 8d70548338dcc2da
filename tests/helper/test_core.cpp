// A small stand-in for the proxy core, launched by the helper in tests. It
// is driven by files in its working folder:
//   core_stderr.bin  written verbatim to standard error at start
//   core_mode        "ignore-term": ignores SIGTERM, noting each one in the
//                    file term-received; "exit": ends at once
//   core_probe       a path it tries to open for reading, writing
//                    "probe: opened" or "probe: <the system's text>" to
//                    standard error
// and leaves started-<pid> there holding its one argument.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

void noteTermination(int) {
    const int fd = ::open("term-received", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode;
    {
        std::ifstream in("core_mode");
        std::getline(in, mode);
    }
    if (mode == "ignore-term") std::signal(SIGTERM, noteTermination);
    {
        std::ifstream in("core_stderr.bin", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ifstream probe("core_probe");
        std::string path;
        if (std::getline(probe, path)) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            bytes += fd >= 0 ? std::string("probe: opened\n")
                             : "probe: " + std::string(std::strerror(errno)) + "\n";
            if (fd >= 0) ::close(fd);
        }
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(STDERR_FILENO, bytes.data() + written, bytes.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
    }
    {
        std::ofstream out("started-" + std::to_string(::getpid()) + ".tmp");
        out << (argc > 1 ? argv[1] : "") << "\n" << argc - 1;
    }
    std::rename(("started-" + std::to_string(::getpid()) + ".tmp").c_str(),
                ("started-" + std::to_string(::getpid())).c_str());
    if (mode == "exit") return 0;
    for (;;) ::pause();
}
