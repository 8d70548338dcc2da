/*
 * Checks where the device id comes from. A DeviceIdSource names two files that are tried in order;
 * the machine id found there is turned into a keyed hash and nothing is stored. If neither gives
 * an id, a random one is made once and kept sealed in the preferences. A test has its own
 * AccountStore, so neither keys nor stored ids pass between tests.
 */
#include "app/custom/utils/device_id.h"

#include "tests/custom/custom_test_support.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace brisel {
namespace {

// The file is closed when it leaves scope, so the content is on disk before the path is used. A
// failed open marks the test as failed but does not stop it.
QString writeFile(const test::AccountStore& store, const char* name, const QByteArray& content) {
    const QString path = QString::fromStdString((store.dir.path() / name).string());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// Exactly 32 lowercase hex digits, which is 128 bits.
bool isHexId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(id).hasMatch();
}

TEST(DeviceIdTest, IsAnHmacOfTheMachineIdNeverTheIdItself) {
    test::AccountStore store;
    const QByteArray machineId = "0123456789abcdef0123456789abcdef";
    // The newline ends the file as it does in a Linux machine-id file.
    const DeviceIdSource source{writeFile(store, "machine-id", machineId + "\n"), QString()};
    const QString id = deviceId(*store.preferences, store.protection, source);
    EXPECT_TRUE(isHexId(id)) << id.toStdString();
    // The machine id is itself 32 hex digits and would pass isHexId, so this comparison is what
    // shows that it was not handed out unchanged.
    EXPECT_NE(id.toLatin1(), machineId);
    EXPECT_EQ(deviceId(*store.preferences, store.protection, source), id);
    // Another machine, another id; nothing is stored for it.
    const DeviceIdSource other{writeFile(store, "other-id", "fedcba9876543210fedcba9876543210"), QString()};
    EXPECT_NE(deviceId(*store.preferences, store.protection, other), id);
    EXPECT_FALSE(store.preferencesFile().contains("device_install_id"));
    // The second path serves when the first gives nothing.
    const DeviceIdSource fallback{writeFile(store, "empty", ""), source.machineIdPath};
    EXPECT_EQ(deviceId(*store.preferences, store.protection, fallback), id);
}

TEST(DeviceIdTest, WithoutAMachineIdARandomIdIsKeptSealedPerInstallation) {
    test::AccountStore store;
    const DeviceIdSource none{QStringLiteral("/nonexistent/machine-id"), QString()};
    const QString id = deviceId(*store.preferences, store.protection, none);
    EXPECT_TRUE(isHexId(id));
    EXPECT_NE(id, QStringLiteral("unknown"));
    const QByteArray file = store.preferencesFile();
    EXPECT_TRUE(file.contains("device_install_id"));
    EXPECT_FALSE(file.contains(id.toLatin1()));
    // The reopened store has only the file to read from. A newly drawn random id would differ, so
    // equality shows that the sealed one was found and opened.
    store.reopen();
    EXPECT_EQ(deviceId(*store.preferences, store.protection, none), id);

    // Another installation (its own preferences and key) gets its own id.
    test::AccountStore elsewhere;
    EXPECT_NE(deviceId(*elsewhere.preferences, elsewhere.protection, none), id);
}

}  // namespace
}  // namespace brisel
