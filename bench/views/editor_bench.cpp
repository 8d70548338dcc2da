// The code editor page over large texts under Xvfb: the large profile file
// (BRISEL_LARGE_PROFILE_YAML) opened read-only in a window already up, from
// the page's creation to its first frame; a steady scroll through it; each
// highlighter's time for the whole text; and keystroke-to-frame times while
// typing in a document of 10,000 lines, and of 100 lines for the window's own
// share. Without a display it runs itself under xvfb-run.
//
//   bench_views_editor [scroll seconds] [lines of the large file to open]
//
// Aims: first frame under 1 s, p99 frame under 16.7 ms while scrolling,
// typing under 16 ms.

#include "app/pages/editor/code_document.h"
#include "app/pages/editor/editor_page.h"
#include "app/pages/editor/syntax_highlighters.h"
#include "app/store/state_container.h"
#include "app/theme/view_setup.h"
#include "bench/bench_support.h"
#include "bench/views/frame_time.h"
#include "bench/views/view_window.h"
#include "tests/support/seeded_home.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using brisel::bench::find;
using brisel::bench::spin;

// The editor page alone over a session, not a route: a window of its own.
// The window is up before the page opens, as the client's is when it
// pushes the page; the page comes with the session.
const char* kEditorRoot = R"(
import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets
import Brisel.Pages.Editor
ApplicationWindow {
    id: window
    property EditorSession session
    width: 720
    height: 800
    visible: true
    color: Theme.surface
    Loader {
        anchors.fill: parent
        active: window.session !== null
        sourceComponent: EditorPage { objectName: "page"; session: window.session }
    }
}
)";

// Runs `act`, then the event loop until the next frame (the large text's
// first layout may take long).
double untilFrame(QQuickWindow* window, const std::function<void()>& act) {
    return brisel::bench::untilFrame(window, act, 20000);
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto i = std::min(values.size() - 1, static_cast<std::size_t>(std::ceil(p * values.size())) - 1);
    return values[i];
}

// The time of one highlighter over the whole of `text`.
void highlighterTime(const char* mode, const QString& text) {
    QTextDocument document;
    QElapsedTimer clock;
    clock.start();
    document.setPlainText(text);
    const double load = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::unique_ptr<QSyntaxHighlighter> highlighter =
        brisel::makeHighlighter(QString::fromLatin1(mode), &document);
    clock.restart();
    highlighter->rehighlight();
    const double highlight = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("%s highlighter: %d lines, %.1f MB: %.1f ms (the text alone loads in %.1f ms)\n", mode,
                document.blockCount(), static_cast<double>(text.size()) / (1024.0 * 1024.0), highlight, load);
}

// The time to shape one line of `text` in a new layout, in µs: what a line
// the editor shows for the first time, or a card's name, costs.
double shapingMicros(const QString& text, const QFont& font) {
    constexpr int kLayouts = 2000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kLayouts; ++i) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine().setLineWidth(10000);
        layout.endLayout();
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e3 / kLayouts;
}

// A line with a flag against the same line without: Qt 6.4's FreeType
// engine caches no advance of a colour glyph, so each shaping of a flag
// decodes the emoji font's bitmap again.
void shapingTimes() {
    QFont font(QStringLiteral("JetBrainsMono"));
    font.setPixelSize(14);
    const QString plain = QStringLiteral("  - name: GB UK 0012 Premium");
    const QString flag = QStringLiteral("  - name: ") +
                         QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7") +
                         QStringLiteral(" UK 0012 Premium");
    // A first pass of each loads the fonts and fills Qt's caches.
    shapingMicros(plain, font);
    shapingMicros(flag, font);
    std::printf("shaping one line: %.1f us, with a flag %.1f us\n", shapingMicros(plain, font),
                shapingMicros(flag, font));
}

// A window with the editor page over a session holding `text`.
struct EditorWindow {
    std::unique_ptr<brisel::EditorSession> session;
    std::unique_ptr<QObject> object;
    QQuickWindow* window = nullptr;
    QQuickItem* page = nullptr;
    QElapsedTimer clock;
    double pageMs = 0;

    // The window up and drawn, then the page opened with the text:
    // `pageMs` is the time from the session's arrival to the page made.
    EditorWindow(QQmlEngine& engine, const QString& text, bool readOnly) {
        object = brisel::bench::openWindow(engine, kEditorRoot, {}, QStringLiteral("EditorRoot.qml"));
        window = qobject_cast<QQuickWindow*>(object.get());
        if (!window) return;
        untilFrame(window, [] {});
        brisel::EditorSession::Options options;
        options.title = QStringLiteral("large");
        options.content = text;
        if (!readOnly) options.onSave = [](QString, QString) {};
        clock.start();
        session = std::make_unique<brisel::EditorSession>(std::move(options));
        window->setProperty("session", QVariant::fromValue(session.get()));
        page = find<QQuickItem>(window, "page");
        pageMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    ~EditorWindow() {
        object.reset();
        session.reset();
    }
};

// Keystroke-to-frame times while typing a line in the middle of `text`;
// false when the text did not take the keys.
bool typingTimes(QQmlEngine& engine, const QString& text) {
    EditorWindow typing(engine, text, false);
    if (!typing.window) return false;
    untilFrame(typing.window, [] {});
    spin(300);
    auto* edit = find<QQuickItem>(typing.window, "editorText");
    auto* document = typing.page->property("document").value<brisel::CodeDocument*>();
    typing.window->requestActivate();
    edit->forceActiveFocus();
    // The caret in the middle of the text, on a line of its own.
    const QTextBlock middle = document->document()->findBlockByNumber(document->lineCount() / 2);
    edit->setProperty("cursorPosition", middle.position() + middle.length() - 1);
    spin(200);
    std::vector<double> keys;
    const QString typed = QStringLiteral("\n  - DOMAIN-SUFFIX,example.com,DIRECT # typed");
    for (QChar c : typed) {
        const int key = c == QLatin1Char('\n') ? static_cast<int>(Qt::Key_Return)
                                               : static_cast<int>(c.toUpper().unicode());
        const QString t = c == QLatin1Char('\n') ? QStringLiteral("\r") : QString(c);
        keys.push_back(untilFrame(typing.window, [&] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, t);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, t);
            QGuiApplication::sendEvent(typing.window, &press);
            QGuiApplication::sendEvent(typing.window, &release);
        }));
        spin(20);
    }
    const bool typedIn = document->text().contains(QStringLiteral("example.com,DIRECT # typed"));
    std::printf(
        "typing in %d lines, key to frame over %zu keys: p50 %.1f ms, p95 %.1f ms, max %.1f ms%s "
        "(aim: under 16 ms)\n",
        document->lineCount(), keys.size(), percentile(keys, 0.5), percentile(keys, 0.95),
        percentile(keys, 1.0), typedIn ? "" : " (the text did not take the keys!)");
    return typedIn;
}

}  // namespace

int main(int argc, char** argv) {
    if (!brisel::bench::runOnADisplay(argc, argv)) {
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 4;
    brisel::bench::printMachineLoad("before");

    QFile yaml(QStringLiteral(BRISEL_LARGE_PROFILE_YAML));
    if (!yaml.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no large profile file at %s\n", BRISEL_LARGE_PROFILE_YAML);
        return 2;
    }
    QString text = QString::fromUtf8(yaml.readAll());
    if (argc > 2) {
        const int lines = std::max(1000, std::atoi(argv[2]));
        text = text.section(QLatin1Char('\n'), 0, lines - 1);
    }
    QFile json(QStringLiteral(BRISEL_LARGE_PROFILE_JSON));
    const QString jsonText = json.open(QIODevice::ReadOnly) ? QString::fromUtf8(json.readAll()) : QString();

    highlighterTime("yaml", text);
    if (!jsonText.isEmpty()) highlighterTime("json", jsonText);

    QTemporaryDir seed;
    brisel::test::SeededHome home(seed.path());
    brisel::registerStoreQmlType(&home.store());
    brisel::installViewFonts();
    shapingTimes();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlEngine engine;
    brisel::prepareViewEngine(engine);

    // Read-only over the large file: creation to the first frame.
    {
        EditorWindow large(engine, text, true);
        if (!large.window || !large.page) return 2;
        const QElapsedTimer& clock = large.clock;
        const double created = large.pageMs;
        brisel::bench::FrameRecorder first(large.window);
        untilFrame(large.window, [] {});
        const double firstFrame = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        auto* edit = find<QQuickItem>(large.window, "editorText");
        auto* flick = find<QQuickItem>(large.window, "editorFlick");
        auto* document = large.page->property("document").value<brisel::CodeDocument*>();
        std::printf(
            "large profile file: %d lines, %.1f MB; page made in %.1f ms, first frame at %.1f ms "
            "(aim: under 1,000 ms)\n",
            document ? document->lineCount() : -1, static_cast<double>(text.size()) / (1024.0 * 1024.0),
            created, firstFrame);
        if (!edit || !flick || !document || document->lineCount() < 1000) {
            std::fprintf(stderr, "the page did not take the text\n");
            return 2;
        }
        // The rest of the text goes in by parts after the first frame, and
        // the highlighting runs on in parts after that.
        brisel::bench::FrameRecorder loading(large.window);
        while (document->isLoading() && clock.elapsed() < 60000) spin(5);
        std::printf("all text in at %.1f ms%s; frames meanwhile: %s\n",
                    static_cast<double>(clock.nsecsElapsed()) / 1e6,
                    document->isLoading() ? " (not finished!)" : "", qPrintable(loading.report().text()));
        while (document->isHighlighting() && clock.elapsed() < 60000) spin(20);
        std::printf("highlighted throughout at %.1f ms%s\n", static_cast<double>(clock.nsecsElapsed()) / 1e6,
                    document->isHighlighting() ? " (not finished!)" : "");
        spin(300);

        // A steady scroll down and back, 3,000 px/s.
        brisel::bench::FrameRecorder scroll(large.window);
        QElapsedTimer steady;
        steady.start();
        qint64 last = 0;
        double direction = 1;
        const double max = flick->property("contentHeight").toDouble() - flick->height();
        const double turn = std::min(max, 3000.0 * seconds / 2);
        while (steady.elapsed() < seconds * 1000) {
            const qint64 now = steady.elapsed();
            const double y = std::clamp(
                flick->property("contentY").toDouble() + direction * 3 * static_cast<double>(now - last), 0.0,
                std::max(0.0, turn));
            last = now;
            if (y >= turn || y <= 0) direction = -direction;
            flick->setProperty("contentY", y);
            spin(4);
        }
        std::printf("scroll (3,000 px/s): %s (aim: p99 under 16.7 ms)\n", qPrintable(scroll.report().text()));

        // A jump deep into the text, then a scroll there.
        std::vector<double> jumps;
        for (int i = 1; i <= 5; ++i) {
            jumps.push_back(untilFrame(large.window, [&] { flick->setProperty("contentY", max * i / 6.0); }));
            spin(30);
        }
        std::printf("jumps to a fifth, ..., five sixths of the text, to frame (ms):");
        for (double j : jumps) std::printf(" %.1f", j);
        std::printf("\n");
    }
    spin(200);

    // Typing in a document of 10,000 lines (the large file's first lines),
    // then in one of 100 lines: the window's own cost of a keystroke's frame.
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (!typingTimes(engine, lines.mid(0, 10000).join(QLatin1Char('\n')))) return 1;
    if (!typingTimes(engine, lines.mid(0, 100).join(QLatin1Char('\n')))) return 1;
    brisel::bench::printMachineLoad("after");
    return 0;
}
