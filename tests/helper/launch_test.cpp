// Launching from the verified copy: the program that runs is the sealed copy
// that was hashed, even when the file is rewritten or replaced in between.

#include "helper/platform.h"
#include "tests/helper/helper_harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace brisel::helper {
namespace {

using test::eventually;
using test::TempDir;

// Takes the steps of a real launch in order: open, copy, hash, run. The file on disk is changed
// between hashing and running, and the marker files left in the folder tell which program ran.
TEST(HelperLaunch, RunsTheFileBehindTheHandleNotThePath) {
    TempDir dir;
    const auto core = dir.path() / "OmbrixCore";
    std::filesystem::copy_file(HELPER_TEST_CORE, core);

    Result<FileHandle> opened = openCoreFile(core);
    ASSERT_TRUE(opened);
    Result<FileHandle> file = sealedCopy(*opened);
    ASSERT_TRUE(file) << file.error().message();
    // With the handle to the original gone, hashing and launching below can rely on the copy
    // alone.
    opened->reset();
    Result<std::string> digest = sha256Hex(*file);
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, test::testCoreDigest());

    // The copy cannot be changed by anyone, its owner included.
    EXPECT_EQ(::fcntl(file->native(), F_GET_SEALS), F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    EXPECT_EQ(::pwrite(file->native(), "x", 1, 0), -1);
    // EPERM is the answer of the write seal. A descriptor merely opened for reading would fail
    // with EBADF, so this tells the two apart.
    EXPECT_EQ(errno, EPERM);

    // Someone rewrites the file in place after the check, then swaps the
    // path for another program.
    {
        std::ofstream out(core, std::ios::binary | std::ios::trunc);
        out << "#!/bin/sh\ntouch rewritten-ran\n";
    }
    const auto impostor = dir.path() / "impostor";
    {
        std::ofstream out(impostor);
        out << "#!/bin/sh\ntouch impostor-ran\n";
    }
    // The impostor has to be executable. Otherwise a launch by path would simply fail and not
    // leave the marker that gives it away.
    std::filesystem::permissions(impostor, std::filesystem::perms::owner_all);
    std::filesystem::rename(impostor, core);

    // The path passed here now leads to the impostor; only the handle still leads to the program
    // that was hashed.
    Result<LaunchedProcess> launched = launchFromHandle(*file, core, "the-argument", dir.path());
    ASSERT_TRUE(launched) << launched.error().message();
    const auto pid = launched->process->processId();
    // The marker carries the process id, so it must come from the process just launched. Its first
    // line is the argument handed over.
    const auto marker = dir.path() / ("started-" + std::to_string(pid));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(marker); }));
    std::ifstream in(marker);
    std::string argument, count;
    std::getline(in, argument);
    std::getline(in, count);
    EXPECT_EQ(argument, "the-argument");
    EXPECT_EQ(count, "1");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "impostor-ran"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "rewritten-ran"));

    launched->process->requestTermination();
    EXPECT_TRUE(eventually([&] { return launched->process->hasEnded().value(); }));
    // Collected when it ended: no zombie is left.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

// The limit is inclusive: 2048 bytes are refused at a limit of 2047 and copied at 2048.
TEST(HelperLaunch, CopiesOnlyRegularFilesUpToTheLimit) {
    TempDir dir;
    const auto file = dir.path() / "f";
    {
        // The inner block closes the stream, so the bytes have reached the file before it is
        // opened again.
        std::ofstream out(file, std::ios::binary);
        out << std::string(2048, 'a');
    }
    Result<FileHandle> opened = openCoreFile(file);
    ASSERT_TRUE(opened);
    Result<FileHandle> refused = sealedCopy(*opened, 2047);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Core executable is larger than 2047 bytes");
    // Opened anew so that the second copy does not depend on what the refused one did with the
    // first handle.
    opened = openCoreFile(file);
    ASSERT_TRUE(opened);
    Result<FileHandle> copy = sealedCopy(*opened, 2048);
    ASSERT_TRUE(copy);
    Result<FileHandle> original = openCoreFile(file);
    ASSERT_TRUE(original);
    EXPECT_EQ(sha256Hex(*copy).value(), sha256Hex(*original).value());

    // Opening a fifo for reading normally blocks until a writer appears, and none does here.
    // Reaching the assertions thus also shows that openCoreFile does not wait. /dev/zero stands
    // for a source that never ends.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    for (const std::filesystem::path& path :
         {dir.path() / "fifo", std::filesystem::path("/dev/zero"), dir.path()}) {
        Result<FileHandle> notRegular = openCoreFile(path);
        ASSERT_FALSE(notRegular) << path;
        EXPECT_EQ(notRegular.error().message(), "Core executable is not a regular file") << path;
    }
}

TEST(HelperLaunch, ReportsTheSystemTextWhenTheProgramCannotRun) {
    TempDir dir;
    const auto file = dir.path() / "OmbrixCore";
    {
        std::ofstream out(file);
        out << "not a program";
    }
    // Without an execute bit even root may not run the file. The handle is used directly, without
    // sealedCopy, so the mode of this very file decides and gives error 13.
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    Result<FileHandle> handle = openForReading(file);
    ASSERT_TRUE(handle);
    Result<LaunchedProcess> launched = launchFromHandle(*handle, file, "x", dir.path());
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error().message(), "Permission denied (os error 13)");
}

TEST(HelperLaunch, HashesFilesOfAnySize) {
    struct Case {
        std::size_t size;
        std::string digest;
    };
    // The sizes are the edges of reading in blocks: a file with nothing to read, and one that ends
    // exactly where a block does, so no partial block marks its end.
    const Case cases[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // Exactly one full read.
        {4096, "c93eee2d0db02f10acc7460d9576e122dcf8cd53c4bf8dfcae1b3e74ebcfff5a"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        {
            std::ofstream out(dir.path() / "f", std::ios::binary);
            out << std::string(c.size, 'a');
        }
        Result<FileHandle> file = openForReading(dir.path() / "f");
        ASSERT_TRUE(file);
        // Prints the size on a mismatch, as the cases share this one line.
        EXPECT_EQ(sha256Hex(*file).value(), c.digest) << c.size;
    }
}

}  // namespace
}  // namespace brisel::helper
