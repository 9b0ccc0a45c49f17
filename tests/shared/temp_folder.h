#pragma once
// Each test runs in a fresh temporary working folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "work_folder.h"

using korvel::test::errorOf;
using korvel::test::readFile;
using korvel::test::writeFile;

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_.emplace();
        dir_ = folder_->path().string();
    }
    void TearDown() override { folder_.reset(); }

    // Names in the working folder.
    static std::vector<std::string> listFolder()
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("."))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs fn in a child process without the rights of root and with the
    // working folder read-only; returns fn's result.
    bool withoutWriteRights(const std::function<bool()>& fn)
    {
        ::chmod(dir_.c_str(), 0555);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
            bool ok = false;
            try {
                ok = fn();
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::chmod(dir_.c_str(), 0755);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::optional<korvel::test::TempFolder> folder_;
    std::string dir_;
};
