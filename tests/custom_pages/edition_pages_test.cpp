// The edition's invitation, web directory and about pages over the stand-in
// backend. Invitation: figures and code, the QR code read back by a
// decoder, the share text on the clipboard, the poster captured from the
// real page, saved into the Pictures folder of a temporary XDG home and
// shared (its text on the clipboard, its folder handed to the system), the
// temporary folders of shared posters, and the two dialogs by mouse and keyboard. Directory: the icon
// table's categories, the cut popular list, banners playing only while
// shown, the initial category, the search encoding, the error states' back
// button, and the loaded pages by keyboard alone. About: the terms address
// from the discovered backend.

#include "app/custom/pages/edition_about_model.h"
#include "app/custom/pages/qr_code.h"
#include "app/custom/pages/share_page_model.h"
#include "app/custom/pages/share_platform.h"
#include "app/custom/pages/web_navi_models.h"
#include "app/custom/providers/share.h"
#include "app/desktop/picker.h"
#include "app/theme/view_setup.h"
#include "app/widgets/page_scopes.h"
#include "tests/custom_flows/flows_harness.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// What the system is handed through the file scheme: a shared poster's
// folder, and the poster in it as it was at that moment.
class FolderCatcher : public QObject {
    Q_OBJECT
  public:
    // The handler is process-wide and calls the slot by its name, so `open` has to stay an
    // invokable slot of a Q_OBJECT class. It is in place for the fixture's whole life, so a shared
    // folder ends up here and not in a file manager.
    FolderCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Unregistered before the object goes; otherwise a later open of a file address would be sent
    // to a destroyed receiver.
    ~FolderCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Filled in step with `posters`: entry i of both lists comes from the same call, which lets a
    // case pair a folder with the picture it held.
    QStringList folders;
    // The bytes are read during the call because the folder may be gone by the time a case looks:
    // a second share removes the first one's folder.
    QList<QByteArray> posters;
  public slots:
    void open(const QUrl& url) {
        folders << url.toLocalFile();
        QFile poster(QDir(url.toLocalFile()).filePath(QStringLiteral("brisel_poster.png")));
        // A poster that cannot be read still adds an empty entry, so the two lists keep the same
        // length and the failure shows when the picture is decoded.
        posters << (poster.open(QIODevice::ReadOnly) ? poster.readAll() : QByteArray());
    }
};

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

// Each case gets its own account flows, message bar, navigator, clipboard state and Pictures
// folder. A case either drives a page model directly (openModel) or the real QML page in a window
// (openPage), then reads the outcome from the model, the clipboard, `shared`, the navigator's
// pushes and allMessages().
class EditionPagesTest : public test::FlowsSuite {
  protected:
    // The base suite goes first because the ports and services used here come from it. Two of the
    // ports are emptied before the flows are built, so these flows run without the user info
    // callbacks.
    void SetUp() override {
        FlowsSuite::SetUp();
        AccountFlowPorts p = ports();
        p.userInfo = nullptr;
        p.invalidateUserInfo = nullptr;
        flows = std::make_unique<AccountFlows>(std::move(p), services->account(), Preferences::instance(),
                                               dataProtection(),
                                               [] { return QStringLiteral("share-test-device"); });
        // Long enough that a message does not run out while a case waits for a load or a render;
        // allMessages() steps through them by hand instead.
        messages.setDuration(600000);
        // The clipboard outlives a case. Text left by the one before could satisfy a check, or
        // break those that expect it to be empty.
        QGuiApplication::clipboard()->clear();
        // The Pictures folder of a temporary XDG home.
        oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        // QStandardPaths looks for this file in the XDG configuration folder on Linux. The old
        // variable is read before the assertion below, so TearDown restores the right value even
        // if the file cannot be opened.
        QFile dirs(xdg.filePath(QStringLiteral("user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        // The folder is named here but not created. The poster case relies on that: it first puts
        // a plain file in its place to make a save fail.
        dirs.write("XDG_PICTURES_DIR=\"" + xdg.filePath(QStringLiteral("Pictures")).toUtf8() + "\"\n");
        dirs.close();
        // Set once the file is complete. From here on, Pictures means the folder inside `xdg`, so
        // no case writes into the real user's pictures.
        qputenv("XDG_CONFIG_HOME", xdg.path().toUtf8());
    }

    // Takes things down in the reverse order of use: windows with their page models, then the
    // installed pointer to the flows, then the flows, then the services of the base suite.
    // Resetting the flows earlier would leave live pages with a dangling pointer.
    void TearDown() override {
        // The windows' pictures and textures go while the windows exist;
        // what a closed window hands to deleteLater goes before the next test.
        for (const auto& view : views) releaseViewScene(*view);
        views.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qputenv("XDG_CONFIG_HOME", oldConfigHome);
        // A case may end with its last shared poster still on disk; this clears it so the next one
        // starts with none.
        share_platform::removeSharedPosters();
        // The document source is static state. A case's broken or tiny directory would otherwise
        // be loaded by the cases after it.
        WebNaviPageBase::setDocument(nullptr);
        // Before the reset below, so the installed pointer does not outlive the flows.
        AccountPages::install(nullptr);
        flows.reset();
        FlowsSuite::TearDown();
    }

    // Chooses by name how the backend answers the invitation request. It matters for loads started
    // afterwards, so a case can switch the form between two loads of the same page.
    void useForm(const char* form) { faults(Json{{"inviteForm", form}}); }

    // Builds a model without any QML. The flows are handed over last, and callers go straight on
    // to wait for the load without calling refresh(); `before` is therefore the place for settings
    // the load must find, such as the initial tab and category.
    template <class Model = SharePageModel>
    std::unique_ptr<Model> openModel(const std::function<void(Model&)>& before = nullptr) {
        auto model = std::make_unique<Model>();
        model->setMessages(&messages);
        model->setNavigator(&navigator);
        if (before) before(*model);
        model->setFlows(flows.get());
        return model;
    }

    // The real page in a window, over the installed flows; the window lasts
    // until the case ends.
    QQuickView* openPage(const char* file = "SharePage.qml") {
        // Installed before the page is created, because a model made by QML gets no setFlows()
        // call from the test.
        AccountPages::install(flows.get());
        // The fixture owns the window and the caller gets a plain pointer. It stays valid when a
        // case opens another window, since the vector moves the owning pointers and not the
        // windows.
        QQuickView* view = views.emplace_back(std::make_unique<QQuickView>()).get();
        prepareViewEngine(*view->engine());
        // The hosts singleton exists once the widgets module is imported.
        QQmlComponent widgets(view->engine());
        // The component is compiled but not created: resolving its imports is all that is needed
        // here.
        widgets.setData("import QtQml\nimport Brisel.Widgets\nQtObject {}\n", QUrl());
        EXPECT_TRUE(widgets.isReady()) << widgets.errorString().toStdString();
        Hosts* hosts = Hosts::of(view->engine());
        EXPECT_NE(hosts, nullptr);
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded above and the null pointer is kept from being used here.
        if (!hosts) return view;
        // The hosts get the fixture's message bar and navigator before the page is loaded, so what
        // the page shows or pushes can be read back by the case.
        hosts->setMessages(&messages);
        hosts->setNavigator(&navigator);
        // The page fills the 400 by 900 window, so a point such as (3, 3) lies in the page's top
        // left corner, outside a dialog.
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(400, 900);
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Brisel/Custom/Pages/") + QString::fromLatin1(file)));
        EXPECT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->show();
        // Mouse clicks and grabs need a window that is on the screen; show() alone does not wait
        // for that.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        return view;
    }
    // Gives null when the root has no `model` property or it is of another type, so opening one
    // page and asking for another page's model fails at the caller's assertion.
    template <class Model = SharePageModel>
    static Model* modelOf(QQuickView& view) {
        return view.rootObject()->property("model").value<Model*>();
    }
    // Searches the QObject tree, which holds what a QML document declares itself. For the
    // delegates of a repeater or list use visualChild(). Null when nothing has the name.
    static QQuickItem* child(QQuickView& view, const char* name) {
        return view.rootObject()->findChild<QQuickItem*>(QString::fromUtf8(name));
    }
    // An item by name among the visual children (what a repeater or a list
    // makes has no object parent).
    static QQuickItem* visualChild(QQuickItem* root, const QString& name) {
        // Depth first, the root included. A null root gives null, so the search can be polled
        // while the items are still being made.
        if (!root) return nullptr;
        if (root->objectName() == name) return root;
        for (QQuickItem* item : root->childItems())
            if (QQuickItem* found = visualChild(item, name)) return found;
        return nullptr;
    }
    static QQuickItem* visualChild(QQuickView& view, const char* name) {
        return visualChild(view.rootObject(), QString::fromUtf8(name));
    }
    // A popup is not a QQuickItem, so child() cannot find it. Its C++ class is private to Qt Quick
    // Controls, hence the check by class name and the later access through properties.
    static QObject* popup(QQuickView& view, const char* name) {
        QObject* found = view.rootObject()->findChild<QObject*>(QString::fromLatin1(name));
        EXPECT_TRUE(found && found->inherits("QQuickPopup")) << name;
        return found;
    }
    // Clicks the middle of an item through the window, so the real hit testing applies and an item
    // covered by another does not get the click. A null item fails the test but returns from this
    // function only, not from the calling case.
    static void click(QQuickView& view, QQuickItem* item) {
        ASSERT_TRUE(item);
        // Scrolled into the window first when a flickable holds it.
        for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
            // inherits() also accepts subclasses, so a ListView or GridView counts as a flickable.
            // Items without one are clicked where they are.
            if (!up->inherits("QQuickFlickable")) continue;
            // The item's middle is needed twice: relative to the flickable to compute the scroll,
            // and relative to the window to decide whether a scroll is needed.
            const QPointF inFlick = item->mapToItem(up, QPointF(0, item->height() / 2));
            const QPointF inWindow = item->mapToScene(QPointF(0, item->height() / 2));
            if (inWindow.y() < 0 || inWindow.y() > view.height()) {
                const qreal contentY = up->property("contentY").toReal();
                // Brings the item's middle to the middle of the flickable. With contentY 100, the
                // item at 1000 and a height of 800, the new contentY is 100 + 1000 - 400 = 700 and
                // the item lands at 400. Near the top the result would be negative and is held at
                // 0.
                up->setProperty("contentY", std::max<qreal>(0, contentY + inFlick.y() - up->height() / 2));
            }
            // The nearest flickable is the one that is scrolled; outer ones are left alone.
            break;
        }
        // Mapped after the scroll, since the item may just have moved.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
    }

    // Presses Tab until `item` has the keyboard focus; false when it never
    // gets it within `steps` presses.
    static bool tabTo(QQuickView& view, QQuickItem* item, int steps = 60) {
        // A missing item gives false instead of a crash, so the result of child() or visualChild()
        // can be passed in directly.
        if (!item) return false;
        // Focus is tested before each press, so an item that already has it gets no press at all.
        // A small `steps` also pins the Tab order: with 1 the item must be the very next stop.
        for (int i = 0; i < steps && !item->hasActiveFocus(); ++i) QTest::keyClick(&view, Qt::Key_Tab);
        return item->hasActiveFocus();
    }

    // Returns the messages in the order they are shown and empties the bar on the way. A second
    // call therefore reports just what came after the first, and comparing with a full list also
    // proves that nothing else was shown.
    QStringList allMessages() {
        QStringList shown;
        while (messages.showing()) {
            shown << messages.current();
            messages.next();
        }
        return shown;
    }

    std::unique_ptr<AccountFlows> flows;
    std::vector<std::unique_ptr<QQuickView>> views;
    Navigator navigator;
    MessageBarHost messages;
    // Declared as a member so that the handler for file addresses is in place before SetUp and
    // until the fixture is destroyed.
    FolderCatcher shared;
    // Removed with all its content when the fixture goes, saved posters included.
    QTemporaryDir xdg;
    QByteArray oldConfigHome;
};

TEST_F(EditionPagesTest, FiguresCodeAndLinkFromTheBackend) {
    useForm("three-records");
    signIn();
    auto page = openModel();
    // Checked before the event loop has run, so the answer cannot have arrived yet.
    EXPECT_EQ(page->state(), QStringLiteral("loading"));
    // Waits for the end of loading, not for "loaded": a load that fails is then reported at once
    // with its state instead of as a timeout.
    ASSERT_TRUE(test::waitFor([&] { return page->state() != QStringLiteral("loading"); }, 20s));
    ASSERT_EQ(page->state(), QStringLiteral("loaded"));
    EXPECT_EQ(page->inviteNum(), QStringLiteral("3"));
    EXPECT_EQ(page->inviteMoney(), QStringLiteral("12"));  // 12.9 cut, not rounded
    EXPECT_FALSE(page->code().isEmpty());
    // Only the end is compared, because the part before it is the address of the test backend.
    EXPECT_TRUE(page->link().endsWith(QStringLiteral("/auth/register?code=") + page->code()));
    EXPECT_EQ(page->shareText(), page->link() + QStringLiteral("\n\n 首次安装后填写邀请码：") + page->code() +
                                     QStringLiteral("，立得两天会员。"));

    // A failed load: the error, then a retry loads again.
    useForm("html");
    // The same model loads again, and must leave "loaded" at once, before any answer.
    page->refresh();
    EXPECT_EQ(page->state(), QStringLiteral("loading"));
    ASSERT_TRUE(test::waitFor([&] { return page->state() != QStringLiteral("loading"); }, 20s));
    // An HTML page in place of the expected answer counts as a failed load.
    EXPECT_EQ(page->state(), QStringLiteral("error"));
}

TEST_F(EditionPagesTest, WithoutALinkNoDialogOpens) {
    useForm("no-message");
    signIn();
    auto page = openModel();
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));
    // The page still counts as loaded: a missing link is not an error of the load, it only blocks
    // the two share actions.
    EXPECT_TRUE(page->link().isEmpty());
    page->linkShare();
    page->posterShare();
    EXPECT_FALSE(page->shareDialogOpen());
    EXPECT_FALSE(page->posterDialogOpen());
    const QString text = QStringLiteral("未获取到分享链接，请稍后重试！");
    // One message for each refused action, the same text for both.
    EXPECT_EQ(allMessages(), (QStringList{text, text}));
}

TEST_F(EditionPagesTest, WithoutACodeTheShareTextHoldsNoneAndSharingWorks) {
    useForm("no-code");
    signIn();
    auto page = openModel();
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));
    EXPECT_TRUE(page->code().isEmpty());
    page->linkShare();
    // The link is enough to open the dialog; the code may be missing.
    ASSERT_TRUE(page->shareDialogOpen());
    page->shareNow();
    EXPECT_FALSE(page->shareDialogOpen());
    // The place of the code stays empty between the colon and the comma; the sentence around it is
    // kept.
    EXPECT_TRUE(clipboardText().endsWith(QStringLiteral("首次安装后填写邀请码：，立得两天会员。")));
    // Sharing the text uses the clipboard alone. A folder is handed to the system for posters
    // only.
    EXPECT_TRUE(shared.folders.isEmpty());
}

// Checks the whole way from the text to the screen: the item is painted in a real window, grabbed,
// and read by the decoder.
TEST_F(EditionPagesTest, TheDrawnQrCodeReadsBackAsTheLink) {
    const QString link = QStringLiteral("http://127.0.0.1:40123/auth/register?code=BRSL2026");
    const QImage symbol = qr::encode(link);
    ASSERT_FALSE(symbol.isNull());
    // No text gives no symbol, not a symbol of an empty text.
    EXPECT_TRUE(qr::encode(QString()).isNull());

    // The item at a size that is no multiple of the module count.
    QQuickWindow view;
    auto* item = new QrCodeItem(view.contentItem());
    item->setText(link);
    // 157 is a prime number, so no symbol size divides it and the modules cannot all get the same
    // whole number of pixels. This is where blurred edges would appear.
    item->setSize(QSizeF(157, 157));
    view.resize(157, 157);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage drawn = view.grabWindow();
    // Compared as an optional, so a picture the decoder cannot read fails as a mismatch.
    EXPECT_EQ(decodeQrText(drawn), std::optional<QString>(link));
    // Crisp edges: only black and white pixels.
    const QImage grey = drawn.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            const int v = grey.pixelColor(x, y).value();
            // ASSERT stops at the first bad pixel; EXPECT could report up to 157 x 157 = 24649 of
            // them.
            ASSERT_TRUE(v == 0 || v == 255) << x << "," << y << " = " << v;
        }
    }
}

TEST_F(EditionPagesTest, CopyPutsTheTextOnTheClipboardAndTapsOutsideCloseOnlyTheTextDialog) {
    signIn();
    auto view = openPage();
    SharePageModel* page = modelOf(*view);
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));
    QQuickItem* qr = child(*view, "shareQr");
    ASSERT_TRUE(qr && qr->isVisible());
    EXPECT_EQ(qr->property("text").toString(), page->link());

    // The text dialog: a tap outside closes it.
    QQuickItem* linkButton = child(*view, "linkShareButton");
    // The model reaches "loaded" on its own; the page's buttons are waited for separately before
    // they are clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return linkButton->isVisible(); }));
    click(*view, linkButton);
    ASSERT_TRUE(page->shareDialogOpen());
    QObject* textDialog = popup(*view, "shareDialog");
    // `opened` turns true when the opening transition is over, so the tap below meets a fully open
    // dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return textDialog->property("opened").toBool(); }));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(textDialog->property("opened").toBool());  // the press is handled at once
    // The popup starts to close first and the model's flag follows, which is why this one is
    // polled while the line above is not.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->shareDialogOpen(); }));

    // Open again; copy closes it and tells so.
    click(*view, linkButton);
    ASSERT_TRUE(page->shareDialogOpen());
    QQuickItem* copy = child(*view, "copyShareTextButton");
    // A height above zero means the item has been laid out. Earlier, its middle would be computed
    // from an empty size and the click would miss.
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy && copy->isVisible() && copy->height() > 0; }));
    click(*view, copy);
    EXPECT_FALSE(page->shareDialogOpen());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page->shareText());
    // The list holds this message alone, so closing the dialog by a tap outside said nothing.
    EXPECT_EQ(allMessages(), QStringList{QStringLiteral("推荐文案已经复制到剪切板")});

    // The poster dialog: a tap outside leaves it open.
    click(*view, child(*view, "posterShareButton"));
    ASSERT_TRUE(page->posterDialogOpen());
    QObject* posterDialog = popup(*view, "posterDialog");
    ASSERT_TRUE(QTest::qWaitFor([&] { return posterDialog->property("opened").toBool(); }));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(3, 3));
    // Can be checked right after the click: as with the text dialog, a closing press would have
    // cleared `opened` at once.
    EXPECT_TRUE(posterDialog->property("opened").toBool());
    EXPECT_TRUE(page->posterDialogOpen());
    click(*view, child(*view, "posterDialogClose"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->posterDialogOpen(); }));
}

TEST_F(EditionPagesTest, ThePosterIsSavedIntoPicturesAndSharedFromAFreshFolder) {
    signIn();
    auto view = openPage();
    SharePageModel* page = modelOf(*view);
    // Fixes the time stamp in the saved file's name: this value gives
    // brisel_poster_1700000000000.png.
    page->setClock([] { return qint64(1700000000000); });
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));
    click(*view, child(*view, "posterShareButton"));
    ASSERT_TRUE(page->posterDialogOpen());
    QQuickItem* shareButton = child(*view, "posterDialogShareButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shareButton->isVisible() && shareButton->height() > 0; }));

    // Two shares: two folders, the first gone once the second is made.
    QSignalSpy handled(page, &SharePageModel::posterHandled);
    click(*view, shareButton);
    // The poster is rendered and written after the click returns; posterHandled marks the end of
    // that work for a share as well as for a save, whether it succeeded or not.
    ASSERT_TRUE(handled.wait(10000));
    ASSERT_EQ(shared.folders.size(), 1);
    const QString first = shared.folders[0];
    EXPECT_EQ(clipboardText(), QStringLiteral("推荐一个超好用的加速工具！"));
    // Cleared so that the check after the second share proves a new write and not the text left by
    // the first.
    QGuiApplication::clipboard()->clear();
    click(*view, shareButton);
    // The second signal may already have come during the click. Waiting then would look for a
    // third one and time out, so the count is tested first.
    ASSERT_TRUE(handled.count() == 2 || handled.wait(10000));
    ASSERT_EQ(shared.folders.size(), 2);
    const QString second = shared.folders[1];
    EXPECT_TRUE(page->posterDialogOpen());  // sharing never closes it
    EXPECT_EQ(clipboardText(), QStringLiteral("推荐一个超好用的加速工具！"));
    EXPECT_NE(first, second);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second + QStringLiteral("/brisel_poster.png")));
    // Nothing else lies in the folder that the system is shown.
    EXPECT_EQ(QDir(second).entryList(QDir::Files), QStringList{QStringLiteral("brisel_poster.png")});
    QImage handed;
    // Decodes the bytes caught at the moment of the handover, which shows that the file was
    // complete before the folder was passed on.
    ASSERT_TRUE(handed.loadFromData(shared.posters[1], "PNG"));
    EXPECT_EQ(handed.size(), QSize(340, 408));
    share_platform::removeSharedPosters();  // what the application's end runs
    EXPECT_FALSE(QFileInfo::exists(second));

    // A failed save keeps the dialog open: the Pictures folder cannot be
    // made (a file is in its place).
    const QString pictures = xdg.filePath(QStringLiteral("Pictures"));
    // Two shares have run by now and Pictures still does not exist, so sharing writes elsewhere
    // and the path is free for the blocking file.
    ASSERT_FALSE(QFileInfo::exists(pictures));
    QFile blocker(pictures);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    click(*view, child(*view, "savePosterButton"));
    ASSERT_TRUE(handled.wait(10000));
    EXPECT_TRUE(page->posterDialogOpen());
    // The only message so far: the two shares before it showed none.
    EXPECT_EQ(allMessages(), QStringList{QStringLiteral("保存失败")});
    // The blocking file has to go, or the next save would fail in the same way.
    ASSERT_TRUE(QFile::remove(pictures));

    // Saved under the time-stamped name; the dialog closes.
    click(*view, child(*view, "savePosterButton"));
    ASSERT_TRUE(handled.wait(10000));
    EXPECT_FALSE(page->posterDialogOpen());
    EXPECT_EQ(allMessages(), QStringList{QStringLiteral("已保存到相册")});
    const QString saved = xdg.filePath(QStringLiteral("Pictures/brisel_poster_1700000000000.png"));
    // Makes sure the redirection in SetUp works, so that the file looked for is in the folder the
    // application would really use.
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
              xdg.filePath(QStringLiteral("Pictures")));
    QImage poster(saved);
    // A file that is missing or cannot be read loads as a null image of size 0 x 0, so this also
    // checks that the poster exists.
    EXPECT_EQ(poster.size(), QSize(340, 408));
}

TEST_F(EditionPagesTest, TheDialogsWorkByKeyboardAlone) {
    signIn();
    auto view = openPage();
    SharePageModel* page = modelOf(*view);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));
    view->requestActivate();
    QQuickItem* back = child(*view, "shareBack");
    // A known starting point for the Tab presses below.
    back->forceActiveFocus();
    QQuickItem* linkButton = child(*view, "linkShareButton");
    for (int i = 0; i < 6 && !linkButton->hasActiveFocus(); ++i) QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_TRUE(linkButton->hasActiveFocus());
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(page->shareDialogOpen());
    QQuickItem* copy = child(*view, "copyShareTextButton");
    // The dialog moves the focus into itself when it opens; keys sent before that would still go
    // to the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy->hasActiveFocus(); }));
    // Two presses go from the copy button past "share now" to the close button, so Escape is tried
    // away from the button that had the focus first.
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->shareDialogOpen(); }));
    // The clipboard was emptied in SetUp, so moving through the dialog and leaving it by Escape
    // copied nothing.
    EXPECT_EQ(clipboardText(), QString());
}

// The focus ring of the page's buttons: a border of 2 px or more while focused.
static bool ringShown(QQuickItem* button) {
    // The border is a grouped property of a type private to Qt Quick, so its width is read through
    // a plain QObject. Focus is required too: a button that simply has a thick border does not
    // pass.
    return button->hasActiveFocus() &&
           button->property("border").value<QObject*>()->property("width").toReal() >= 2;
}

TEST_F(EditionPagesTest, TheErrorStatesRetryAndTheBackButtonWorkByKeyboard) {
    useForm("html");
    signIn();
    // Two routes, so that the back button has one to return to and the depth can fall by one.
    navigator.pushRoute(QStringLiteral("custom/splash"));
    navigator.pushRoute(QStringLiteral("custom/lines"));  // stands for the page's own route
    QQuickView* view = openPage();
    SharePageModel* page = modelOf(*view);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("error"); }, 20s));
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));

    // Tab reaches the retry with its ring; Return loads again, Space too.
    QQuickItem* retry = child(*view, "shareRetry");
    // At most four presses: the retry has to be near the start of the Tab order.
    ASSERT_TRUE(tabTo(*view, retry, 4));
    EXPECT_TRUE(ringShown(retry));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(page->state(), QStringLiteral("loading"));
    ASSERT_TRUE(test::waitFor([&] { return page->state() != QStringLiteral("loading"); }, 20s));
    ASSERT_EQ(page->state(), QStringLiteral("error"));
    // From here the backend answers properly, so the next retry succeeds.
    useForm("canonical");
    // The retry may have lost the focus while the page was loading. If it still has it, no Tab is
    // pressed.
    ASSERT_TRUE(tabTo(*view, retry, 4));
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));

    // The back button, reached by Shift+Tab from the share buttons.
    QQuickItem* back = child(*view, "shareBack");
    child(*view, "posterShareButton")->forceActiveFocus();
    for (int i = 0; i < 4 && !back->hasActiveFocus(); ++i) QTest::keyClick(view, Qt::Key_Backtab);
    ASSERT_TRUE(back->hasActiveFocus());
    EXPECT_TRUE(ringShown(back));
    // Taken just before the key press, so the check does not depend on how many routes were
    // pushed.
    const int depth = navigator.depth();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(navigator.depth(), depth - 1);
}

// One long walk through both dialogs without the mouse. Each part ends with its dialog gone and
// the next starts by Tab from where the focus returned, so the order of the parts matters.
TEST_F(EditionPagesTest, ThePosterAndCopyWorkByKeyboardAlone) {
    signIn();
    QQuickView* view = openPage();
    SharePageModel* page = modelOf(*view);
    page->setClock([] { return qint64(1700000000001); });
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    // Created before the first share and never cleared: the share brings the count to 1 and the
    // save to 2.
    QSignalSpy handled(page, &SharePageModel::posterHandled);
    QQuickItem* posterButton = child(*view, "posterShareButton");
    QQuickItem* linkButton = child(*view, "linkShareButton");
    QObject* posterDialog = popup(*view, "posterDialog");
    QObject* textDialog = popup(*view, "shareDialog");

    // The poster opens with Space; its share button has the focus and
    // shares with Return, the dialog stays.
    child(*view, "shareBack")->forceActiveFocus();
    ASSERT_TRUE(tabTo(*view, posterButton, 4));
    EXPECT_TRUE(ringShown(posterButton));
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_TRUE(page->posterDialogOpen());
    QQuickItem* posterShare = child(*view, "posterDialogShareButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return posterShare->hasActiveFocus() && posterShare->height() > 0; }));
    // The dialog gone, model and popup; and opened again by Tab to its opener
    // and Return, with the focus on its share button.
    const auto posterClosed = [&] {
        // Both are awaited because the model's flag can change while the popup is still closing,
        // and Tab presses sent then could still end up in the popup.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->posterDialogOpen(); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !posterDialog->property("visible").toBool(); }));
    };
    const auto reopenPoster = [&] {
        // Returns false instead of asserting, because an assertion in a lambda with a result does
        // not compile and would not stop the case anyway.
        if (!tabTo(*view, posterButton, 8)) return false;
        QTest::keyClick(view, Qt::Key_Return);
        return QTest::qWaitFor([&] { return posterShare->hasActiveFocus(); });
    };
    EXPECT_TRUE(ringShown(posterShare));
    QTest::keyClick(view, Qt::Key_Return);
    // Counted, not waited for afresh: the poster may be handled before the
    // wait starts, and a sanitizer build renders it slowly under load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.count() >= 1; }, 30000));
    EXPECT_EQ(clipboardText(), QStringLiteral("推荐一个超好用的加速工具！"));
    EXPECT_EQ(shared.folders.size(), 1);
    EXPECT_TRUE(page->posterDialogOpen());

    // Tab goes on to the save button, then the close button, and stays in
    // the dialog; Return on the close button closes it.
    QQuickItem* save = child(*view, "savePosterButton");
    QQuickItem* posterClose = child(*view, "posterDialogClose");
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(save->hasActiveFocus());
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(ringShown(posterClose));
    // The third Tab wraps round to the first of the three buttons and does not leave for the page
    // behind the dialog.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(posterShare->hasActiveFocus());
    // Shift+Tab from the first button wraps the other way, to the close button.
    QTest::keyClick(view, Qt::Key_Backtab);
    QTest::keyClick(view, Qt::Key_Return);
    posterClosed();

    // Again, by Tab to the opener; Escape closes it; then the save button
    // saves and closes.
    ASSERT_TRUE(reopenPoster());
    QTest::keyClick(view, Qt::Key_Escape);
    posterClosed();
    ASSERT_TRUE(reopenPoster());
    QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_TRUE(save->hasActiveFocus());
    QTest::keyClick(view, Qt::Key_Space);
    // The first count came from the share, so the second stands for the save. Counted for the same
    // reason as above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.count() >= 2; }, 30000));
    EXPECT_FALSE(page->posterDialogOpen());
    EXPECT_EQ(allMessages(), QStringList{QStringLiteral("已保存到相册")});
    // The clock set at the start of the case gives the last digit 1 of the name.
    EXPECT_TRUE(QFileInfo::exists(xdg.filePath(QStringLiteral("Pictures/brisel_poster_1700000000001.png"))));

    // The text dialog: Tab goes copy, share now, close and round again;
    // Return on copy puts the text on the clipboard and closes the dialog.
    ASSERT_TRUE(tabTo(*view, linkButton, 8));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(page->shareDialogOpen());
    QQuickItem* copy = child(*view, "copyShareTextButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy->hasActiveFocus(); }));
    EXPECT_TRUE(ringShown(copy));
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(ringShown(child(*view, "shareNowButton")));
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(ringShown(child(*view, "shareDialogClose")));
    QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_TRUE(copy->hasActiveFocus());
    // The text of the shared poster was still there; without it the check below sees only what the
    // copy button writes.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(page->shareDialogOpen());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page->shareText());
    EXPECT_EQ(allMessages(), QStringList{QStringLiteral("推荐文案已经复制到剪切板")});
    // The popup must be gone before Tab can reach the page's button again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !textDialog->property("visible").toBool(); }));

    // Share now by Space, after Tab; then the close button by Return.
    ASSERT_TRUE(tabTo(*view, linkButton, 8));
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy->hasActiveFocus(); }));
    QTest::keyClick(view, Qt::Key_Tab);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(page->shareDialogOpen());
    EXPECT_EQ(clipboardText(), page->shareText());
    // Still the one folder of the poster shared earlier: sharing the text hands over none.
    EXPECT_EQ(shared.folders.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !textDialog->property("visible").toBool(); }));
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(tabTo(*view, linkButton, 8));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy->hasActiveFocus(); }));
    // From the first button, Shift+Tab wraps to the last one, the close button.
    QTest::keyClick(view, Qt::Key_Backtab);
    ASSERT_TRUE(child(*view, "shareDialogClose")->hasActiveFocus());
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->shareDialogOpen(); }));
    // Cleared after "share now", so closing with the button leaves the clipboard alone.
    EXPECT_EQ(clipboardText(), QString());
}

// ---- web directory ---------------------------------------------------------------

QStringList namesOf(const QAbstractItemModel& model) {
    // Names in row order, so comparing the list checks the sorting as well as the content.
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, 0).data(SiteListModel::NameRole).toString();
    return names;
}

TEST(WebNaviRules, SearchEncodingAndTheIconTable) {
    const QString base = QString::fromLatin1(web_navi_rules::kSearchAddress);
    // The outer blanks are cut and the inner one becomes %20, not a plus sign.
    EXPECT_EQ(web_navi_rules::searchUrl(QStringLiteral("  a b  ")), base + QStringLiteral("a%20b"));
    // Text of blanks gives an empty address, not the bare search address; the pages rely on this
    // to open nothing.
    EXPECT_EQ(web_navi_rules::searchUrl(QStringLiteral(" \t ")), QString());
    // The signs that separate parts of an address are encoded, while ~ - . _ stay as they are. The
    // ü becomes its two UTF-8 bytes, C3 and BC.
    EXPECT_EQ(web_navi_rules::searchUrl(QStringLiteral("x&y=1/ü~-._")),
              base + QStringLiteral("x%26y%3D1%2F%C3%BC~-._"));
    EXPECT_EQ(web_navi_rules::searchUrl(QStringLiteral("游戏")), base + QStringLiteral("%E6%B8%B8%E6%88%8F"));
    EXPECT_EQ(web_navi_rules::categoryIcon(QStringLiteral("游戏")),
              QStringLiteral("images/custom/ic_class_game.png"));
    EXPECT_EQ(web_navi_rules::categoryIcon(QStringLiteral("成人")),
              QStringLiteral("images/custom/ic_class_18.png"));
    // A category outside the table has no icon. The directory's front page leaves such categories
    // out; the category page lists them.
    EXPECT_TRUE(web_navi_rules::categoryIcon(QStringLiteral("工具")).isEmpty());
    // The name occurs at 1 and at 2, to show which one wins.
    std::vector<WebNaviClass> categories(3);
    categories[0].name = "AI";
    categories[1].name = "游戏";
    categories[2].name = "游戏";
    // The first of two equal names is chosen.
    EXPECT_EQ(web_navi_rules::initialCategoryIndex(categories, QStringLiteral("游戏")), 1);
    // The names are compared exactly: a trailing blank is enough for no match, and no match means
    // the first category.
    EXPECT_EQ(web_navi_rules::initialCategoryIndex(categories, QStringLiteral("游戏 ")), 0);
    EXPECT_EQ(web_navi_rules::initialCategoryIndex(categories, QString()), 0);
}

TEST_F(EditionPagesTest, TheDirectoryShowsTheIconTablesCategoriesAndTwentySites) {
    faults(Json{{"promotion", "ok"}});
    // The promotions come from the backend, whose address is empty until discovery has run, so
    // that is finished before the page loads.
    test::await(services->account().domainUtil().init());
    auto page = openModel<WebNaviPageModel>();
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));
    QStringList categories;
    for (const QVariant& c : page->categories())
        categories << c.toMap().value(QStringLiteral("name")).toString();
    // Seven of the directory's nine categories, the ones with an icon.
    EXPECT_EQ(categories, (QStringList{QStringLiteral("AI"), QStringLiteral("视频"), QStringLiteral("动漫"),
                                       QStringLiteral("新闻"), QStringLiteral("社交"), QStringLiteral("游戏"),
                                       QStringLiteral("购物")}));
    // Cut from 26, the 24 bundled sites and the 2 promoted ones.
    EXPECT_EQ(page->hot()->rowCount(), 20);
    EXPECT_EQ(namesOf(*page->hot()).front(), QStringLiteral("冬季特惠"));  // promotions first

    // The banners play only while the page is shown.
    ASSERT_TRUE(test::waitFor([&] { return page->banners().size() == 2; }, 20s));
    QSignalSpy moves(page.get(), &WebNaviPageModel::moveBanner);
    // Two banners are there, but the page has not been shown yet.
    EXPECT_FALSE(page->playing());
    page->setShown(true);
    // The real period, a tick each.
    ASSERT_TRUE(test::waitFor([&] { return !moves.isEmpty(); }, kBannerPeriod + 10s));
    // The model does not turn the banner itself; it asks for a move and names the target, here
    // from 0 to 1.
    EXPECT_EQ(moves.takeFirst().at(0).toInt(), 1);
    page->setBannerIndex(1);  // the carousel reports the move
    ASSERT_TRUE(test::waitFor([&] { return !moves.isEmpty(); }, kBannerPeriod + 10s));
    // From the last of the two the next is 0 again. Without the report above, the model would
    // still count from banner 0 and ask for 1.
    EXPECT_EQ(moves.takeFirst().at(0).toInt(), 0);
    page->setShown(false);
    EXPECT_FALSE(page->playing());

    // An empty address opens nothing; another opens the browser page on it.
    QSignalSpy pushes(&navigator, &Navigator::pushRequested);
    page->openUrl(QString());
    EXPECT_EQ(pushes.count(), 0);
    page->openBanner(0);
    ASSERT_EQ(pushes.count(), 1);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/browser"));
    // The third argument of pushRequested holds the properties for the new page, here its address.
    EXPECT_FALSE(pushes.at(0).at(2).toMap().value(QStringLiteral("url")).toString().isEmpty());
}

TEST_F(EditionPagesTest, TheCategoryPageAppliesItsInitialCategoryOnceAndRanksEverySite) {
    faults(Json{{"promotion", "ok"}});
    test::await(services->account().domainUtil().init());
    // Set before the flows are handed over, so that the load finds both values.
    auto page = openModel<WebNaviMorePageModel>([](WebNaviMorePageModel& m) {
        m.setInitialTab(1);
        m.setInitialCategory(QStringLiteral("游戏"));
    });
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));
    EXPECT_EQ(page->tab(), 1);
    EXPECT_EQ(page->categoryNames().size(), 9);  // every category, with or without an icon
    EXPECT_EQ(page->categoryNames().at(page->selectedCategory()), QStringLiteral("游戏"));
    EXPECT_EQ(
        namesOf(*page->categorySites()),
        (QStringList{QStringLiteral("独立游戏"), QStringLiteral("棋牌对弈"), QStringLiteral("攻略百科")}));
    EXPECT_EQ(page->ranking()->rowCount(), 26);  // 24 bundled and 2 promoted, none cut
    const QModelIndex third = page->ranking()->index(2, 0);
    const QModelIndex fourth = page->ranking()->index(3, 0);
    // Places count from 1, so row 2 has place 3.
    EXPECT_EQ(third.data(SiteListModel::PlaceRole).toInt(), 3);
    // The mark belongs to the first three places; place 4 has none.
    EXPECT_TRUE(third.data(SiteListModel::PopularRole).toBool());
    EXPECT_FALSE(fourth.data(SiteListModel::PopularRole).toBool());
    EXPECT_EQ(page->categorySites()->index(0, 0).data(SiteListModel::PlaceRole).toInt(), 1);

    // Switching tabs keeps the selection; choosing another changes it.
    page->setTab(0);
    page->setTab(1);
    // The initial category was used up by the load: coming back to the tab does not choose
    // anything anew, and so would not undo the user's choice.
    EXPECT_EQ(page->categoryNames().at(page->selectedCategory()), QStringLiteral("游戏"));
    page->setSelectedCategory(0);
    EXPECT_EQ(page->categorySites()->rowCount(), 4);

    // The search: blanks open nothing; text opens the home page's search
    // engine on the text encoded as a URI component.
    QSignalSpy pushes(&navigator, &Navigator::pushRequested);
    page->search(QStringLiteral("   "));
    EXPECT_EQ(pushes.count(), 0);
    // Pairs of the typed text and the whole address expected for it. The expected side is written
    // out in full here, so the case does not lean on the function under test.
    struct Search {
        const char* typed;
        const char* opened;
    };
    for (const Search& s :
         {Search{" a b ", "https://www.google.com/search?q=a%20b"},
          Search{"x&y=1/#ü", "https://www.google.com/search?q=x%26y%3D1%2F%23%C3%BC"},
          Search{"\t游戏 攻略\n",
                 "https://www.google.com/search?q=%E6%B8%B8%E6%88%8F%20%E6%94%BB%E7%95%A5"}}) {
        SCOPED_TRACE(s.typed);
        // Emptied on each round, so that the count of 1 and the entry at 0 belong to this search.
        pushes.clear();
        page->search(QString::fromUtf8(s.typed));
        ASSERT_EQ(pushes.count(), 1);
        EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/browser"));
        EXPECT_EQ(pushes.at(0).at(2).toMap().value(QStringLiteral("url")).toString(),
                  QString::fromUtf8(s.opened));
    }

    // An unknown initial category selects the first.
    auto other = openModel<WebNaviMorePageModel>(
        [](WebNaviMorePageModel& m) { m.setInitialCategory(QStringLiteral("没有")); });
    ASSERT_TRUE(test::waitFor([&] { return other->state() == QStringLiteral("loaded"); }, 20s));
    // The tab was not set either, so both stay at their first entry.
    EXPECT_EQ(other->selectedCategory(), 0);
    EXPECT_EQ(other->tab(), 0);
}

TEST_F(EditionPagesTest, AMissingCategoryOrSiteListShowsTheEmptyText) {
    faults(Json{{"promotion", "ok"}});
    test::await(services->account().domainUtil().init());
    const Json site = {{"name", "示例"}, {"url", "https://one.example.com/"}};
    struct Case {
        Json document;
        int category;  // the one chosen on the category tab
        const char* emptyText;
    };
    // The first document has no categories at all. The second names two but has a site list for
    // just one, so index 1 has a name and no sites; the lists are matched by position.
    const Case cases[] = {
        {Json{{"hot_list", Json::array({site})}}, 0, "categoriesEmpty"},
        {Json{{"class_list", Json::array({Json{{"name", "AI"}}, Json{{"name", "工具"}}})},
              {"class_app_list", Json::array({Json::array({site})})},
              {"hot_list", Json::array({site})}},
         1, "categorySitesEmpty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emptyText);
        const QByteArray document = QByteArray::fromStdString(c.document.dump());
        // Set before the page is opened, since its load starts with it. The lambda holds its own
        // copy of the document, so it does not depend on how long this round lasts.
        WebNaviPageBase::setDocument([document] { return document; });
        QQuickView* view = openPage("WebNaviMorePage.qml");
        auto* page = modelOf<WebNaviMorePageModel>(*view);
        ASSERT_TRUE(page);
        ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));
        page->setTab(1);
        page->setSelectedCategory(c.category);
        // Neither gap is an error: the page is loaded and the list is simply empty.
        EXPECT_EQ(page->categorySites()->rowCount(), 0);
        QQuickItem* empty = child(*view, c.emptyText);
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isVisible());
        EXPECT_EQ(empty->property("text").toString(), QStringLiteral("暂无数据"));
        // The missing part does not spoil the rest: 1 + 2 = 3 sites are still ranked.
        EXPECT_EQ(page->ranking()->rowCount(), 3);  // the bundled site and 2 promoted
    }
}

TEST_F(EditionPagesTest, AnUnreadableDirectoryShowsItsMessageAndTheBackButtonWorks) {
    // The exception's own text is what the page shows. The return type has to be written out,
    // because a lambda that only throws would be taken as returning void.
    WebNaviPageBase::setDocument([]() -> QByteArray { throw std::runtime_error("目录文件已损坏"); });
    navigator.pushRoute(QStringLiteral("custom/splash"));
    navigator.pushRoute(QStringLiteral("custom/lines"));  // stands for the directory's own route
    auto view = openPage("WebNaviPage.qml");
    auto* page = modelOf<WebNaviPageModel>(*view);
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("error"); }, 20s));
    QQuickItem* message = child(*view, "webNaviMessage");
    ASSERT_TRUE(message && message->isVisible());
    EXPECT_EQ(message->property("text").toString(), QStringLiteral("目录文件已损坏"));
    const int depth = navigator.depth();
    click(*view, child(*view, "webNaviBack"));
    EXPECT_EQ(navigator.depth(), depth - 1);
    // By keyboard: Tab reaches the back button, Return leaves.
    navigator.pushRoute(QStringLiteral("custom/lines"));
    view->requestActivate();
    QQuickItem* back = child(*view, "webNaviBack");
    for (int i = 0; i < 4 && !back->hasActiveFocus(); ++i) QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_TRUE(back->hasActiveFocus());
    QTest::keyClick(view, Qt::Key_Return);
    // The click lowered the depth by one and the push raised it again, so leaving by key ends at
    // depth - 1 a second time.
    EXPECT_EQ(navigator.depth(), depth - 1);
}

TEST_F(EditionPagesTest, TheLoadedDirectoryWorksByKeyboardAlone) {
    faults(Json{{"promotion", "ok"}});
    test::await(services->account().domainUtil().init());
    QQuickView* view = openPage("WebNaviPage.qml");
    auto* page = modelOf<WebNaviPageModel>(*view);
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));
    ASSERT_TRUE(test::waitFor([&] { return page->banners().size() == 2; }, 20s));
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    QSignalSpy pushes(&navigator, &Navigator::pushRequested);
    // Takes the push off the spy as it reads it. The spy is empty again after each step, which is
    // why the count is 1 every time.
    const auto lastPush = [&] {
        const QList<QVariant> push = pushes.takeLast();
        return std::make_pair(navigator.currentName(), push.at(2).toMap());
    };

    // The banners: Right turns them, Return opens the one shown.
    child(*view, "webNaviBack")->forceActiveFocus();
    QQuickItem* carousel = child(*view, "bannerCarousel");
    ASSERT_TRUE(tabTo(*view, carousel));
    QTest::keyClick(view, Qt::Key_Right);
    ASSERT_TRUE(test::waitFor([&] { return page->bannerIndex() == 1; }));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(pushes.count(), 1);
    auto [route, properties] = lastPush();
    EXPECT_EQ(route, QStringLiteral("custom/browser"));
    // The address of banner 1, so Return follows the banner that Right turned to and not the
    // first.
    EXPECT_EQ(properties.value(QStringLiteral("url")).toString(),
              page->banners().at(1).toMap().value(QStringLiteral("url")).toString());

    // A category of the grid opens the category page on it.
    ASSERT_TRUE(tabTo(*view, visualChild(*view, "class_游戏")));
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_EQ(pushes.count(), 1);
    std::tie(route, properties) = lastPush();
    EXPECT_EQ(route, QStringLiteral("custom/web_navi_more"));
    // Tab 1 holds the categories; the popular list's "more" below opens the same page with tab 0.
    EXPECT_EQ(properties.value(QStringLiteral("initialTab")).toInt(), 1);
    EXPECT_EQ(properties.value(QStringLiteral("initialCategory")).toString(), QStringLiteral("游戏"));

    // The popular list's "more" and then its first site.
    QQuickItem* hotGrid = child(*view, "hotGrid");
    ASSERT_TRUE(hotGrid);
    // Picks the first child that takes part in the Tab order. The grid's children may include
    // helpers that are not sites, and these are passed over. If there is none, tabTo() below fails
    // on the null item.
    QQuickItem* firstSite = nullptr;
    for (QQuickItem* item : hotGrid->childItems())
        if (item->activeFocusOnTab() && !firstSite) firstSite = item;
    ASSERT_TRUE(tabTo(*view, firstSite));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(pushes.count(), 1);
    std::tie(route, properties) = lastPush();
    EXPECT_EQ(route, QStringLiteral("custom/browser"));
    EXPECT_FALSE(properties.value(QStringLiteral("url")).toString().isEmpty());
    // Shift+Tab goes back through the grid to the popular list's "more".
    QTest::keyClick(view, Qt::Key_Backtab);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(pushes.count(), 1);
    std::tie(route, properties) = lastPush();
    EXPECT_EQ(route, QStringLiteral("custom/web_navi_more"));
    EXPECT_EQ(properties.value(QStringLiteral("initialTab")).toInt(), 0);
}

TEST_F(EditionPagesTest, TheLoadedCategoryPageWorksByKeyboardAlone) {
    faults(Json{{"promotion", "ok"}});
    test::await(services->account().domainUtil().init());
    QQuickView* view = openPage("WebNaviMorePage.qml");
    auto* page = modelOf<WebNaviMorePageModel>(*view);
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == QStringLiteral("loaded"); }, 20s));
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    QSignalSpy pushes(&navigator, &Navigator::pushRequested);
    // Removes the entry it reads, so each step below can expect a count of exactly 1.
    const auto lastUrl = [&] {
        return pushes.takeLast().at(2).toMap().value(QStringLiteral("url")).toString();
    };

    // The search: typed, then the button by Tab and Return; Return in the
    // field searches too.
    QQuickItem* field = child(*view, "webSearchField");
    child(*view, "webNaviBack")->forceActiveFocus();
    ASSERT_TRUE(tabTo(*view, field));
    for (const char key : {'a', ' ', 'b'}) QTest::keyClick(view, key);
    // One press only: the button has to be the next stop after the field.
    ASSERT_TRUE(tabTo(*view, child(*view, "webSearchButton"), 1));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(pushes.count(), 1);
    EXPECT_EQ(lastUrl(), web_navi_rules::searchUrl(QStringLiteral("a b")));
    // The field still holds the typed text, so the same address is expected again.
    field->forceActiveFocus();
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(pushes.count(), 1);
    EXPECT_EQ(lastUrl(), web_navi_rules::searchUrl(QStringLiteral("a b")));

    // The ranking's first site.
    QQuickItem* first = nullptr;
    // Walks the Tab order and looks at what gets the focus, so the site is not only present but
    // can be reached by keyboard. The limit ends the loop if it never is.
    for (int i = 0; i < 60 && !first; ++i) {
        QTest::keyClick(view, Qt::Key_Tab);
        QQuickItem* focused = view->activeFocusItem();
        if (focused && focused->objectName() == QStringLiteral("site_1")) first = focused;
    }
    ASSERT_TRUE(first);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(pushes.count(), 1);
    // The item named for place 1 must open row 0 of the ranking.
    EXPECT_EQ(lastUrl(), page->ranking()->index(0, 0).data(SiteListModel::UrlRole).toString());

    // The categories tab, a category, and its first site.
    ASSERT_TRUE(tabTo(*view, visualChild(*view, "webNaviTab_1")));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(page->tab(), 1);
    QQuickItem* games = nullptr;
    // Polled, because the content of the tab may be made only after the switch.
    ASSERT_TRUE(test::waitFor([&] { return (games = visualChild(*view, "category_游戏")) != nullptr; }));
    ASSERT_TRUE(tabTo(*view, games));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(page->categoryNames().at(page->selectedCategory()), QStringLiteral("游戏"));
    QQuickItem* site = nullptr;
    for (int i = 0; i < 60 && !site; ++i) {
        QTest::keyClick(view, Qt::Key_Tab);
        QQuickItem* focused = view->activeFocusItem();
        // The ranking uses the same kind of item names, so the site's own name is compared too; it
        // tells the category's first site from the one reached above.
        if (focused && focused->objectName().startsWith(QStringLiteral("site_")) && focused->isVisible() &&
            focused->property("name").toString() == QStringLiteral("独立游戏"))
            site = focused;
    }
    ASSERT_TRUE(site);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(pushes.count(), 1);
    EXPECT_EQ(lastUrl(), page->categorySites()->index(0, 0).data(SiteListModel::UrlRole).toString());
}

// ---- about -----------------------------------------------------------------------

TEST_F(EditionPagesTest, TheTermsOpenAtTheDiscoveredBackend) {
    // No address, or just a slash, gives no terms address. A slash at the end of a real address is
    // not doubled.
    EXPECT_EQ(EditionAboutPageModel::termsUrl(QString()), QString());
    EXPECT_EQ(EditionAboutPageModel::termsUrl(QStringLiteral("/")), QString());
    EXPECT_EQ(EditionAboutPageModel::termsUrl(QStringLiteral("https://api.example.com/")),
              QStringLiteral("https://api.example.com/tos"));
    // Before discovery: the page waits for it, then opens the address.
    ASSERT_TRUE(services->account().domainUtil().baseUrl().isEmpty());
    auto page = openModel<EditionAboutPageModel>();
    QSignalSpy pushes(&navigator, &Navigator::pushRequested);
    page->openTerms();
    // Checked before the event loop runs: the request is remembered while the address is being
    // discovered.
    EXPECT_TRUE(page->waiting());
    ASSERT_TRUE(test::waitFor([&] { return !page->waiting(); }, 20s));
    ASSERT_EQ(pushes.count(), 1);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/browser"));
    const QUrl terms(EditionAboutPageModel::termsUrl(services->account().domainUtil().baseUrl()));
    // An empty host would mean a bare path like "/tos", which the comparison of the two addresses
    // below would not notice.
    EXPECT_FALSE(terms.host().isEmpty());
    EXPECT_TRUE(terms.path().endsWith(QStringLiteral("/tos")));
    EXPECT_EQ(pushes.at(0).at(2).toMap().value(QStringLiteral("url")).toString(), terms.toString());
    // Waiting for the address went through without an error shown to the user.
    EXPECT_TRUE(allMessages().isEmpty());
}

TEST_F(EditionPagesTest, TheTermsRowOpensByKeyboard) {
    QQuickView* view = openPage("EditionAboutPage.qml");
    auto* page = modelOf<EditionAboutPageModel>(*view);
    ASSERT_TRUE(page);
    // Watches from before the first key press, and is not cleared, so the second opening is entry
    // 1.
    QSignalSpy pushes(&navigator, &Navigator::pushRequested);
    // Tab reaches the back button, then the row, which shows its ring.
    QQuickItem* back = child(*view, "aboutBack");
    QQuickItem* terms = child(*view, "termsRow");
    ASSERT_TRUE(tabTo(*view, back));
    // A single press: the row follows the back button directly.
    QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_TRUE(terms->hasActiveFocus());
    EXPECT_EQ(terms->property("border").value<QObject*>()->property("width").toInt(), 2);
    QTest::keyClick(view, Qt::Key_Return);
    // The page waits for the backend's address, then opens the terms at it.
    ASSERT_TRUE(test::waitFor([&] { return !page->waiting() && pushes.count() == 1; }, 20s));
    EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/browser"));
    const QUrl opened(pushes.at(0).at(2).toMap().value(QStringLiteral("url")).toString());
    EXPECT_FALSE(opened.host().isEmpty());
    EXPECT_EQ(opened.toString(), EditionAboutPageModel::termsUrl(services->account().domainUtil().baseUrl()));
    // Space on the row does the same, now without waiting.
    QTest::keyClick(view, Qt::Key_Space);
    // Not awaited: the address is known by now, so the page is pushed during the key press.
    ASSERT_EQ(pushes.count(), 2);
    EXPECT_EQ(pushes.at(1).at(2).toMap().value(QStringLiteral("url")).toString(), opened.toString());
    EXPECT_TRUE(allMessages().isEmpty());
}

}  // namespace
}  // namespace brisel

#include "edition_pages_test.moc"
