// The tray icon on a desktop with a StatusNotifier host: a private session
// bus with a small watcher of the test's own, Xvfb for the display, and the
// tray in a probe process of its own. The icon registers with the watcher and
// its exported menu, read over D-Bus, has the rows of trayMenuRows.

#include "app/desktop/tray.h"
#include "tests/support/test_util.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Plays the service that a desktop would provide. ExportAllContents publishes the properties,
// slots and signals under the interface named in Q_CLASSINFO, so the member names are the D-Bus
// names and must stay as they are.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

  public:
    QStringList items() const { return items_; }
    // Says that somebody is there to show icons; an icon may hold itself back where this is false.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // Sender's bus name and the path or name it registered.
    QList<std::pair<QString, QString>> registrations;

  public slots:
    // Qt D-Bus fills in the trailing QDBusMessage itself, and it is not part of the method's
    // signature on the bus. It gives the sender's bus name, which is needed when an icon registers
    // only an object path.
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        registrations.append({message.service(), service});
        items_.append(service);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

  signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

  private:
    QStringList items_;
};

// A child process whose first output line is what the test needs.
class Child {
  public:
    // Ends the child even when an ASSERT leaves the test early, so no display server or bus daemon
    // stays behind.
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            test::waitForExit(process);
        }
    }
    // An empty env leaves the child with the environment of the test itself.
    bool start(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
        if (!env.isEmpty()) process.setProcessEnvironment(env);
        process.start(program, args);
        return process.waitForStarted();
    }
    // Waits for a whole line, for the end of the process or for 20 seconds, whichever comes first.
    // If nothing has arrived by then the result is empty, which callers take as a failure or as
    // the end of the output. Lines still buffered from a process that has ended are handed out one
    // per call.
    QString readLine() {
        test::waitFor([&] { return process.canReadLine() || process.state() != QProcess::Running; },
                      std::chrono::seconds(20));
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    QProcess process;
};

struct MenuItem {
    QVariantMap props;
    std::vector<MenuItem> children;
};

// Reads one node of the layout: an id, the properties, then an array of children, each wrapped in
// a variant that holds the same structure again. A QDBusArgument is read strictly in order, so the
// id is taken out only to get past it, and each begin call needs its end call.
MenuItem parseLayout(const QDBusArgument& arg) {
    MenuItem item;
    arg.beginStructure();
    int id = 0;
    arg >> id >> item.props;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        // A nested node comes out of its variant as another QDBusArgument, which the same function
        // reads. A row without children has an empty array, and that ends the recursion.
        item.children.push_back(parseLayout(child.variant().value<QDBusArgument>()));
    }
    arg.endArray();
    arg.endStructure();
    return item;
}

// Get wraps the value in a variant inside the reply, hence the two steps of unwrapping. An error,
// a timeout after 10 seconds or an empty reply gives an invalid QVariant, which the caller notices
// when it tries to convert it.
QVariant getProperty(QDBusConnection& bus, const QString& service, const QString& path, const QString& iface,
                     const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << iface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// The order of the parts matters: display and bus come first, then the watcher takes its name on
// the bus, and only then does the probe start, because its icon looks for a host while it comes
// up.
TEST(TrayDbusTest, IconRegistersAndExportsTheMenuRows) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (xvfb.isEmpty() || daemon.isEmpty()) {
        GTEST_SKIP() << "Xvfb or dbus-daemon is not installed (scripts/setup installs xvfb and dbus)";
    }
    Child display;
    // With -displayfd Xvfb picks a free display number itself and writes it to the given
    // descriptor once it is ready. The first line thus serves as number and ready signal, and runs
    // side by side do not collide.
    ASSERT_TRUE(display.start(
        xvfb,
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("800x600x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")}));
    const QString displayNumber = display.readLine();
    ASSERT_FALSE(displayNumber.isEmpty());

    Child bus;
    // --nofork keeps the daemon in the process that Child started, so that killing the child
    // really ends the bus.
    ASSERT_TRUE(bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                   QStringLiteral("--print-address=1")}));
    const QString address = bus.readLine();
    ASSERT_FALSE(address.isEmpty());

    {
        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("tray-watcher"));
        ASSERT_TRUE(connection.isConnected());
        StatusNotifierWatcher watcher;
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                              QDBusConnection::ExportAllContents));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + displayNumber);
        // Set outright, because the tests may themselves run with another platform, such as
        // offscreen. The two variables removed below could bring in the platform theme of the
        // desktop on which the tests run.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        Child probe;
        ASSERT_TRUE(probe.start(QStringLiteral(TRAY_PROBE), {}, env));
        EXPECT_EQ(probe.readLine(), QStringLiteral("available=1"));
        EXPECT_EQ(probe.readLine(), QStringLiteral("shown=1"));
        QStringList shownRows;
        // An empty line ends the loop too: readLine gives one when the probe has died, and "ready"
        // would then never come.
        for (QString line = probe.readLine(); line != QLatin1String("ready") && !line.isEmpty();
             line = probe.readLine()) {
            shownRows.append(line);
        }

        ASSERT_TRUE(
            test::waitFor([&] { return !watcher.registrations.isEmpty(); }, std::chrono::seconds(20)));
        const auto [sender, registered] = watcher.registrations.constFirst();
        // An icon registers either a bus name or only an object path. A value that begins with a
        // slash is the path, and the sender is the service; otherwise the value is the service,
        // and the item lies at the usual path.
        const QString itemService = registered.startsWith(QLatin1Char('/')) ? sender : registered;
        const QString itemPath =
            registered.startsWith(QLatin1Char('/')) ? registered : QStringLiteral("/StatusNotifierItem");

        const QVariant menuPath =
            getProperty(connection, itemService, itemPath, QStringLiteral("org.kde.StatusNotifierItem"),
                        QStringLiteral("Menu"));
        ASSERT_TRUE(menuPath.canConvert<QDBusObjectPath>());
        QDBusMessage layoutCall = QDBusMessage::createMethodCall(
            itemService, menuPath.value<QDBusObjectPath>().path(), QStringLiteral("com.canonical.dbusmenu"),
            QStringLiteral("GetLayout"));
        // The arguments are the parent's id, 0 for the root, the depth, -1 for all levels, and the
        // property names wanted, where an empty list asks for all of them. The reply holds a
        // revision number and the tree, hence at(1) below.
        layoutCall << 0 << -1 << QStringList();
        const QDBusMessage layout = connection.call(layoutCall, QDBus::Block, 10000);
        ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
        ASSERT_EQ(layout.arguments().size(), 2);
        const MenuItem root = parseLayout(layout.arguments().at(1).value<QDBusArgument>());

        // These values have to match the ones in tray_probe.cpp, since the rows computed here are
        // compared with the menu that the other process built.
        TrayState state;
        state.isStart = true;
        state.tunEnable = true;
        state.systemProxy = true;
        state.port = 7890;
        const auto rows = trayMenuRows(state);
        std::vector<const MenuItem*> visible;
        for (const MenuItem& child : root.children) {
            // A property may be left out when it has its default value, so a missing "visible"
            // counts as true.
            if (child.props.value(QStringLiteral("visible"), true).toBool()) visible.push_back(&child);
        }
        // All three lists are indexed by the same i below, so their sizes must agree before the
        // loop starts.
        ASSERT_EQ(visible.size(), rows.size());
        ASSERT_EQ(shownRows.size(), static_cast<qsizetype>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QVariantMap& p = visible[i]->props;
            const QStringList shown = shownRows.at(static_cast<qsizetype>(i)).split(QLatin1Char('|'));
            switch (rows[i].kind) {
                case TrayMenuRow::Kind::separator:
                    EXPECT_EQ(p.value(QStringLiteral("type")).toString(), QStringLiteral("separator")) << i;
                    break;
                case TrayMenuRow::Kind::checkbox:
                    EXPECT_EQ(p.value(QStringLiteral("toggle-type")).toString(), QStringLiteral("checkmark"))
                        << i;
                    EXPECT_EQ(p.value(QStringLiteral("toggle-state")).toInt(), rows[i].checked ? 1 : 0) << i;
                    [[fallthrough]];
                case TrayMenuRow::Kind::normal: {
                    QString label = p.value(QStringLiteral("label")).toString();
                    // In these labels a single underscore marks the access key and a double one
                    // stands for a real underscore. The pairs are parked as character 1 while the
                    // single ones are removed: "a__b _c" becomes "a_b c".
                    label.replace(QStringLiteral("__"), QStringLiteral("\x01")).remove(QLatin1Char('_'));
                    label.replace(QChar(1), QLatin1Char('_'));
                    // The probe prints "kind|text|checked", so the text is part 1. Qt marks the
                    // access key with an ampersand, which has to go before the two sides can be
                    // equal.
                    EXPECT_EQ(label, QString(shown.value(1)).remove(QLatin1Char('&'))) << i;
                    EXPECT_FALSE(label.isEmpty()) << i;
                    break;
                }
            }
        }

        // The same desktop, but the icon's picture cannot be read: no icon
        // comes up that a hidden window could come back through.
        Child unread;
        // The host is still there, as available=1 confirms, so only the missing picture can
        // explain shown=0.
        ASSERT_TRUE(unread.start(QStringLiteral(TRAY_PROBE), {QStringLiteral("--missing-icon")}, env));
        EXPECT_EQ(unread.readLine(), QStringLiteral("available=1"));
        EXPECT_EQ(unread.readLine(), QStringLiteral("shown=0"));
    }
    // The connection is kept under its name until this call, and the objects that used it are
    // already gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-watcher"));
}

}  // namespace
}  // namespace brisel

#include "tray_dbus_test.moc"
