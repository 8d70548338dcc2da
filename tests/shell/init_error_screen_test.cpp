// The initialisation error screen: its texts, the copy button (clipboard read
// back, twice) and a long trace that scrolls and is copied whole.

#include "app/pages/error/init_error_screen.h"

#include "app/common/traced_error.h"
#include "app/pages/error/init_error_details.h"
#include "tests/support/test_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Looks the item up by its QML objectName at any depth below the root. A null root, a missing name
// or an object that is not a QQuickItem all give null, which the callers assert on before they use
// the result.
QQuickItem* child(QObject* root, const char* name) {
    return root != nullptr ? root->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
}

TEST(InitErrorScreen, DetailsTextJoinsErrorAndTrace) {
    EXPECT_EQ(initErrorDetailsText(QStringLiteral("boom"), QStringLiteral("#0 f\n")),
              QStringLiteral("=== ERROR ===\nboom\n\n=== STACK TRACE ===\n#0 f\n"));
}

TEST(InitErrorScreen, ShowsTheErrorAndCopiesItWholeEveryTime) {
    std::string trace;
    // Builds 400 lines, from "#0 frame_0()" to "#399 frame_399()", enough to overflow the window
    // so that the scroll check below has something to measure.
    for (int i = 0; i < 400; ++i) trace += "#" + std::to_string(i) + " frame_" + std::to_string(i) + "()\n";
    const ErrorReport report{"Local data version 99 is newer than 1.", trace};
    QQmlApplicationEngine engine;
    QObject* root = showInitErrorScreen(engine, report);
    ASSERT_NE(root, nullptr);
    auto* window = qobject_cast<QQuickWindow*>(root);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Visible only means that showing was requested. Exposure means the window is really on
    // screen, and the geometry and mouse clicks below depend on that.
    ASSERT_TRUE(test::waitFor([&] { return window->isExposed(); }));

    QQuickItem* errorText = child(root, "errorText");
    QQuickItem* traceText = child(root, "traceText");
    ASSERT_NE(errorText, nullptr);
    ASSERT_NE(traceText, nullptr);
    EXPECT_EQ(errorText->property("text").toString(), QString::fromStdString(report.error));
    EXPECT_EQ(traceText->property("text").toString(), QString::fromStdString(report.stackTrace));

    // The long trace makes the content taller than the window: it scrolls,
    // and the copy button stays inside the window.
    QQuickItem* scroll = child(root, "scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
    QQuickItem* button = child(root, "copyButton");
    ASSERT_NE(button, nullptr);
    // Item coordinates are relative to the button, so its middle is mapped to the scene. The same
    // point serves the bounds check and the clicks.
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    EXPECT_LT(centre.y(), window->height());
    QQuickItem* snack = child(root, "snackBar");
    ASSERT_NE(snack, nullptr);
    EXPECT_FALSE(snack->isVisible());

    const QString expected =
        initErrorDetailsText(QString::fromStdString(report.error), QString::fromStdString(report.stackTrace));
    for (int press = 0; press < 2; ++press) {
        // Emptying the clipboard before each press makes the second pass prove its own copy;
        // otherwise the text left by the first press would already match.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        ASSERT_TRUE(test::waitFor([&] { return QGuiApplication::clipboard()->text() == expected; })) << press;
        EXPECT_TRUE(snack->isVisible());
    }
}

void raiseTraced() { throw TracedError("traced failure"); }

TEST(TracedError, RecordsWhereItWasRaisedAndOthersSayNoTrace) {
    const ErrorReport traced = reportOf([] {
        try {
            // The exception is really thrown and caught here, then handed out as a pointer,
            // because reportOf takes an exception_ptr. The null pointer after the catch is reached
            // only if nothing was thrown.
            raiseTraced();
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    }());
    EXPECT_EQ(traced.error, "traced failure");
    EXPECT_NE(traced.stackTrace.find("#0 "), std::string::npos) << traced.stackTrace;
    EXPECT_NE(traced.stackTrace, kNoTraceCaptured);

    // A plain runtime_error carries no trace of its own, so the report holds the fixed
    // kNoTraceCaptured text in place of frames.
    const ErrorReport plain = reportOf(std::make_exception_ptr(std::runtime_error("plain failure")));
    EXPECT_EQ(plain.error, "plain failure");
    EXPECT_EQ(plain.stackTrace, kNoTraceCaptured);
}

}  // namespace
}  // namespace brisel
