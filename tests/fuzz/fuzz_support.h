#pragma once
// Shared by the fuzz targets: one scratch folder per process, on tmpfs where
// there is one, removed at exit. Inputs are written there under a fixed name,
// so every run of an input does the same.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvel::fuzz {

inline const std::string& scratchFolder()
{
    // Never destroyed: the exit handler that removes the folder needs it.
    static const std::string* dir = [] {
        std::string base = "/tmp";
        if (const char* t = std::getenv("TMPDIR"); t && *t) base = t;
        if (::access("/dev/shm", W_OK | X_OK) == 0) base = "/dev/shm";
        auto* made = new std::string(base + "/korvel-fuzz-XXXXXX");
        if (!::mkdtemp(made->data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchFolder(), ec);
        });
        return made;
    }();
    return *dir;
}

// Absolute path of `name` in the scratch folder.
inline std::string scratchPath(const std::string& name) { return scratchFolder() + "/" + name; }

// Replaces the file at `path` with exactly these bytes.
inline void putFile(const std::string& path, const uint8_t* data, size_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// A broken property: reported like a crash, so the input is kept.
[[noreturn]] inline void broken(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace korvel::fuzz
