// The records the core lifecycle shares: session ids and the failure's text
// form.

#include "app/core/core_errors.h"
#include "app/core/desktop/desktop_core_records.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(CoreSessionId, Is32LowerHexDigitsInDrawOrder) {
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(form.match(createCoreSessionId()).hasMatch());
    }
    EXPECT_NE(createCoreSessionId(), createCoreSessionId());
    std::array<std::uint8_t, 16> bytes{};
    bytes[0] = 10;
    bytes[1] = 0xAB;
    bytes[15] = 1;
    EXPECT_EQ(coreSessionIdFromBytes(bytes), QStringLiteral("0aab0000000000000000000000000001"));
}

TEST(DesktopCoreFailure, TextForm) {
    const DesktopCoreFailure bare(QStringLiteral("lifecycle_closed"), DesktopCorePhase::closed, 4);
    EXPECT_EQ(bare.toString(),
              QStringLiteral(
                  "DesktopCoreFailure(lifecycle_closed, DesktopCorePhase.closed, revision: 4, session: null, "
                  "owner: null, pid: null, generation: null, cause: null)"));
    const DesktopCoreFailure full(
        QStringLiteral("peer_pid_mismatch"), DesktopCorePhase::starting, 2, QStringLiteral("ab"),
        CoreProcessOwner::helperService, 77, 3,
        std::make_exception_ptr(CoreStateError(QStringLiteral("Expected Core PID 77, connected null"))));
    EXPECT_STREQ(
        full.what(),
        "DesktopCoreFailure(peer_pid_mismatch, DesktopCorePhase.starting, revision: 2, session: ab, owner: "
        "CoreProcessOwner.helperService, pid: 77, generation: 3, cause: Expected Core PID 77, connected "
        "null)");
}

}  // namespace
}  // namespace brisel
