// Every page a user of this edition reaches, walked by keyboard alone in
// each of the four languages, as a screen reader sees it: the route is shown
// in a window over a seeded global state (what each account page shows
// comes from the seed's account_pages.json, as in the screenshots), Tab is
// pressed until the focus comes back to where it started, and every item
// that takes the focus on the way is asked through the accessibility
// interface for its role, its name and its actions. A walk fails on a stop
// without a control's role or without a name, on a control that takes the
// focus but cannot be pressed or toggled (text fields, sliders and spin
// boxes aside, which are worked by typing and stepping), on a focus trap
// (Tab cycles among some stops and never returns to the first), and on a
// focus ring of the edition's shared control that is not drawn while it
// holds the keyboard focus. What a screen reader must hear is the name of
// a live element: the message bar (an alert named by its message) and the
// connect button (named by the connection's state); a bridge reports each
// change of such a name. The offscreen platform has no accessibility bridge:
// QAccessible::isActive() stays false there and no update event is
// delivered, so the tests ask the interfaces for the names themselves.

#include "app/common/service_slot.h"
#include "app/custom/pages/account_page_preview.h"
#include "app/custom/pages/account_pages.h"
#include "app/custom/pages/web_navi_models.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization.h"
#include "app/theme/view_lifecycle.h"
#include "app/theme/view_setup.h"
#include "app/widgets/hosts.h"
#include "tests/support/build_paths.h"
#include "tests/support/route_window_qml.h"
#include "tests/support/seeded_home.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>

namespace brisel {
namespace {

const QStringList kLanguages = {QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("ru"),
                                QStringLiteral("zh_CN")};

// The most stops a page may have before the walk calls it a trap.
constexpr int kMostStops = 150;

// The roles of things a person acts on.
bool isControlRole(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::Link:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ListItem:
        case QAccessible::PageTab:
        case QAccessible::EditableText:
        case QAccessible::MenuItem:
        case QAccessible::ComboBox:
        case QAccessible::Slider:
        case QAccessible::SpinBox:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
            return true;
        default:
            return false;
    }
}

// Controls worked by typing or stepping rather than by a press.
bool isWorkedByKeys(QAccessible::Role role) {
    return role == QAccessible::EditableText || role == QAccessible::Slider || role == QAccessible::SpinBox;
}

QString describe(QQuickItem* item) {
    QString what = QString::fromLatin1(item->metaObject()->className());
    if (!item->objectName().isEmpty()) what += QLatin1Char('#') + item->objectName();
    return what;
}

// An item by name among the visual children (what a page makes in a
// repeater or a layer has no object parent there).
QQuickItem* visualChild(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* item : root->childItems())
        if (QQuickItem* found = visualChild(item, name)) return found;
    return nullptr;
}

// The focus ring of the shared control, when the item has one.
QQuickItem* focusRingOf(QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == QLatin1String("focusRing")) return child;
    }
    return nullptr;
}

// Spins the event loop until `frames` frames were drawn (at most 10 s).
void waitForFrames(QQuickWindow* window, int frames) {
    int swapped = 0;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    QElapsedTimer timer;
    timer.start();
    while (swapped < frames && timer.elapsed() < 10000) {
        window->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QObject::disconnect(connection);
}

// Whether a page stack or a popup is still moving.
bool moving(QObject* root) {
    for (QObject* o : root->findChildren<QObject*>()) {
        if (o->inherits("QQuickPopup") && o->property("visible").toBool() && !o->property("opened").toBool())
            return true;
        if (o->inherits("QQuickStackView") && o->property("busy").toBool()) return true;
    }
    return false;
}

// The stop Tab chose for the focused item: the item or the scope holding it.
QQuickItem* stopOf(QQuickItem* item) {
    while (item && !item->activeFocusOnTab()) item = item->parentItem();
    return item;
}

QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

// The popup item (a dialog's or a sheet's) that is open and shown, if any.
QQuickItem* openPopupItem(QQuickWindow* window) {
    for (QObject* o : window->findChildren<QObject*>()) {
        if (!o->inherits("QQuickPopup") || !o->property("opened").toBool()) continue;
        auto* content = o->property("contentItem").value<QQuickItem*>();
        if (content && content->parentItem()) return content->parentItem();
    }
    return nullptr;
}

// Whether any popup is still showing (open, or on its way in or out).
bool popupShowing(QQuickWindow* window) {
    for (QObject* o : window->findChildren<QObject*>()) {
        if (o->inherits("QQuickPopup") && o->property("visible").toBool()) return true;
    }
    return false;
}

// Spins the event loop until `done` holds (at most 10 s); whether it held.
template <typename Done>
bool spinUntil(Done done) {
    return QTest::qWaitFor(done, 10000);
}

struct Walk {
    QStringList stops;  // "role name" of each stop, in order
    QStringList problems;
};

class AccessWalkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        installViewFonts();
        // The build's program folder: the pages' pictures.
        home = new test::SeededHome(test::sourcePath("/tests/fixtures/ui/default"), nullptr,
                                    test::programPath(""));
        registerStoreQmlType(&home->store());
        pagePreview = new Installed<AccountPagePreview>();
        WebNaviPageBase::setDocument([] {
            QFile file(test::programPath("/assets/data/web_navi.json"));
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the web directory");
            return file.readAll();
        });
        QFile previews(test::sourcePath("/tests/fixtures/ui/default/account_pages.json"));
        if (previews.open(QIODevice::ReadOnly))
            accountPreviews = QJsonDocument::fromJson(previews.readAll()).toVariant().toMap();
        engine = new QQmlEngine;
        prepareViewEngine(*engine);
        rootComponent = new QQmlComponent(engine);
        rootComponent->setData(test::kRouteWindowQml, QUrl(QStringLiteral("qrc:/access/Root.qml")));
        if (auto* environment = ViewEnvironment::of(engine)) environment->setApplicationActiveOverride(true);
    }
    static void TearDownTestSuite() {
        delete rootComponent;
        delete engine;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete pagePreview;
        pagePreview = nullptr;
        WebNaviPageBase::setDocument(nullptr);
        delete home;
    }

    // The route in a fresh window, in `language`.
    std::unique_ptr<QQuickWindow> show(const QString& route, const QString& language, int width = 720,
                                       const QVariantMap& preview = {}) {
        Localization::instance().setLanguage(language);
        (*pagePreview)->values = preview.isEmpty() ? accountPreviews.value(route).toMap() : preview;
        std::unique_ptr<QObject> object(
            rootComponent->createWithInitialProperties({{QStringLiteral("route"), route},
                                                        {QStringLiteral("width"), width},
                                                        {QStringLiteral("height"), 800}}));
        EXPECT_TRUE(object) << rootComponent->errorString().toStdString();
        auto window = std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow*>(object.release()));
        if (!window) return window;
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        waitForFrames(window.get(), 3);
        QElapsedTimer timer;
        timer.start();
        while (moving(window.get()) && timer.elapsed() < 5000) waitForFrames(window.get(), 1);
        waitForFrames(window.get(), 1);
        return window;
    }

    static void close(std::unique_ptr<QQuickWindow> window) {
        if (!window) return;
        window->close();
        releaseViewScene(*window);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Presses Tab until the focus is back at the first stop, checking each.
    // Within a dialog or a sheet (`within`), every stop must be inside it.
    static Walk walk(QQuickWindow* window, QQuickItem* within = nullptr) {
        Walk out;
        QQuickItem* first = nullptr;
        std::set<QQuickItem*> seen;
        bool closed = false;
        QQuickItem* previous = nullptr;
        for (int i = 0; i <= kMostStops; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QCoreApplication::processEvents();
            // A code editor types Tab into its text: Ctrl+Tab leaves it.
            if (previous && window->activeFocusItem() == previous && previous->inherits("QQuickTextEdit")) {
                QTest::keyClick(window, Qt::Key_Tab, Qt::ControlModifier);
                QCoreApplication::processEvents();
            }
            QQuickItem* item = window->activeFocusItem();
            previous = item;
            // The stop is the item Tab chose: the focused item or the scope
            // holding it (a list hands the focus on to its current row).
            while (item && !item->activeFocusOnTab()) item = item->parentItem();
            if (!item) {
                // Nothing on the page takes the focus by Tab.
                closed = first == nullptr;
                break;
            }
            if (item == first) {
                closed = true;
                break;
            }
            if (seen.count(item) > 0) {
                out.problems << QStringLiteral(
                                    "focus trap: Tab cycles back to %1, never to the first stop %2")
                                    .arg(describe(item), describe(first));
                return out;
            }
            if (within && !within->isAncestorOf(item)) {
                out.problems << QStringLiteral("Tab leaves the dialog for %1").arg(describe(item));
                return out;
            }
            if (!first) first = item;
            seen.insert(item);
            check(item, out);
        }
        if (!closed)
            out.problems << QStringLiteral(
                                "focus trap: Tab never returns to the first stop %1 after %2 stops")
                                .arg(first ? describe(first) : QStringLiteral("(none)"))
                                .arg(kMostStops);
        return out;
    }

    static void check(QQuickItem* item, Walk& out) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
        if (!iface) {
            out.problems << describe(item) + QStringLiteral(": no accessible interface");
            out.stops << QStringLiteral("? ") + describe(item);
            return;
        }
        const QAccessible::Role role = iface->role();
        const QString name = iface->text(QAccessible::Name).trimmed();
        out.stops << QStringLiteral("%1 %2").arg(int(role)).arg(name);
        if (!isControlRole(role))
            out.problems << QStringLiteral("%1: takes the focus without a control's role (%2)")
                                .arg(describe(item))
                                .arg(int(role));
        if (name.isEmpty()) out.problems << describe(item) + QStringLiteral(": no accessible name");
        if (!isWorkedByKeys(role)) {
            QAccessibleActionInterface* actions = iface->actionInterface();
            const QStringList names = actions ? actions->actionNames() : QStringList();
            if (!names.contains(QAccessibleActionInterface::pressAction()) &&
                !names.contains(QAccessibleActionInterface::toggleAction())) {
                out.problems << QStringLiteral(
                                    "%1 \"%2\" (role %3): takes the focus but has no press or toggle "
                                    "action (%4)")
                                    .arg(describe(item), name)
                                    .arg(int(role))
                                    .arg(actions ? names.join(QLatin1Char(','))
                                                 : QStringLiteral("no actions"));
            }
        }
        if (QQuickItem* ring = focusRingOf(item); ring && !ring->isVisible())
            out.problems
                << QStringLiteral("%1 \"%2\": the focus ring is not drawn").arg(describe(item), name);
    }

    // Walks the route in every language; prints each walk.
    void walkEveryLanguage(const QString& route, int width = 720) {
        for (const QString& language : kLanguages) {
            SCOPED_TRACE(QStringLiteral("%1 in %2").arg(route, language).toStdString());
            auto window = show(route, language, width);
            ASSERT_TRUE(window);
            const Walk result = walk(window.get());
            std::printf("[walk] %s %s: %d stops, %d problems\n", qPrintable(route), qPrintable(language),
                        int(result.stops.size()), int(result.problems.size()));
            if (qEnvironmentVariableIsSet("BRISEL_ACCESS_WALK_STOPS")) {
                for (const QString& stop : result.stops) std::printf("    %s\n", qPrintable(stop));
            }
            for (const QString& problem : result.problems) ADD_FAILURE() << problem.toStdString();
            close(std::move(window));
        }
    }

    // Tabs to the stop named `name`; null when the walk goes round without it.
    static QQuickItem* tabTo(QQuickWindow* window, const QString& name) {
        QQuickItem* first = nullptr;
        for (int i = 0; i <= kMostStops; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QCoreApplication::processEvents();
            QQuickItem* stop = stopOf(window->activeFocusItem());
            if (!stop || stop == first) return nullptr;
            if (!first) first = stop;
            if (accessibleName(stop) == name) return stop;
        }
        return nullptr;
    }

    // Opens the dialog or sheet behind the stop named `opener` by keyboard
    // and checks it as a person with a keyboard and a screen reader meets
    // it: it takes the focus, its Tab chain passes the walk without leaving
    // it, Escape closes it where it may be dismissed, and the focus is back
    // on the opener then.
    static void walkDialog(QQuickWindow* window, const QString& opener, bool dismissible, Walk& out) {
        QQuickItem* stop = tabTo(window, opener);
        if (!stop) {
            out.problems << QStringLiteral("no stop named \"%1\" to open the dialog").arg(opener);
            return;
        }
        // Space: the key every control of the walk answers (Qt's own
        // buttons take Space alone).
        QTest::keyClick(window, Qt::Key_Space);
        QQuickItem* popup = nullptr;
        if (!spinUntil([&] { return (popup = openPopupItem(window)) != nullptr; })) {
            out.problems << QStringLiteral("\"%1\": Space opens no dialog or sheet").arg(opener);
            return;
        }
        spinUntil([&] { return !moving(window); });
        if (!popup->isAncestorOf(window->activeFocusItem()))
            out.problems << QStringLiteral("\"%1\": the dialog opens without the focus (it is on %2)")
                                .arg(opener, window->activeFocusItem() ? describe(window->activeFocusItem())
                                                                       : QStringLiteral("nothing"));
        const Walk inner = walk(window, popup);
        out.stops << inner.stops;
        for (const QString& problem : inner.problems) out.problems << opener + QStringLiteral(": ") + problem;
        QTest::keyClick(window, Qt::Key_Escape);
        if (!dismissible) {
            QCoreApplication::processEvents();
            if (!openPopupItem(window))
                out.problems
                    << QStringLiteral("\"%1\": Escape closes a dialog that must be answered").arg(opener);
            return;
        }
        if (!spinUntil([&] { return !popupShowing(window); })) {
            out.problems << QStringLiteral("\"%1\": Escape does not close the dialog").arg(opener);
            return;
        }
        QCoreApplication::processEvents();
        if (stopOf(window->activeFocusItem()) != stop)
            out.problems << QStringLiteral("\"%1\": the focus does not return to the opener (it is on %2)")
                                .arg(opener, window->activeFocusItem() ? describe(window->activeFocusItem())
                                                                       : QStringLiteral("nothing"));
    }

    static inline test::SeededHome* home = nullptr;
    static inline QQmlEngine* engine = nullptr;
    static inline QQmlComponent* rootComponent = nullptr;
    static inline QVariantMap accountPreviews;
    static inline Installed<AccountPagePreview>* pagePreview = nullptr;
};

struct Page {
    const char* route;
    int width = 720;
};

// The pages before and around signing in.
TEST_F(AccessWalkTest, AccountPagesByKeyboard) {
    for (const char* route : {"custom/splash", "custom/login", "custom/register", "custom/forget_password",
                              "custom/no_login_hint", "custom/browser"}) {
        walkEveryLanguage(QString::fromLatin1(route));
    }
}

// The signed-in pages; the home page in its narrow and wide layouts.
TEST_F(AccessWalkTest, AccountCentreByKeyboard) {
    for (const Page& page :
         {Page{"custom/home", 360}, Page{"custom/home"}, Page{"custom/lines"}, Page{"custom/personal"},
          Page{"custom/personal_guest"}, Page{"custom/shop"}, Page{"custom/share"}}) {
        walkEveryLanguage(QString::fromLatin1(page.route), page.width);
    }
}

TEST_F(AccessWalkTest, WebDirectoryByKeyboard) {
    for (const char* route : {"custom/web_navi", "custom/web_navi_more"})
        walkEveryLanguage(QString::fromLatin1(route));
}

// The edition's tools page and what it opens.
TEST_F(AccessWalkTest, ToolsAndSettingsByKeyboard) {
    for (const char* route : {"custom/tools", "config/basic", "config/advanced", "config/network",
                              "config/on_demand", "config/dns", "views/added_rules", "views/scripts",
                              "pages/editor_script", "views/resources", "custom/about"}) {
        walkEveryLanguage(QString::fromLatin1(route));
    }
}

// The dialogs and sheets the pages open, each from its opener by keyboard,
// in every language. A row's opener is named by its title.
struct Opener {
    const char* route;
    const char* key;  // the opener's name: a catalogue key, or the text itself
    bool dismissible = true;
};

TEST_F(AccessWalkTest, DialogsAndSheetsByKeyboard) {
    const Opener openers[] = {
        {"config/basic", "port"},
        {"config/basic", "logLevel"},
        {"config/basic", "keepAliveIntervalDesc"},
        {"config/basic", "userAgent"},
        {"config/basic", "allowLan"},
        {"config/dns", "reset"},
        {"config/on_demand", "add"},
        {"views/added_rules", "add"},
        {"views/resources", "edit"},
    };
    for (const QString& language : kLanguages) {
        for (const Opener& opener : openers) {
            const QString key = QString::fromLatin1(opener.key);
            const QString route = QString::fromLatin1(opener.route);
            SCOPED_TRACE(QStringLiteral("%1 from %2 in %3").arg(key, route, language).toStdString());
            auto window = show(route, language);
            ASSERT_TRUE(window);
            const QString looked = AppLocalizations::lookup(key);
            const QString name = looked.isEmpty() ? key : looked;
            Walk result;
            walkDialog(window.get(), name, opener.dismissible, result);
            std::printf("[dialog] %s %s %s: %d stops, %d problems\n", qPrintable(route), qPrintable(key),
                        qPrintable(language), int(result.stops.size()), int(result.problems.size()));
            if (qEnvironmentVariableIsSet("BRISEL_ACCESS_WALK_STOPS")) {
                for (const QString& stop : result.stops) std::printf("    %s\n", qPrintable(stop));
            }
            for (const QString& problem : result.problems) ADD_FAILURE() << problem.toStdString();
            close(std::move(window));
        }
    }
}

// What a screen reader must hear: the message bar is an alert named by the
// message shown, in order of arrival; the connect button is named by the
// connection's state in each language.
TEST_F(AccessWalkTest, MessagesAndTheConnectionStateAreHeard) {
    auto window = show(QStringLiteral("custom/lines"), QStringLiteral("en"));
    ASSERT_TRUE(window);
    auto* messages =
        window->property("host").value<QObject*>()->property("messages").value<MessageBarHost*>();
    ASSERT_TRUE(messages);
    messages->setDuration(600000);
    QQuickItem* bar = visualChild(window->contentItem(), QStringLiteral("messageBar"));
    QAccessibleInterface* alert = bar ? QAccessible::queryAccessibleInterface(bar) : nullptr;
    EXPECT_TRUE(alert);
    if (alert) {
        EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
        // Each message in turn, in order of arrival.
        messages->show(QStringLiteral("节点已切换"));
        messages->show(QStringLiteral("延迟测试完成"));
        EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("节点已切换"));
        messages->next();
        EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("延迟测试完成"));
    }
    close(std::move(window));

    // The two states, through the home page's previews.
    for (const QString& language : kLanguages) {
        for (const auto& [running, key] : {std::pair{true, "connected"}, std::pair{false, "disconnected"}}) {
            QVariantMap preview = accountPreviews.value(QStringLiteral("custom/home")).toMap();
            preview.insert(QStringLiteral("running"), running);
            auto home = show(QStringLiteral("custom/home"), language, 720, preview);
            ASSERT_TRUE(home);
            QQuickItem* connect = visualChild(home->contentItem(), QStringLiteral("connectControl"));
            QAccessibleInterface* button = connect ? QAccessible::queryAccessibleInterface(connect) : nullptr;
            EXPECT_TRUE(button) << qPrintable(language);
            if (button) {
                EXPECT_EQ(button->text(QAccessible::Name), AppLocalizations::lookup(QString::fromLatin1(key)))
                    << qPrintable(language);
            }
            close(std::move(home));
        }
    }
}

}  // namespace
}  // namespace brisel
