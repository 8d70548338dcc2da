import QtQuick
import QtWebEngine

// The browser page's web view, made once its host (the page's model) is
// ready: profile prepared and cookies set. Every report goes to the host,
// which decides; navigations the host takes never reach the engine. A
// pop-up's view is made at once with its opener's profile, so the engine
// can open the requested window in it before its page exists.
Item {
    id: root

    // The page's model, set by the page once the view is made.
    property QtObject host: null
    property bool popup: false
    property QtObject popupProfile: null
    readonly property QtObject profile: root.popup ? root.popupProfile : (root.host !== null ? root.host.profile : null)
    readonly property bool hasView: web.item !== null
    readonly property Item view: web.item

    // The profile's network context is made with its first page; the
    // cookie store holds every change until then. A blank page that loads
    // nothing from the network brings it up while the cookies are prepared.
    Loader {
        active: !root.popup && root.host !== null && root.profile !== null && !root.host.ready
        sourceComponent: WebEngineView {
            visible: false
            width: 1
            height: 1
            profile: root.profile
            Component.onCompleted: url = "about:blank"
        }
    }
    Loader {
        id: web

        anchors.fill: parent
        active: root.popup || (root.host !== null && root.host.ready && root.host.showsView)
        sourceComponent: WebEngineView {
            id: view

            profile: root.profile
            Component.onCompleted: {
                // Set once the profile is: reading the settings earlier
                // would tie the view to the default profile first.
                view.settings.unknownUrlSchemePolicy = WebEngineSettings.DisallowUnknownUrlSchemes;
                if (!root.popup && root.host.initialUrl.toString() !== "")
                    view.url = root.host.initialUrl;
            }
            onNavigationRequested: function (request) {
                if (root.host !== null && root.host.takeNavigation(request.url))
                    request.reject();
            }
            onLoadingChanged: function (info) {
                if (root.host === null)
                    return;
                if (info.status === WebEngineLoadingInfo.LoadStartedStatus)
                    root.host.reportLoadStarted(info.url);
                else
                    root.host.reportLoadStopped(info.url, info.status === WebEngineLoadingInfo.LoadFailedStatus, info.errorString, view.canGoBack);
            }
            onCanGoBackChanged: {
                if (root.host !== null)
                    root.host.reportHistory(view.url, view.canGoBack);
            }
            onLoadProgressChanged: {
                if (root.host !== null)
                    root.host.reportProgress(view.loadProgress);
            }
            onTitleChanged: {
                if (root.host !== null)
                    root.host.reportTitle(view.title);
            }
            onUrlChanged: {
                if (root.host !== null)
                    root.host.reportUrl(view.url);
            }
            onWindowCloseRequested: {
                if (root.host !== null)
                    root.host.reportWindowClose();
            }
            onRenderProcessTerminated: function (status, exitCode) {
                if (root.host !== null)
                    root.host.reportRenderEnded(status !== WebEngineView.NormalTerminationStatus);
            }
            // The request is adopted here and now or never: the engine
            // drops a window nobody opened before the handler returns.
            onNewWindowRequested: function (request) {
                if (root.host === null || !root.host.allowWindow(request.requestedUrl, request.userInitiated))
                    return;
                // This very type, made by its file (a type may not hold
                // itself).
                const made = Qt.createComponent(Qt.resolvedUrl("BrowserView.qml")).createObject(null, {
                    "popup": true,
                    "popupProfile": root.profile
                });
                request.openIn(made.view);
                root.host.openWindow(made);
            }
        }
    }

    Connections {
        function onGoBackRequested() {
            if (web.item)
                web.item.goBack();
        }
        function onStopRequested() {
            if (web.item)
                web.item.stop();
        }

        target: root.host
    }
}
