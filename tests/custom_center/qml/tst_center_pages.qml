import QtQuick
import QtTest
import Brisel.Custom.Center
import Brisel.Custom.Dialog
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Test
import Brisel.Widgets

// The account centre's views in a window over the stand-in backend, signed
// in as the device's guest: the notice dialog stays on a press outside and
// closes by its button or the back key, each close going on to the update
// prompt; the banner dots follow swipes and the auto-play; the personal
// page's service grid and quick actions, its help tile only where the
// backend's configuration names the help site; "确认付款" with no plan chosen;
// a tap, by mouse or by touch, on a dialog's close button (the notice's, the
// edition dialog's, the cancel of a message of the dialog host) closes it
// and reaches no control of the page beneath.
Item {
    id: top

    width: 400
    height: 1000

    Navigator {
        id: nav
    }
    MessageBarHost {
        id: bar

        duration: 600000
    }
    DialogHost {
        id: dialogHost
    }
    Component.onCompleted: {
        Hosts.navigator = nav;
        Hosts.messages = bar;
        Hosts.dialogs = dialogHost;
    }

    // The home page's extras with their notice dialog, for a page that is
    // not shown (no auto-play).
    Component {
        id: extrasComponent

        Item {
            readonly property alias model: extras.model

            anchors.fill: parent

            Item {
                id: hiddenPage

                visible: false
            }
            HomeExtras {
                id: extras

                page: hiddenPage
            }
        }
    }
    Component {
        id: carouselComponent

        Item {
            readonly property alias model: extras

            anchors.fill: parent

            HomeExtrasModel {
                id: extras

                flows: AccountPages.flows
                navigator: Hosts.navigator
                messages: Hosts.messages
                dialogs: Hosts.dialogs
                shown: false
            }
            BannerCarousel {
                x: 20
                y: 100
                width: 360
                height: 160
                model: extras
            }
        }
    }
    Component {
        id: personalComponent

        PersonalPage {
            anchors.fill: parent
        }
    }
    Component {
        id: shopComponent

        ShopPage {
            anchors.fill: parent
        }
    }

    // A page with the edition dialog the lines page shows its mode hint in.
    Component {
        id: hintComponent

        Rectangle {
            readonly property alias dialog: hint

            anchors.fill: parent
            color: "#FBD029"

            EditionDialog {
                id: hint

                objectName: "modeHintDialog"
                title: "温馨提示"
                closeImage: AccountPages.asset("assets/images/custom/ic_close_left_nav.png")

                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "全局模式与智能模式"
                }
            }
        }
    }
    // A page with a dialog layer of its own, as the window has: a message
    // of its host, closed by its cancel button.
    Component {
        id: layerComponent

        Rectangle {
            readonly property alias host: layerHost
            readonly property alias dialogLayer: layer

            anchors.fill: parent
            color: "white"

            Item {
                id: content

                anchors.fill: parent
            }
            DialogHost {
                id: layerHost
            }
            DialogLayer {
                id: layer

                host: layerHost
                behind: content
            }
        }
    }
    // A control of the page beneath a dialog, counting what reaches it.
    Component {
        id: beneathComponent

        TapControl {
            property int taps: 0
            property int presses: 0

            width: 80
            height: 80
            text: "beneath"
            onActivated: taps += 1
            onPressedChanged: if (pressed)
                presses += 1
        }
    }

    Component {
        id: basePage

        Item {}
    }

    TestCase {
        name: "CenterPages"
        when: windowShown

        // The image cache keeps the pages' pictures after their items go, and
        // the scene graph frees a picture's texture only at the frame after
        // the cache lets it go. Empty the cache and draw one more frame while
        // the window lives, or both outlast the program.
        function cleanupTestCase() {
            wait(0);
            top.Window.window.releaseResources();
            top.Window.window.update();
            waitForRendering(top);
        }

        // A page of the test's own stays at the bottom, as the application's
        // first page does: the navigator never pops its first page.
        function init() {
            if (nav.depth === 0)
                nav.pushComponent(basePage);
            tryCompare(nav, "depth", 1);
        }

        function cleanup() {
            // A dialog that cannot be dismissed (a required update) is
            // closed with no answer.
            while (dialogHost.pending > 0) {
                const before = dialogHost.pending;
                dialogHost.dismiss();
                if (dialogHost.pending === before)
                    dialogHost.finish(undefined);
            }
            while (bar.showing)
                bar.next();
            while (nav.depth > 1)
                nav.pop();
            tryCompare(nav, "depth", 1);
            // The popped pages are deleted later: let that happen before the
            // next test (and before the program ends after the last one).
            wait(0);
        }

        // The items a Repeater made under `parent`, in model order.
        function made(parent) {
            const out = [];
            for (let i = 0; i < parent.children.length; ++i) {
                const child = parent.children[i];
                if (child.index !== undefined)
                    out[child.index] = child;
            }
            return out;
        }

        function openNotice() {
            CenterProbe.forgetNotice();
            const home = createTemporaryObject(extrasComponent, top);
            const dialog = findChild(home, "noticeDialog");
            verify(dialog);
            tryVerify(() => dialog.opened, 10000);
            return dialog;
        }

        function test_noticeClosesOnlyByItsButtonOrTheBackKey() {
            let dialog = openNotice();
            verify(findChild(dialog.contentItem, "noticeBody").text.indexOf("香港与日本线路") >= 0);
            // A press and a tap outside the card, and on its body: it stays.
            mousePress(top, 5, 5);
            mouseRelease(top, 5, 5);
            mouseClick(top, top.width - 5, top.height - 5);
            mouseClick(findChild(dialog.contentItem, "noticeArea"));
            verify(dialog.opened);
            compare(dialogHost.pending, 0);  // the update prompt waits for the close
            mouseClick(findChild(dialog.contentItem, "noticeClose"));
            tryVerify(() => !dialog.visible);
            // Closed: the update check runs, once (the release is newer than this build).
            tryCompare(dialogHost, "pending", 1);
            compare(dialogHost.title, "检查更新");
            dialogHost.dismiss();

            // The back key closes it too, with the same follow-up.
            dialog = openNotice();
            keyClick(Qt.Key_Escape);
            tryVerify(() => !dialog.visible);
            tryCompare(dialogHost, "pending", 1);
            compare(dialogHost.title, "检查更新");
            compare(nav.depth, 1);
        }

        function test_bannerDotsFollowTheShownBanner() {
            const home = createTemporaryObject(carouselComponent, top);
            tryVerify(() => home.model.banners.length === 2, 10000);
            const list = findChild(home, "bannerList");
            const dots = made(findChild(home, "bannerDots"));
            compare(dots.length, 2);
            function lit() {
                return dots.map(dot => Qt.colorEqual(dot.children[0].color, "#FFB700"));
            }
            compare(lit(), [true, false]);
            // Swipes.
            mouseDrag(list, list.width * 0.8, list.height / 2, -list.width * 0.6, 0);
            tryCompare(list, "currentIndex", 1);
            tryCompare(home.model, "currentBanner", 1);
            compare(lit(), [false, true]);
            mouseDrag(list, list.width * 0.2, list.height / 2, list.width * 0.6, 0);
            tryCompare(home.model, "currentBanner", 0);
            compare(lit(), [true, false]);
            // Shown: the auto-play's next page, and its dot.
            home.model.shown = true;
            verify(home.model.autoPlaying);
            tryCompare(home.model, "currentBanner", 1, 15000);
            compare(list.currentIndex, 1);
            compare(lit(), [false, true]);
        }

        function test_personalGridAndQuickActions_data() {
            return [
                {"tag": "推荐返佣", "tile": 0, "route": "custom/share"},
                {"tag": "修改密码", "tile": 1, "message": "游客账号不支持修改密码，请先绑定邮箱账号"},
                {"tag": "常见问题", "tile": 2, "outside": CenterProbe.outside + "/faq"},
                {"tag": "IP查询", "tile": 3, "outside": "https://ip.sb/"},
                {"tag": "网速测试", "tile": 4, "outside": "https://fast.com/"},
                {"tag": "网址导航", "tile": 5, "route": "custom/web_navi"},
                {"tag": "检查更新", "tile": 6, "dialog": "检查更新"},
                {"tag": "工具", "tile": 7, "route": "custom/tools"},
                {"tag": "关于我们", "tile": 8, "route": "custom/about"},
                {"tag": "在线客服", "action": "quickCustomerService", "route": "custom/browser"},
                {"tag": "购买订阅", "action": "quickBuy", "route": "custom/shop"}
            ];
        }

        function test_personalGridAndQuickActions(data) {
            const page = createTemporaryObject(personalComponent, top);
            tryVerify(() => page.model.isGuest && page.model.hasUser, 10000);
            let target;
            if (data.tile !== undefined) {
                // The help tile comes with the backend's configuration.
                tryVerify(() => page.model.tiles.length === 9, 10000);
                const tiles = made(findChild(page, "serviceGrid"));
                compare(tiles.length, 9);
                target = tiles[data.tile];
                compare(target.modelData.label, data.tag);
            } else {
                target = findChild(page, data.action);
            }
            verify(target);
            waitForRendering(page);
            const opened = CenterProbe.opened.length;
            mouseClick(target);
            if (data.route) {
                tryCompare(nav, "currentName", data.route, 10000);
                compare(nav.depth, 2);
            } else {
                compare(nav.depth, 1);  // stays on the page
            }
            if (data.message)
                tryCompare(bar, "current", data.message);
            else
                compare(bar.showing, false);
            if (data.outside) {
                compare(CenterProbe.opened.length, opened + 1);
                compare(CenterProbe.opened[opened], data.outside);
            } else {
                compare(CenterProbe.opened.length, opened);
            }
            if (data.dialog)
                tryCompare(dialogHost, "title", data.dialog, 10000);
            else
                compare(dialogHost.pending, 0);
        }

        function test_noHelpTileWithoutTheConfiguredSite() {
            const labels = ["推荐返佣", "修改密码", "IP查询", "网速测试", "网址导航", "检查更新", "工具", "关于我们"];
            for (const mode of ["no-nav", "ok"]) {
                verify(CenterProbe.faults({"config": mode}));
                const page = createTemporaryObject(personalComponent, top);
                tryVerify(() => page.model.helpSiteKnown, 10000);
                const shown = made(findChild(page, "serviceGrid")).map(tile => tile.modelData.label);
                if (mode === "ok") {
                    compare(page.model.helpSite.toString(), CenterProbe.outside + "/faq");
                    compare(shown, labels.slice(0, 2).concat(["常见问题"], labels.slice(2)));
                } else {
                    compare(page.model.helpSite.toString(), "");
                    compare(shown, labels);
                    // Nothing goes to the system browser for the missing site.
                    const opened = CenterProbe.opened.length;
                    page.model.openSite(0);
                    compare(CenterProbe.opened.length, opened);
                }
                page.destroy();
            }
        }

        // A press and release at (x, y) of the window, by mouse or by touch.
        function tapAt(x, y, touch) {
            if (touch) {
                touchEvent(top).press(0, top, x, y).commit();
                touchEvent(top).release(0, top, x, y).commit();
            } else {
                mousePress(top, x, y);
                mouseRelease(top, x, y);
            }
        }

        function test_aTapOnADialogsCloseButtonReachesNothingBeneath_data() {
            return [
                {"tag": "notice, mouse", "dialog": "notice", "touch": false},
                {"tag": "notice, touch", "dialog": "notice", "touch": true},
                {"tag": "mode hint, mouse", "dialog": "modeHint", "touch": false},
                {"tag": "mode hint, touch", "dialog": "modeHint", "touch": true},
                {"tag": "dialog host's message, mouse", "dialog": "message", "touch": false},
                {"tag": "dialog host's message, touch", "dialog": "message", "touch": true}
            ];
        }

        function test_aTapOnADialogsCloseButtonReachesNothingBeneath(data) {
            let page, dialog, close;
            if (data.dialog === "notice") {
                CenterProbe.forgetNotice();
                page = createTemporaryObject(extrasComponent, top);
                dialog = findChild(page, "noticeDialog");
                verify(dialog);
                tryVerify(() => dialog.opened, 10000);
                close = findChild(dialog.contentItem, "noticeClose");
            } else if (data.dialog === "message") {
                page = createTemporaryObject(layerComponent, top);
                verify(page);
                page.host.messageBox("线路已切换", {"title": "提示"});
                dialog = findChild(page.dialogLayer, "dialogPopup");
                verify(dialog);
                tryVerify(() => dialog.opened, 10000);
                close = findChild(dialog.contentItem, "messageCancel");
            } else {
                page = createTemporaryObject(hintComponent, top);
                verify(page);
                dialog = page.dialog;
                dialog.open();
                tryVerify(() => dialog.opened, 10000);
                close = findChild(dialog.contentItem, "editionDialogClose");
            }
            verify(close);
            waitForRendering(top);
            // A control of the page right under the close button's centre.
            const centre = close.mapToItem(top, close.width / 2, close.height / 2);
            const corner = top.mapToItem(page, centre.x - 40, centre.y - 40);
            const beneath = createTemporaryObject(beneathComponent, page, {"x": corner.x, "y": corner.y});
            verify(beneath);
            waitForRendering(top);

            tapAt(centre.x, centre.y, data.touch);
            tryVerify(() => !dialog.visible);
            if (data.dialog === "message")
                compare(page.host.pending, 0);
            compare(beneath.presses, 0);
            compare(beneath.taps, 0);
            verify(!beneath.activeFocus);
            // The notice's close goes on to the update prompt, which has no
            // layer in this window; answer it.
            if (data.dialog === "notice") {
                tryCompare(dialogHost, "pending", 1);
                dialogHost.dismiss();
            }
            waitForRendering(top);

            // With the dialog gone a tap there reaches the control (a little
            // aside, or it would be the second tap of a double tap).
            tapAt(centre.x + 25, centre.y + 25, data.touch);
            tryCompare(beneath, "taps", 1);
            compare(beneath.presses, 1);
        }

        function test_payIsInertWithNoPlanChosen() {
            // No plans of the third level.
            verify(CenterProbe.faults({"shop": "no-top-level"}));
            const page = createTemporaryObject(shopComponent, top);
            tryCompare(page.model, "phase", "loaded", 10000);
            const tabs = findChild(page, "shopTabs");
            const pay = findChild(page, "payButton");
            const purchases = CenterProbe.formsTo("/user/payment/purchase");
            mouseClick(tabs, tabs.width * 5 / 6, 24);
            tryCompare(page.model, "selectedTab", 2);
            compare(page.model.plans.length, 0);
            verify(!page.model.canPay);
            compare(page.model.totalText, "¥0.00");
            mouseClick(pay);
            mouseClick(pay);
            verify(!page.model.paying);
            compare(bar.showing, false);
            compare(nav.depth, 1);
            // A plan chosen: the same button buys; the backend saw only this order.
            mouseClick(tabs, tabs.width / 6, 24);
            tryCompare(page.model, "selectedTab", 0);
            verify(page.model.canPay);
            mouseClick(pay);
            tryCompare(nav, "currentName", "custom/browser", 10000);
            compare(CenterProbe.formsTo("/user/payment/purchase"), purchases + 1);
            // The payment page closed: the order's status is asked.
            nav.pop();
            tryCompare(bar, "current", "订单尚未支付", 10000);
            verify(CenterProbe.faults({"shop": "ok"}));
        }
    }
}
