// Which program folders `install` accepts for a root service: every file and
// folder on the way must be root's (or the test's own user's) and writable
// by nobody else.

#include "helper/program_files.h"

#include "tests/helper/helper_harness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>

namespace brisel::helper {
namespace {

namespace fs = std::filesystem;

// Reduces a Status to one string, so the table can hold success and failure in the same field.
std::string outcome(const Status& status) { return status ? "ok" : status.error().report(); }

// The mode is set with chmod after writing, because the mode given at creation would be narrowed
// by the umask. A failed ASSERT leaves only this helper, not the calling test.
void makeFile(const fs::path& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(HelperProgramFiles, AcceptsOnlyFilesNobodyElseCanReplace) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& folder)> arrange;
        std::string expected;  // "ok", or a text the report holds
        // Set where arrange changes a file's owner, which an ordinary user may not do.
        bool needsRoot = false;
    };
    // Each case changes one thing in a sound layout. Mode 01777 on the parent passes while 0757
    // does not: the sticky bit stops other users from renaming or deleting entries they don't own.
    const Case cases[] = {
        {"sound folder", [](const fs::path&) {}, "ok"},
        {"no core yet", [](const fs::path& f) { fs::remove(f / "OmbrixCore"); }, "ok"},
        {"sticky shared folder above", [](const fs::path& f) { ::chmod(f.parent_path().c_str(), 01777); },
         "ok"},
        {"group may write the executable",
         [](const fs::path& f) { ::chmod((f / "BriselHelperService").c_str(), 0775); },
         "the helper executable is not safe to run as a service"},
        {"others may write the folder", [](const fs::path& f) { ::chmod(f.c_str(), 0777); },
         "program can be written by others (mode 0777)"},
        {"others may write a folder above", [](const fs::path& f) { ::chmod(f.parent_path().c_str(), 0757); },
         "can be written by others (mode 0757)"},
        {"others may write the core", [](const fs::path& f) { ::chmod((f / "OmbrixCore").c_str(), 0666); },
         "the core executable is not safe to run from a service"},
        {"the core leads to a file others may replace",
         [](const fs::path& f) {
             // The link itself lies in a sound folder and its target has a sound mode. Only the
             // target's folder, at 0777, is at fault, so the check has to follow the link to find
             // it.
             fs::create_directory(f.parent_path() / "open");
             ::chmod((f.parent_path() / "open").c_str(), 0777);
             makeFile(f.parent_path() / "open" / "core", 0755);
             fs::remove(f / "OmbrixCore");
             fs::create_symlink(f.parent_path() / "open" / "core", f / "OmbrixCore");
         },
         "open can be written by others (mode 0777)"},
        {"the executable belongs to another user",
         [](const fs::path& f) { ASSERT_EQ(::chown((f / "BriselHelperService").c_str(), 65534, 65534), 0); },
         "belongs to user 65534, not to root", true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) continue;
        // A new folder for each case keeps modes and links of one case out of the next.
        test::TempDir dir;
        const fs::path folder = dir.path() / "program";
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0755);
        makeFile(folder / "BriselHelperService", 0755);
        makeFile(folder / "OmbrixCore", 0755);
        c.arrange(folder);
        // Passing the effective user lets files made by an ordinary test user count as properly
        // owned.
        const std::string report = outcome(checkProgramFiles(folder / "BriselHelperService", ::geteuid()));
        if (c.expected == "ok") {
            EXPECT_EQ(report, "ok") << c.name;
        } else {
            EXPECT_NE(report.find(c.expected), std::string::npos) << c.name << ": " << report;
        }
        ::chmod(dir.path().c_str(), 0700);
    }
}

// Unlike the core, whose absence is accepted above, the helper executable has to exist.
TEST(HelperProgramFiles, AMissingExecutableFails) {
    test::TempDir dir;
    const Status checked = checkProgramFiles(dir.path() / "BriselHelperService", ::geteuid());
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().report().find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace brisel::helper
